#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all. Each prints its
# figures as ratios to a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLVM5_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
status=0
while IFS= read -r b; do
  echo "== $b"
  "$b" "$@" || status=1
done < <(find build/bench/bench -type f -executable -name 'bench_*' | sort)
exit $status
