#!/usr/bin/env bash
# Start-up to the first window: lvm5 (empty document) against a minimal Qt 6
# window (window_minimal), and the same with one line of text (the fonts
# found and loaded, as any window with text needs), alternating, RUNS times
# each (default 7), medians. map = the top-level window mapped (X MapNotify
# on the root), frame = its first drawing (DAMAGE).
source "$(dirname "$0")/common.sh"
build
start_x
say_load
lm=() lf=() mm=() mf=() tm=() tf=()
for i in $(seq "$RUNS"); do
    fresh_home
    a="$("$PROBE" start -- "$MINIMAL")"
    fresh_home
    t="$("$PROBE" start -- "$MINIMAL" --text)"
    fresh_home
    b="$("$PROBE" start -- "$LVM5")"
    echo "run $i: minimal $a | with text $t | lvm5 $b"
    mm+=("$(field map_ms "$a")") mf+=("$(field frame_ms "$a")")
    tm+=("$(field map_ms "$t")") tf+=("$(field frame_ms "$t")")
    lm+=("$(field map_ms "$b")") lf+=("$(field frame_ms "$b")")
done
a="$(median "${mm[@]}")" t="$(median "${tm[@]}")" b="$(median "${lm[@]}")"
echo "window mapped, median of $RUNS: minimal ${a} ms, with text ${t} ms, lvm5 ${b} ms: $(ratio "$b" "$a") (aim <= 1.15x), $(ratio "$b" "$t") to the one with text"
a="$(median "${mf[@]}")" t="$(median "${tf[@]}")" b="$(median "${lf[@]}")"
echo "first frame,   median of $RUNS: minimal ${a} ms, with text ${t} ms, lvm5 ${b} ms: $(ratio "$b" "$a"), $(ratio "$b" "$t") to the one with text"
say_load
