#!/usr/bin/env bash
# Builds the libFuzzer target of the .lv5 reader with clang and runs it for a
# bounded time (seconds, default 60) from the seed corpus. Any crash, leak or
# sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLVM5_FUZZ=ON -DLVM5_GUI=OFF -DLVM5_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzz_lv5_reader -j "$(nproc)"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus"/
"$dir"/fuzz/fuzz_lv5_reader -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
  -error_exitcode=1 "$corpus"
