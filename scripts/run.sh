#!/usr/bin/env bash
# Builds the application, starts the stand-in back office with its sample
# shop on 127.0.0.1, and runs the application against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh quillfern-pos quillfern-backoffice quillfern-printer-listener
PORT="${POS_DEMO_PORT:-8787}"
# POS_DEMO_CATALOGUE=50000 gives the retail shop a generated catalogue of that many products.
CATALOGUE=()
[[ -n "${POS_DEMO_CATALOGUE:-}" ]] && CATALOGUE=(--catalogue "$POS_DEMO_CATALOGUE")
./build/tools/quillfern-backoffice --port "$PORT" "${CATALOGUE[@]}" &
BACKOFFICE=$!
# The sample shop's kitchen printer is 127.0.0.1:9100: kitchen tickets sent to it appear here.
./build/tools/quillfern-printer-listener --port "${POS_DEMO_PRINTER_PORT:-9100}" &
LISTENER=$!
trap 'kill $BACKOFFICE $LISTENER 2>/dev/null || true' EXIT
sleep 0.5
export POS_API_BASE_URL="http://127.0.0.1:$PORT/api"
export POS_PEER_BROADCAST="127.0.0.1:8888"
# The stand-in answers the reverse address lookup on its own port.
export POS_GEOCODE_URL="http://127.0.0.1:$PORT"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found: the application runs off screen (set DISPLAY to see it)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
./build/src/app/quillfern-pos
