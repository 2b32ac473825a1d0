#!/usr/bin/env bash
# The Debian package as a user's machine sees it: built by scripts/package.sh,
# its control data and files checked, unpacked into a temporary root and run
# from there, its MIME type and desktop entry found through XDG_DATA_DIRS in
# that root, its metadata and manual pages validated. Ends with
# "N passed, N failed, N skipped".
set -uo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Nothing of the user's or the machine's desktop set-up takes part.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_STATE_HOME=$tmp/home/.local/state
export XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_DIRS=$tmp/no-config XDG_RUNTIME_DIR=$tmp/run
export TZ=UTC LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen LVM5_COM1=/nonexistent/lvm5-test-port
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$tmp/data"
chmod 700 "$XDG_RUNTIME_DIR"

passed=0
failed=0
skipped=0
# check NAME COMMAND...: the command's failure fails the suite. advise NAME
# COMMAND...: its failure is reported as "skip" and fails nothing.
record() {
  local kind=$1 name=$2 out
  shift 2
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok   $name"
    return
  fi
  if [ "$kind" = check ]; then
    failed=$((failed + 1))
    echo "FAIL $name"
  else
    skipped=$((skipped + 1))
    echo "skip $name"
  fi
  [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/     /'
}
check() { record check "$@"; }
advise() { record advise "$@"; }
finish() {
  echo "package: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit
}
# "expected" and "actual" text, shown as a diff when they differ.
same() { diff -u <(printf '%s\n' "$1") <(printf '%s\n' "$2"); }

version=$(sed -n 's/^project(lvm5 VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)

if ! bash scripts/package.sh "$tmp/out" >"$tmp/build.log" 2>&1; then
  check "package built" sh -c "tail -40 '$tmp/build.log'; false"
  finish
fi
deb=$(tail -1 "$tmp/build.log")
root=$tmp/root
share=$root/usr/share

package_named() {
  same "$tmp/out/lvm5_${version}_${arch}.deb" "$deb" && test -f "$deb" &&
    same "lvm5 $version $arch" "$(dpkg-deb -f "$deb" Package Version Architecture | sed 's/^[^:]*: //' | xargs)"
}
check "package built and named lvm5_<version>_<arch>.deb" package_named

depends() {
  local d
  d=$(dpkg-deb -f "$deb" Depends)
  # Found by dpkg-shlibdeps from the binaries, and the platform plugins listed.
  for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 zlib1g \
    qt6-qpa-plugins; do
    grep -qxF "$p" <<<"$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$d")" || { echo "Depends lacks $p: $d"; return 1; }
  done
}
check "run-time dependencies" depends

# The databases are refreshed by the triggers of desktop-file-utils,
# shared-mime-info and the icon cache, not by maintainer scripts.
check "no maintainer scripts" same "./control
./md5sums" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort)"

expected_files() {
  local s
  echo ./usr/bin/lv5sim
  echo ./usr/bin/lvm5
  echo ./usr/share/applications/lvm5.desktop
  echo ./usr/share/doc/lvm5/changelog.gz
  echo ./usr/share/doc/lvm5/copyright
  for s in 16 22 24 32 48 64 128 256; do
    echo "./usr/share/icons/hicolor/${s}x$s/apps/lvm5.png"
    echo "./usr/share/icons/hicolor/${s}x$s/mimetypes/application-x-lvm5-measurement.png"
    echo "./usr/share/icons/hicolor/${s}x$s/mimetypes/application-x-lvm5-flatness.png"
  done
  echo ./usr/share/icons/hicolor/scalable/apps/lvm5.svg
  echo ./usr/share/icons/hicolor/scalable/mimetypes/application-x-lvm5-measurement.svg
  echo ./usr/share/icons/hicolor/scalable/mimetypes/application-x-lvm5-flatness.svg
  echo ./usr/share/man/man1/lv5sim.1.gz
  echo ./usr/share/man/man1/lvm5.1.gz
  echo ./usr/share/metainfo/org.example.lvm5.metainfo.xml
  echo ./usr/share/mime/packages/lvm5.xml
}
# Exactly these files: nothing missing, and no MIME or icon cache of the
# build machine that would overwrite the user's.
check "file list" same "$(expected_files | LC_ALL=C sort)" \
  "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)"

dpkg-deb -x "$deb" "$root"

pngs_sized() {
  local f s
  for f in "$share"/icons/hicolor/*x*/*/*.png; do
    s=${f#"$share"/icons/hicolor/}
    s=${s%%/*}
    file -b "$f" | grep -q "PNG image data, ${s/x/ x }," || { echo "$f: $(file -b "$f")"; return 1; }
  done
}
check "PNG icons of their directory's size" pngs_sized

no_build_paths() {
  local b
  for b in "$root"/usr/bin/*; do
    readelf -d "$b" | grep -E 'RPATH|RUNPATH' && return 1
    readelf -S "$b" | grep -q '\.symtab' && { echo "$b: not stripped"; return 1; }
  done
  return 0
}
check "binaries stripped, no library path into the build" no_build_paths

cp fuzz/corpus/three-points-trailer.lv5 "$tmp/data/sample.lv5"
cp fuzz/corpus/three-points-trailer.lv5 "$tmp/data/UPPER.LV5"
# A flatness job: a grid of 2 x 2 nodes on a tilted plane.
cat >"$tmp/data/plate.lvf" <<'EOF'
{"format": "lvm5-flatness", "version": 1, "method": "grid",
 "grid": {"columns": 2, "rows": 2, "x_step_mm": 100, "y_step_mm": 100},
 "lines": [{"name": "R0", "step_mm": 100, "readings": [2]},
           {"name": "R1", "step_mm": 100, "readings": [2]},
           {"name": "C0", "step_mm": 100, "readings": [1]},
           {"name": "C1", "step_mm": 100, "readings": [1]}]}
EOF
cp "$tmp/data/plate.lvf" "$tmp/data/UPPER.LVF"
cd "$tmp/data"

check "lvm5 --version" same "lvm5 $version" "$("$root/usr/bin/lvm5" --version)"

export_csv() {
  "$root/usr/bin/lvm5" --export-csv report.csv sample.lv5 || return 1
  same "サンプリングデータ数,3
------------------------------------------------------------
サンプル名,試料A-01
日付,23/11/14
Horizontal,Max,   1.50,Min,  -2.25
Vertical,Max,  30.00,Min,  10.00
Yawing,Max,  -1.00,Min,  -3.00
Pitching,Max,   0.50,Min,   0.50
------------------------------------------------------------
Times,Horizontal,Vertical,Yawing,Pitching
0,    1.50,   10.00,   -1.00,    0.50
1,   -2.25,   20.00,   -2.00,    0.50
2,    0.00,   30.00,   -3.00,    0.50" "$(iconv -f CP932 -t UTF-8 report.csv | sed 's/\r$//')" &&
    test "$(grep -c $'\r$' report.csv)" -eq 13
}
check "lvm5 --export-csv from a file on disk" export_csv

evaluate() {
  local out
  out=$("$root/usr/bin/lvm5" --evaluate sample.lv5 --format csv) || return 1
  same "channel,method,error_um,slope_um_per_m,slope_sec,intercept_um,max_at_mm,min_at_mm
Horizontal,end_point,3.0000,-7.5000,-1.5470,1.5000,0.0000,100.0000
Horizontal,least_squares,3.0000,-7.5000,-1.5470,0.5000,0.0000,100.0000
Horizontal,minimum_zone,3.0000,-7.5000,-1.5470,0.0000,0.0000,100.0000" "$(head -4 <<<"$out")" &&
    test "$(wc -l <<<"$out")" -eq 13
}
check "lvm5 --evaluate from a file on disk" evaluate

flatness() {
  local out
  out=$("$root/usr/bin/lvm5" --flatness plate.lvf --format csv) || return 1
  same "line,station,x_mm,y_mm,z_um
R0,0,0.0000,0.0000,0.0000
R0,1,100.0000,0.0000,0.9696" "$(head -3 <<<"$out")" && test "$(wc -l <<<"$out")" -eq 9
}
check "lvm5 --flatness from a file on disk" flatness

sim_help() {
  local out
  out=$("$root/usr/bin/lv5sim" --help) || return 1
  same "Usage: lv5sim [options]" "$(head -1 <<<"$out")"
}
check "lv5sim --help" sim_help

# What the triggers do on an installed system, done by hand in the root.
export XDG_DATA_DIRS=$share
update-mime-database "$share/mime"
update-desktop-database "$share/applications"

mime_type() {
  same "application/x-lvm5-measurement
application/x-lvm5-measurement
application/x-lvm5-flatness
application/x-lvm5-flatness" "$(for f in sample.lv5 UPPER.LV5 plate.lvf UPPER.LVF; do
    xdg-mime query filetype "$f"
  done)" && grep -qx 'application/x-lvm5-flatness application/json' "$share/mime/subclasses"
}
check "MIME types of .lv5 and .lvf found through XDG_DATA_DIRS" mime_type

mime_icon() {
  local type
  for type in measurement flatness; do
    grep -qx "application/x-lvm5-$type:application-x-lvm5-$type" "$share/mime/icons" &&
      test -f "$share/icons/hicolor/scalable/mimetypes/application-x-lvm5-$type.svg" ||
      { echo "no icon for application/x-lvm5-$type"; return 1; }
  done
}
check "MIME types name their icons, which are in the package" mime_icon

desktop_entry() {
  local entry=$share/applications/lvm5.desktop exec icon
  same "lvm5.desktop
lvm5.desktop" "$(xdg-mime query default application/x-lvm5-measurement
    xdg-mime query default application/x-lvm5-flatness)" || return 1
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  test -x "$root/usr/bin/$exec" || { echo "Exec $exec is not in the package"; return 1; }
  test -f "$share/icons/hicolor/scalable/apps/$icon.svg" || { echo "no icon $icon"; return 1; }
  grep -qx 'MimeType=application/x-lvm5-measurement;application/x-lvm5-flatness;' "$entry"
}
check "desktop entry opens .lv5 and .lvf files, its program and icon in the package" desktop_entry

metainfo_refs() {
  local m=$share/metainfo/org.example.lvm5.metainfo.xml
  grep -q '<launchable type="desktop-id">lvm5.desktop</launchable>' "$m" &&
    grep -q '<binary>lvm5</binary>' "$m" &&
    grep -q '<mediatype>application/x-lvm5-measurement</mediatype>' "$m" &&
    grep -q '<mediatype>application/x-lvm5-flatness</mediatype>' "$m" &&
    grep -q "<release version=\"$version\"" "$m"
}
check "metainfo names the entry, binary, MIME types and version shipped" metainfo_refs

check "desktop-file-validate" desktop-file-validate "$share/applications/lvm5.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$share/metainfo/org.example.lvm5.metainfo.xml"

man_pages() {
  local page out
  for page in "$share"/man/man1/*.1.gz; do
    out=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    out+=$(zcat "$page" | groff -k -ww -man -Tutf8 -z 2>&1)
    [ -z "$out" ] || { echo "$page: $out"; return 1; }
    grep -q '^\.SH EXIT STATUS' <<<"$(zcat "$page")" || { echo "$page: no EXIT STATUS"; return 1; }
  done
}
check "manual pages render without warnings" man_pages

# Every entry of the program's menus (their definition, app/AppResources.cpp)
# is named in lvm5(1) as the menu shows it, without its access key and
# shortcut: in quotes, or a menu as the heading of its subsection.
menus_documented() {
  local lines page entry entries missing=""
  lines=$(zcat "$share/man/man1/lvm5.1.gz" | sed 's/\\-/-/g; s/\\&//g')
  page=$(tr '\n' ' ' <<<"$lines")
  entries=$(grep -oE 'M::(Popup|Item)\("[^"]+"' "$src/app/AppResources.cpp" |
    sed -E 's/^M::[A-Za-z]+\("//; s/"$//; s/\\t.*//; s/\(&[A-Za-z]\)//')
  [ "$(wc -l <<<"$entries")" -ge 20 ] || { echo "menu entries not found: $entries"; return 1; }
  while IFS= read -r entry; do
    grep -qF -- "\"$entry\"" <<<"$page" || grep -qxF -- ".SS $entry" <<<"$lines" ||
      missing+=" \"$entry\""
  done <<<"$entries"
  [ -z "$missing" ] || { echo "menu entries not in lvm5(1):$missing"; return 1; }
}
check "lvm5(1) names every menu entry" menus_documented

# Every switch and environment variable that --help names is in the manual
# page. Switches are added to the program more often than to its pages, so a
# gap is reported here without failing the suite.
documented() {
  local name missing="" lvm5 lv5sim
  lvm5=$(zcat "$share/man/man1/lvm5.1.gz" | sed 's/\\-/-/g')
  lv5sim=$(zcat "$share/man/man1/lv5sim.1.gz" | sed 's/\\-/-/g')
  for name in $("$root/usr/bin/lvm5" --help | grep -oE '(^|[ [])--?[A-Za-z][-A-Za-z]*' | tr -d ' [' | sort -u) \
    $("$root/usr/bin/lvm5" --help | sed -n 's/^ *\([A-Z][A-Z0-9_]*\)=.*/\1/p'); do
    grep -qE -- "(^|[^-A-Za-z])$name([^-A-Za-z]|\$)" <<<"$lvm5" || missing+=" lvm5:$name"
  done
  for name in $("$root/usr/bin/lv5sim" --help | grep -oE '^  --?[a-z][-a-z]*' | sort -u); do
    grep -qE -- "(^|[^-A-Za-z])$name([^-A-Za-z]|\$)" <<<"$lv5sim" || missing+=" lv5sim:$name"
  done
  [ -z "$missing" ] || { echo "not in the manual pages:$missing"; return 1; }
}
advise "every switch and variable of --help is in the manual pages" documented

if command -v lintian >/dev/null; then
  check "lintian" lintian --fail-on error,warning "$deb"
else
  advise "lintian" sh -c 'echo "lintian is not installed"; false'
fi
finish
