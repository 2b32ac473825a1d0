#!/usr/bin/env bash
# A full repaint in a real window, lvm5 against the floor window
# (window_floor: per channel one polyline through each column's lowest
# and highest point, 11 grid lines, 11 labels, over the whole window), the
# same window size (SIZE, default 1440x900, the program's own first size on
# this screen), the same run, at 1,000 / 10,000 / 100,000 / 1,000,000 points.
# The probe resizes the window by one column, back and forth, and times from
# the resize to the last DAMAGE before a quiet of QUIET ms (default 1000) or
# twice the first picture's time, whichever is longer: the picture drawn off
# the GUI thread included, not only the placeholder shown until it is there.
# Medians of RUNS (default 5). The first picture after the start (the
# document's values taken and drawn from nothing) is given once per program.
RUNS="${RUNS:-5}"
source "$(dirname "$0")/common.sh"
QUIET="${QUIET:-1000}"
SIZE="${SIZE:-1440x900}"
w="${SIZE%x*}" h="${SIZE#*x}"
build
start_x
say_load
export PROBE_TIMEOUT_MS=600000
for n in ${POINTS:-1000 10000 100000 1000000}; do
    file="$(profile_file "$n")"
    fresh_home
    "$PROBE" repaint "$w" "$h" "$RUNS" "$QUIET" -- "$LVM5" "$file" >"$WORK/lvm5"
    fresh_home
    "$PROBE" repaint "$w" "$h" "$RUNS" "$QUIET" -- "$FLOOR" "$file" >"$WORK/floor"
    mapfile -t a < <(sed -n 's/repaint_ms=//p' "$WORK/lvm5")
    mapfile -t b < <(sed -n 's/repaint_ms=//p' "$WORK/floor")
    ma="$(median "${a[@]}")" mb="$(median "${b[@]}")"
    fa="$(field first_ms "$(cat "$WORK/lvm5")")" fb="$(field first_ms "$(cat "$WORK/floor")")"
    printf 'repaint %8d points %sx%s: lvm5 %8.1f ms, floor %6.1f ms: %s   (lvm5: %s; floor: %s)\n' \
        "$n" "$w" "$h" "$ma" "$mb" "$(ratio "$ma" "$mb")" "${a[*]}" "${b[*]}"
    printf '  first picture after start: lvm5 %8.1f ms, floor %6.1f ms: %s\n' "$fa" "$fb" "$(ratio "$fa" "$fb")"
done
say_load
