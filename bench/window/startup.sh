#!/usr/bin/env bash
# Start-up to the first window: lvm5 (empty document) against a minimal Qt 6
# window (window_minimal), alternating, RUNS times each (default 7),
# medians. map = the top-level window mapped (X MapNotify on the root),
# frame = its first drawing (DAMAGE).
source "$(dirname "$0")/common.sh"
build
start_x
say_load
lm=() lf=() mm=() mf=()
for i in $(seq "$RUNS"); do
    fresh_home
    a="$("$PROBE" start -- "$MINIMAL")"
    fresh_home
    b="$("$PROBE" start -- "$LVM5")"
    echo "run $i: minimal $a | lvm5 $b"
    mm+=("$(field map_ms "$a")") mf+=("$(field frame_ms "$a")")
    lm+=("$(field map_ms "$b")") lf+=("$(field frame_ms "$b")")
done
a="$(median "${mm[@]}")" b="$(median "${lm[@]}")"
echo "window mapped, median of $RUNS: minimal ${a} ms, lvm5 ${b} ms: $(ratio "$b" "$a") (aim <= 1.15x)"
a="$(median "${mf[@]}")" b="$(median "${lf[@]}")"
echo "first frame,   median of $RUNS: minimal ${a} ms, lvm5 ${b} ms: $(ratio "$b" "$a")"
say_load
