# Sourced by the other scripts: makes sure the Debian packages the build needs are present.
# What the programs need to build:
build_packages="cmake ninja-build g++ pkg-config libncurses-dev nlohmann-json3-dev libcli11-dev
  libsqlite3-dev libpq-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core"
# What the tests need besides, with the checks of the man pages and the Debian package, the
# terminal types they run the programs in, the PostgreSQL server and client the records are
# tested on, and the readers of the certificate:
test_packages="libgtest-dev libvterm-dev clang clang-format libclang-rt-14-dev man-db dpkg-dev file ncurses-base
  postgresql postgresql-client poppler-utils"
# and lintian, which checks the Debian package as Debian checks its own, and sigrok-cli, the SCPI
# client that reads benchmeter:
test_packages="$test_packages lintian sigrok-cli"
needed_packages="$build_packages $test_packages"
# What the virtual PC test boots, on an x86-64 PC: QEMU, Debian's kernel, busybox for its
# initramfs, cpio to pack it and setcap to grant a copy of a program the right to the ports.
vm_packages="qemu-system-x86 linux-image-amd64 busybox-static cpio libcap2-bin"

# Everything a test run needs, and the further packages named.
ensure_packages() {
  ensure_listed_packages $needed_packages "$@"
}

# Installs those of the packages named that are missing, with apt_options where they are set;
# without root it names them and ends the script.
ensure_listed_packages() {
  local missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "trimbench needs these Debian packages:$missing" >&2
    echo "install them with: sudo apt-get install$missing" >&2
    exit 2
  fi
  echo "installing:$missing" >&2
  apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${apt_options:-} $missing >&2
}

# The virtual PC's packages where they can be had; without them its test is skipped, saying
# why, and the rest of the suite runs all the same.
ensure_vm_packages() {
  [ "$(dpkg --print-architecture)" = amd64 ] || return 0
  (apt_options=--no-install-recommends ensure_listed_packages $vm_packages) ||
    echo "without them the virtual PC test is skipped" >&2
}
