#!/usr/bin/env bash
# Builds the Debian package lvm5_<version>_<arch>.deb from a Release build of
# lvm5 and lv5sim (CPack's DEB generator; see the README's packaging notes).
#   scripts/package.sh          the package in the top folder of the repository
#   scripts/package.sh DIR      the package in DIR
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-$PWD}")
bash scripts/install-deps.sh

# Debian's build flags with its hardening (fortify, stack protector, relro,
# bind now) and its -O2 in place of CMake's -O3 for Release; without -g, as the
# package's binaries are stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1" | sed -e 's/\(^\| \)-g\( \|$\)/\1/'; }
cppflags=$(flags CPPFLAGS)

dir=build/package
# Only the two programs and their data are built; CPack's install step then
# builds nothing else (no tests, no benchmarks).
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLVM5_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  "-DCMAKE_C_FLAGS=$cppflags $(flags CFLAGS)" "-DCMAKE_CXX_FLAGS=$cppflags $(flags CXXFLAGS)" \
  -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target lvm5 lv5sim lvm5_package_files
rm -rf "$dir/cpack"
(cd "$dir" && cpack -G DEB -B "$PWD/cpack" >/dev/null)
deb=$(find "$dir/cpack" -maxdepth 1 -name 'lvm5_*.deb' -print -quit)
[ -n "$deb" ] || { echo "package.sh: CPack made no package" >&2; exit 1; }
mkdir -p "$out"
mv -f "$deb" "$out/"
echo "$out/$(basename "$deb")"
