#!/usr/bin/env bash
# Configures and builds everything into build/ (installs missing packages first).
# Files compile in unity batches, the fastest clean build; POS_UNITY_BUILD=OFF
# compiles them one by one, which suits the edit-compile loop. Debug info is
# line tables only (backtraces keep file and line): full debug info took a
# third of a clean build's compiler time.
# POS_SANITIZE=address builds with AddressSanitizer into build-asan/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=build
if [ -n "${POS_SANITIZE:-}" ]; then
  dir="build-${POS_SANITIZE}"
  [ "${POS_SANITIZE}" = address ] && dir=build-asan
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DPOS_UNITY_BUILD="${POS_UNITY_BUILD:-ON}" -DPOS_SANITIZE="${POS_SANITIZE:-}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
ninja -C "$dir" "$@"
