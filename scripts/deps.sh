#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (as root).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev libgl-dev
  qt6-pdf-dev qt6-charts-dev qt6-multimedia-dev qt6-svg-dev qt6-l10n-tools
  qcoro-qt6-dev nlohmann-json3-dev libsodium-dev libcpp-httplib-dev libssl-dev
  fonts-dejavu-core poppler-utils
  xvfb xdotool imagemagick
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
