#!/usr/bin/env bash
# Installs what is missing, builds lvm5 and runs it.
#   scripts/run.sh                      with the instrument simulator lv5sim
#   scripts/run.sh --sim "ARGS"         the same, with ARGS for lv5sim too
#                                       (e.g. --sim "--swing 300,400,800")
#   scripts/run.sh --instrument DEVICE  with a real instrument, e.g. /dev/ttyUSB0
# Further arguments go to lvm5 (a .lv5 file to open, for example). An exported
# LVM5_COM1 counts as --instrument with that device. The simulator is stopped
# when lvm5 ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
device=${LVM5_COM1:-}
# The carriage stays put between moves, one every 2 s, its readings scattered
# by 0.01: a reading settles well within the extended measurement's default
# window (0.05 um over 1 s), and each new position is another point of the
# profile. ARGS given with --sim come after these, so theirs win.
sim_args=(--swing 0,1000,1000 --move-every 2000)
while [ $# -gt 0 ]; do
  case $1 in
    --instrument)
      device=${2:?"--instrument needs a device, e.g. /dev/ttyUSB0"}
      shift 2
      ;;
    --sim)
      [ $# -ge 2 ] || { echo 'run.sh: --sim needs the options for lv5sim, e.g. --sim "--swing 300,400,800"' >&2; exit 2; }
      read -r -a more <<<"$2"
      sim_args+=("${more[@]}")
      shift 2
      ;;
    *) break ;;
  esac
done

# lvm5 is a window: without a display to show it on, say how to get one
# before installing and building anything.
needs_display=yes
for a in "$@"; do
  case $a in
    --help | --version | --export-csv | --export-pdf | --evaluate) needs_display=no ;;
    # Qt's platform chosen on the line (offscreen, say): lvm5 checks it itself.
    -platform | --platform) needs_display=no ;;
  esac
done
if [ "$needs_display" = yes ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  display_ok=no
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    display_ok=yes
  elif [ -n "${DISPLAY:-}" ]; then
    case $DISPLAY in
      :*) n=${DISPLAY#:}; n=${n%%.*}; [ -S "/tmp/.X11-unix/X$n" ] && display_ok=yes ;;
      *) display_ok=yes ;;  # a remote display: lvm5 itself says if it does not answer
    esac
  fi
  if [ "$display_ok" = no ]; then
    cat >&2 <<EOF
run.sh: ディスプレイがありません / no display to show lvm5 on (DISPLAY=${DISPLAY:-unset}).
  Run it from a desktop session, over ssh with X forwarding (ssh -X), or on a
  virtual X server:
    Xvfb :99 -screen 0 1280x800x24 &
    DISPLAY=:99 bash scripts/run.sh
  QT_QPA_PLATFORM=offscreen runs it with no window shown at all.
EOF
    exit 1
  fi
fi

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLVM5_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target lvm5 lv5sim

if [ -n "$device" ]; then
  LVM5_COM1=$device exec build/release/app/lvm5 "$@"
fi

# No instrument: the simulator's pseudo-terminal stands in for COM1.
fifo=$(mktemp -u)
mkfifo "$fifo"
build/release/tools/lv5sim "${sim_args[@]}" >"$fifo" &
sim=$!
trap 'kill "$sim" 2>/dev/null; rm -f "$fifo"' EXIT
exec 3<"$fifo"
rm -f "$fifo"
if ! read -r pty <&3; then
  wait "$sim" || true
  echo "run.sh: lv5sim did not start (options: ${sim_args[*]})" >&2
  exit 1
fi
echo "lv5sim ${sim_args[*]} is answering on $pty"
# fd 3 stays with this script (lv5sim keeps a reader), not with lvm5.
LVM5_COM1=$pty build/release/app/lvm5 "$@" 3<&-
