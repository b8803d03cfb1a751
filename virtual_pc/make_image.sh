#!/usr/bin/env bash
# Builds what the virtual PC boots, into FOLDER: `kernel`, Debian's kernel from /boot (its ELF
# image where it can be unpacked, which boots in half the time through its PVH entry), and
# `initramfs.cpio`: static busybox, the programs with the libraries ldd names, setcap, a user
# without privileges, the virtio disk modules of that kernel and the init script beside this
# file. Usage: make_image.sh FOLDER PROGRAM...
# Exits 77 with one line when this machine lacks something, so that the test is skipped saying
# why; with 1 when the build itself fails.
set -euo pipefail

missing() {
  echo "$1" >&2
  exit 77
}

[ $# -ge 2 ] || {
  echo "usage: make_image.sh FOLDER PROGRAM..." >&2
  exit 1
}
folder=$1
shift
here=$(dirname "$(readlink -f "$0")")

[ "$(uname -m)" = x86_64 ] || missing "this machine is not an x86-64 PC"
command -v qemu-system-x86_64 >/dev/null || missing "no qemu-system-x86_64 (Debian package qemu-system-x86)"
command -v cpio >/dev/null || missing "no cpio (Debian package cpio)"
busybox=$(command -v busybox) || missing "no busybox (Debian package busybox-static)"
setcap=$(command -v setcap) || missing "no setcap (Debian package libcap2-bin)"

# The newest kernel of /boot whose modules are installed beside it.
kernel_version=""
for image in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
  version=${image#/boot/vmlinuz-}
  if [ -d "/lib/modules/$version" ]; then
    kernel_version=$version
    break
  fi
done
[ -n "$kernel_version" ] || missing "no kernel with its modules in /boot (Debian package linux-image-amd64)"
image=/boot/vmlinuz-$kernel_version
[ -r "$image" ] || missing "$image is not readable"

mkdir -p "$folder"
root=$folder/root
rm -rf "$root"
mkdir -p "$root"/{bin,usr/bin,usr/sbin,etc,proc,sys,dev,run,tmp,cases,results,home/bench,lib/modules}

# A bzImage carries the kernel's ELF image as an xz payload; its header says where (boot
# protocol 2.08 on). Anything else boots as it is.
unpack_kernel() {
  local setup_sectors payload_offset payload_length
  [ "$(dd if="$image" bs=1 skip=$((0x202)) count=4 status=none)" = HdrS ] || return 1
  setup_sectors=$(od -An -tu1 -j $((0x1f1)) -N1 "$image" | tr -d ' ')
  payload_offset=$(od -An -tu4 -j $((0x248)) -N4 "$image" | tr -d ' ')
  payload_length=$(od -An -tu4 -j $((0x24c)) -N4 "$image" | tr -d ' ')
  # The payload ends with its unpacked size, which is no part of the xz stream.
  dd if="$image" iflag=skip_bytes,count_bytes skip=$(((setup_sectors + 1) * 512 + payload_offset)) \
    count="$payload_length" bs=64K status=none |
    xz -dc --single-stream 2>/dev/null >"$folder/kernel.elf" || return 1
  [ "$(head -c 4 "$folder/kernel.elf" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]
}
if command -v xz >/dev/null && unpack_kernel; then
  mv "$folder/kernel.elf" "$folder/kernel"
else
  rm -f "$folder/kernel.elf"
  cp "$image" "$folder/kernel"
fi

# A file and the shared libraries ldd names for it, each at its own path.
copy_with_libraries() {
  local file=$1 target=$2 library
  cp "$file" "$root/$target"
  for library in $(ldd "$file" 2>/dev/null | grep -o '/[^ ]*' || true); do
    mkdir -p "$root/$(dirname "$library")"
    cp -L -n "$library" "$root/$library"
  done
}

copy_with_libraries "$busybox" bin/busybox
for applet in $("$busybox" --list); do
  [ -e "$root/bin/$applet" ] || ln -s busybox "$root/bin/$applet"
done
copy_with_libraries "$setcap" usr/sbin/setcap
for program in "$@"; do
  copy_with_libraries "$program" "usr/bin/$(basename "$program")"
done

# The disk's driver, each module after those it needs, as modules.dep tells; a kernel that has
# them built in lists none, and init loads what load-order names.
modules=/lib/modules/$kernel_version
load_order=""
add_module() {
  local module=$1 needed
  case " $load_order " in *" $module "*) return ;; esac
  needed=$(sed -n "s|^$module: *||p" "$modules/modules.dep")
  # modules.dep names the modules needed last that the others need.
  for needed_module in $(echo "$needed" | tr ' ' '\n' | tac); do
    add_module "$needed_module"
  done
  load_order="$load_order $module"
}
for module in kernel/drivers/virtio/virtio_pci.ko kernel/drivers/block/virtio_blk.ko; do
  [ ! -e "$modules/$module" ] || add_module "$module"
done
for module in $load_order; do
  cp "$modules/$module" "$root/lib/modules/"
  basename "$module" .ko >>"$root/lib/modules/load-order"
done
touch "$root/lib/modules/load-order"

cat >"$root/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/sh
bench:x:1000:1000:bench technician:/home/bench:/bin/sh
EOF
cat >"$root/etc/group" <<'EOF'
root:x:0:
bench:x:1000:
EOF
cp "$here/init" "$root/init"
chmod 755 "$root/init"

(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) >"$folder/initramfs.cpio"
rm -rf "$root"
echo "$kernel_version"
