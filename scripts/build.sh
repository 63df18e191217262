#!/usr/bin/env bash
# Configures and builds everything into build/ (installs missing packages first).
# Files compile in unity batches, the fastest clean build; POS_UNITY_BUILD=OFF
# compiles them one by one, which suits the edit-compile loop. Debug info is
# line tables only (backtraces keep file and line): full debug info took a
# third of a clean build's compiler time.
# POS_SANITIZE=address builds with AddressSanitizer into build-asan/ instead, at -O1.
# POS_TOOLS_FROM=<build folder> runs that folder's stand-in back office in the
# tests instead of building one; POS_BATCH_PCH=ON|OFF sets whether the batches
# use the precompiled headers (cmake/PosLibrary.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=build
opt=-O2
if [ -n "${POS_SANITIZE:-}" ]; then
  dir="build-${POS_SANITIZE}"
  [ "${POS_SANITIZE}" = address ] && dir=build-asan
  # AddressSanitizer's checks at -O2 double the compiler's time for little;
  # -O1 is what it is usually run at.
  opt=-O1
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DPOS_UNITY_BUILD="${POS_UNITY_BUILD:-ON}" -DPOS_SANITIZE="${POS_SANITIZE:-}" \
  -DPOS_TOOLS_FROM="${POS_TOOLS_FROM:-}" ${POS_BATCH_PCH:+-DPOS_BATCH_PCH="$POS_BATCH_PCH"} \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" >/dev/null
ninja -C "$dir" "$@"
