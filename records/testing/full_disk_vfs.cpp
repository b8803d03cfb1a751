/*
 * Wraps SQLite's default VFS so that writes can be made to fail on demand, while other file
 * operations pass through. Each open file is one block holding this layer's object with the
 * default layer's object behind it, and each method steps from the outer to the inner one.
 * Registration must come before a connection names the layer, because opening relies on the
 * default layer found there. The two flags belong to the process, so they act on the next write of
 * each file opened through the layer.
 */
#include "records/testing/full_disk_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace trimbench::testing {

namespace {

// Atomic, so one thread may change a flag while another is writing through SQLite.
std::atomic<bool> disk_full{false};
std::atomic<bool> disk_failing{false};
sqlite3_vfs* usual = nullptr;
sqlite3_vfs layer{};
sqlite3_io_methods methods{};

// A file of the layer: the usual layer's file follows it in the same block.
struct LayerFile {
  sqlite3_file base;
  sqlite3_file* usual_file() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* inner(sqlite3_file* file) {
  // The cast holds because base is the first member of LayerFile, so the pointer SQLite passes is
  // also the start of the whole block.
  return reinterpret_cast<LayerFile*>(file)->usual_file();
}

int layer_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  // A refused write never reaches the inner file, so it leaves no partial data there. Full is
  // tested first and wins when both flags are set.
  if (disk_full) {
    return SQLITE_FULL;
  }
  if (disk_failing) {
    return SQLITE_IOERR_WRITE;
  }
  return inner(file)->pMethods->xWrite(inner(file), data, amount, offset);
}

int layer_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* opened = reinterpret_cast<LayerFile*>(file);
  // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
  // inner file is really open.
  opened->base.pMethods = nullptr;
  const int result = usual->xOpen(usual, name, opened->usual_file(), flags, out_flags);
  if (result != SQLITE_OK) {
    return result;
  }
  // The table is filled once, at the first successful open; the copied version number, which is at
  // least 1, marks it as done. Keeping the inner version means SQLite calls no newer methods than
  // the usual layer has. Later files can share the table because each function looks up the inner
  // file's own methods.
  if (methods.iVersion == 0) {
    const sqlite3_io_methods* from = opened->usual_file()->pMethods;
    methods = *from;
    methods.xClose = [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); };
    methods.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
      return inner(f)->pMethods->xRead(inner(f), data, amount, offset);
    };
    methods.xWrite = layer_write;
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return inner(f)->pMethods->xTruncate(inner(f), size);
    };
    methods.xSync = [](sqlite3_file* f, int sync_flags) {
      return inner(f)->pMethods->xSync(inner(f), sync_flags);
    };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return inner(f)->pMethods->xFileSize(inner(f), size);
    };
    methods.xLock = [](sqlite3_file* f, int level) {
      return inner(f)->pMethods->xLock(inner(f), level);
    };
    methods.xUnlock = [](sqlite3_file* f, int level) {
      return inner(f)->pMethods->xUnlock(inner(f), level);
    };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* argument) {
      return inner(f)->pMethods->xFileControl(inner(f), op, argument);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
    };
    methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend,
                         void volatile** memory) {
      return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, memory);
    };
    methods.xShmLock = [](sqlite3_file* f, int offset, int n, int lock_flags) {
      return inner(f)->pMethods->xShmLock(inner(f), offset, n, lock_flags);
    };
    methods.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int remove) {
      return inner(f)->pMethods->xShmUnmap(inner(f), remove);
    };
    methods.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** pages) {
      return inner(f)->pMethods->xFetch(inner(f), offset, amount, pages);
    };
    methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
      return inner(f)->pMethods->xUnfetch(inner(f), offset, page);
    };
  }
  opened->base.pMethods = &methods;
  return SQLITE_OK;
}

}  // namespace

void register_full_disk_vfs() {
  if (usual != nullptr) {
    return;
  }
  usual = sqlite3_vfs_find(nullptr);
  if (usual == nullptr) {
    throw std::runtime_error("SQLite has no file layer");
  }
  // Starting from a copy keeps the entries not replaced below, such as deleting files or telling
  // the time, together with the application data they may use.
  layer = *usual;
  layer.zName = full_disk_vfs;
  // SQLite allocates this many bytes for each file, so the sum makes room for both objects: 8
  // bytes here and 120 for the usual file would make 128.
  layer.szOsFile = static_cast<int>(sizeof(LayerFile)) + usual->szOsFile;
  layer.xOpen = layer_open;
  layer.pNext = nullptr;
  // The 0 keeps this from becoming the default layer, so connections that do not name it are
  // unaffected.
  if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) {
    throw std::runtime_error("cannot register the full-disk file layer");
  }
}

void set_disk_full(bool full) {
  disk_full = full;
}

void set_disk_failing(bool failing) {
  disk_failing = failing;
}

}  // namespace trimbench::testing
