#!/usr/bin/env bash
# Builds and runs every test: formatting, the plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package built and
# run from an unpacked root, and a bounded fuzzing run of the measurement-file
# reader. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${LVM5_FUZZ_SECONDS:-60}

bash scripts/install-deps.sh

echo "== formatting"
bash scripts/check-format.sh

# Tests never touch the user's settings, the console's serial port or a display.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
export LVM5_COM1=/nonexistent/lvm5-test-port

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

echo "== build and test"
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== build and test under ASan and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DLVM5_SANITIZE=ON -DLVM5_BENCH=OFF

# The Debian package, built from a Release build of the two programs alone,
# then unpacked and run (LVM5_PACKAGE_TEST=0 skips it).
if [ "${LVM5_PACKAGE_TEST:-1}" != 0 ] && command -v dpkg-deb >/dev/null && command -v cpack >/dev/null; then
  echo "== the Debian package"
  bash tests/package/check-package.sh
fi

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing the measurement-file reader for ${fuzz_seconds}s"
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
