#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the .lv5 reader; the settings file's
# reading and writing) and runs each for a bounded time (seconds, default 60)
# from its seed corpus. Any crash, leak, sanitizer report or failed round trip
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLVM5_FUZZ=ON -DLVM5_GUI=OFF -DLVM5_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzz_lv5_reader fuzz_profile_file -j "$(nproc)"
run() {  # target, seed folder
  local corpus
  corpus=$(mktemp -d)
  cp "$2"/* "$corpus"/
  "$dir"/fuzz/"$1" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
    -error_exitcode=1 "$corpus"
  rm -rf "$corpus"
}
run fuzz_lv5_reader fuzz/corpus
run fuzz_profile_file fuzz/settings-corpus
