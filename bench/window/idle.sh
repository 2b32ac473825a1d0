#!/usr/bin/env bash
# Wake-ups of an idle main window (no dialog open), empty and with a
# 1,000,000-point file: once the window has drawn everything (no damage for
# 3 s), every thread is traced for IDLE_SECONDS (default 10): the system calls
# (strace -f -c) and, where perf may count them, the context switches.
source "$(dirname "$0")/common.sh"
SECONDS_IDLE="${IDLE_SECONDS:-10}"
POINTS="${POINTS:-1000000}"
build
start_x
say_load
for what in empty "$POINTS"; do
    fresh_home
    args=()
    [ "$what" != empty ] && args=("$(profile_file "$POINTS")")
    "$LVM5" "${args[@]}" &
    pid=$!
    # Settled once its CPU time stops growing (the chart may take seconds).
    prev=-1
    for _ in $(seq 120); do
        sleep 1
        now="$(awk '{print $14+$15}' "/proc/$pid/stat")"
        [ "$now" = "$prev" ] && break
        prev="$now"
    done
    timeout -s INT "$SECONDS_IDLE" strace -f -c -p "$pid" -o "$WORK/strace-$what" 2>/dev/null || true
    calls="$(awk '$NF=="total" {print $4}' "$WORK/strace-$what")"
    polls="$(awk '$NF ~ /^(poll|ppoll|epoll_wait|epoll_pwait|select|pselect6)$/ {s+=$4} END {print s+0}' "$WORK/strace-$what")"
    cs=""
    if perf stat -x, -e context-switches -p "$pid" -o "$WORK/perf-$what" -- sleep "$SECONDS_IDLE" 2>/dev/null; then
        cs="$(awk -F, '/context-switches/ {print $1}' "$WORK/perf-$what")"
        # Not counted: the counter never ran, as no thread was scheduled.
        [ "$cs" = "<not counted>" ] && cs=0
    fi
    printf 'idle %-8s %ss: %s system calls (%s poll/select: %s/s)%s\n' "$what" "$SECONDS_IDLE" \
        "${calls:-0}" "$polls" "$(awk -v p="$polls" -v s="$SECONDS_IDLE" 'BEGIN {printf "%.1f", p/s}')" \
        "${cs:+, $cs context switches ($(awk -v c="$cs" -v s="$SECONDS_IDLE" 'BEGIN {printf "%.1f", c/s}')/s)}"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
say_load
