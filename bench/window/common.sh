# Shared by the window measurements: a release build of the program and the
# measuring programs, an X server of their own (Xvfb), a fresh HOME for every
# start, medians. Sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${LVM5_BENCH_BUILD:-$ROOT/build/bench}"
RUNS="${RUNS:-7}"
WORK="$(mktemp -d /tmp/lvm5-window.XXXXXX)"
XVFB_PID=""
BUS_PID=""

cleanup() {
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

build() {
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLVM5_BENCH=ON >/dev/null
    fi
    cmake --build "$BUILD" -j "${JOBS:-4}" --target lvm5 window_probe window_floor \
        window_minimal window_file >/dev/null
    LVM5="$BUILD/app/lvm5"
    PROBE="$BUILD/bench/window/window_probe"
    FLOOR="$BUILD/bench/window/window_floor"
    MINIMAL="$BUILD/bench/window/window_minimal"
    MAKEFILE="$BUILD/bench/window/window_file"
}

# An X server of the given size for this run alone (its display number is
# the first free one, told by the server itself).
start_x() {
    local size="${1:-1920x1200x24}" fifo="$WORK/display"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fifo" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    local n
    read -r n <"$fifo"
    export DISPLAY=":$n"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    export LVM5_COM1=/nonexistent/lvm5-bench-port
    # A session bus as a desktop has one (SESSION_BUS=0: none). Without it
    # Qt's menu bar tries to start one (dbus-launch) on every start.
    unset DBUS_SESSION_BUS_ADDRESS
    if [ "${SESSION_BUS:-1}" = 1 ] && command -v dbus-daemon >/dev/null; then
        local out
        out="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
        export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$out")"
        BUS_PID="$(sed -n 2p <<<"$out")"
    fi
}

# A HOME and XDG folders nobody has used: no settings, no journals to offer.
fresh_home() {
    local h
    h="$(mktemp -d "$WORK/home.XXXXXX")"
    mkdir -p "$h/.config" "$h/.local/share" "$h/.local/state" "$h/.cache" "$h/run"
    chmod 700 "$h/run"
    export HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_DATA_HOME="$h/.local/share" \
        XDG_STATE_HOME="$h/.local/state" XDG_CACHE_HOME="$h/.cache" XDG_RUNTIME_DIR="$h/run"
}

profile_file() {  # N -> path of a .lv5 file of N points
    local path="$WORK/profile-$1.lv5"
    [ -f "$path" ] || "$MAKEFILE" "$1" "$path"
    echo "$path"
}

field() {  # NAME LINE -> the value of NAME=value in LINE
    sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p" <<<"$2"
}

median() {  # numbers, one per argument
    printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a/b}'
}

say_load() {
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores${DBUS_SESSION_BUS_ADDRESS:+, session bus}"
}
