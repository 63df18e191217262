#!/usr/bin/env bash
# Builds the application, every test and every benchmark (compiled only: they
# are run by hand), then runs all tests.
# POS_SANITIZE=address does it in build-asan/ under AddressSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# The benchmarks compile once, in the plain build: the sanitizer build skips them.
targets=(all benches)
[ -n "${POS_SANITIZE:-}" ] && targets=(all)
bash scripts/build.sh "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
dir=build
timeout=300
if [ "${POS_SANITIZE:-}" = address ]; then
  dir=build-asan
  timeout=900
  # Leaks are not reported: Qt and the tests leave process-lifetime objects behind.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
fi
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout "$timeout"
