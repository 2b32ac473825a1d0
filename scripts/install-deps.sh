#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing lvm5 need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-translations-l10n
  libeigen3-dev coinor-libclp-dev
  qt6-qpa-plugins libgl-dev libx11-dev zlib1g-dev
  fonts-ipafont-gothic fontconfig
  xvfb xauth x11-apps poppler-utils mupdf-tools
  # The window measurements (bench/window/): XTEST and DAMAGE clients, strace.
  libxtst-dev libxdamage-dev libxfixes-dev strace
  locales
  # The Debian package and its test (scripts/package.sh, tests/package/).
  dpkg-dev file desktop-file-utils appstream xdg-utils libfile-mimeinfo-perl shared-mime-info
  man-db groff-base lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# A fresh desktop often runs its own updates at first boot: wait for their lock.
apt_opts=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${apt_opts[@]}" update -q
$SUDO apt-get "${apt_opts[@]}" install -y -q --no-install-recommends "${missing[@]}"
