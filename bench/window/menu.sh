#!/usr/bin/env bash
# Start to a menu answering: lvm5 with a 1,000,000-point file against lvm5
# with an empty document, alternating, RUNS times each (default 7), medians.
# From the window mapping on, the probe clicks the first menu of the menu bar
# every 20 ms until a popup menu maps and draws (X MapNotify on the root, then
# DAMAGE on the popup); the figure is the time from the start of the program.
source "$(dirname "$0")/common.sh"
POINTS="${POINTS:-1000000}"
build
start_x
file="$(profile_file "$POINTS")"
say_load
empty=() full=()
for i in $(seq "$RUNS"); do
    fresh_home
    a="$("$PROBE" menu 20 10 -- "$LVM5")"
    fresh_home
    b="$("$PROBE" menu 20 10 -- "$LVM5" "$file")"
    echo "run $i: empty $a | $POINTS points $b"
    empty+=("$(field menu_ms "$a")")
    full+=("$(field menu_ms "$b")")
done
me="$(median "${empty[@]}")"
mf="$(median "${full[@]}")"
echo "start to menu, median of $RUNS: empty ${me} ms, $POINTS points ${mf} ms: $(ratio "$mf" "$me") (aim <= 1.5x)"
say_load
