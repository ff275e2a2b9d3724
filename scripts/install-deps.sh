#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  cmake
  ninja-build
  g++
  libtsan2
  nlohmann-json3-dev
  libicu-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  qt6-base-dev
  qt6-svg-dev
  libgl-dev
  dbus-daemon
  xvfb
  x11-utils
  x11-apps
  fonts-inter
  fonts-noto-cjk
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: cannot install ${missing[*]}: not root and no sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! { "${as_root[@]}" apt-get update -qq && "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >/tmp/quillbeam-install.log 2>&1; then
  echo "install-deps: could not install ${missing[*]} (see /tmp/quillbeam-install.log)" >&2
  exit 1
fi
