#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (as root).
# `deps.sh run` adds what the running application needs beyond the build:
# the GStreamer elements Qt Multimedia plays the new-order sound with.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev libgl-dev
  qt6-pdf-dev qt6-charts-dev qt6-multimedia-dev qt6-svg-dev qt6-l10n-tools
  qcoro-qt6-dev nlohmann-json3-dev libsodium-dev libcpp-httplib-dev libssl-dev
  fonts-dejavu-core poppler-utils
  # Nimbus Sans: the Helvetica the receipt PDFs are set in (fontconfig maps
  # "Helvetica" to it); it also embeds faster than a hinted TrueType face.
  fonts-urw-base35
  # The retail font families Debian packages; the others are fetched from the
  # npm registry at build time (scripts/fetch_retail_fonts.sh).
  fontconfig fonts-inter fonts-roboto-unhinted fonts-open-sans fonts-lato fonts-noto-core
)
# npm for that fetch; a Node.js install that brings its own npm is kept as it is.
command -v npm >/dev/null 2>&1 || PKGS+=(npm)
if [[ "${1:-}" == run ]]; then
  # Qt 6.4 plays media through GStreamer: decoding (MP3 in -good) and an audio sink.
  PKGS+=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio gstreamer1.0-alsa)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
