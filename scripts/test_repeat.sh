#!/usr/bin/env bash
# Runs the built tests N times each on a few cores, to find tests that fail
# only now and then (a machine with two cores, a loaded machine). Each test
# class is one ctest entry; a class that fails once stops repeating and is
# listed at the end.
#
#   scripts/test_repeat.sh [--repeat N] [--cores LIST] [-j JOBS] [-R REGEX]
#                          [--dir BUILD_DIR] [--build] [--snapshot]
#
#   --repeat N     runs of each class (default 20)
#   --cores LIST   cores to run on, as taskset takes them (default 0,1)
#   -j JOBS        classes run side by side (default: one per core given)
#   -R REGEX       only the classes whose names match
#   --dir DIR      the build folder (default build)
#   --build        builds the tests first (scripts/build.sh)
#   --snapshot     runs copies of the test programs, so that a build meanwhile
#                  does not swap them in the middle of a long run
#
# Example: scripts/test_repeat.sh --repeat 50 -R '^(StockPriceViewTest|PosScreenStateTest)$'
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=20
cores=0,1
jobs=""
regex=""
dir=build
build=0
snapshot=0
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -R) regex="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --build) build=1; shift ;;
    --snapshot) snapshot=1; shift ;;
    -h | --help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test_repeat.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case "$repeat" in
  '' | *[!0-9]* | 0) echo "test_repeat.sh: --repeat takes a whole number above 0" >&2; exit 2 ;;
esac
command -v taskset >/dev/null || { echo "test_repeat.sh: taskset (util-linux) is missing" >&2; exit 2; }
if [ -z "$jobs" ]; then
  # One job per core in the list ("0,1", "4-7", "0,2-3").
  jobs=0
  IFS=, read -ra parts <<<"$cores"
  for p in "${parts[@]}"; do
    if [[ "$p" == *-* ]]; then jobs=$((jobs + ${p#*-} - ${p%-*} + 1)); else jobs=$((jobs + 1)); fi
  done
fi

[ "$build" = 1 ] && bash scripts/build.sh
[ -f "$dir/tests/CTestTestfile.cmake" ] || { echo "test_repeat.sh: no tests in $dir (build them first)" >&2; exit 2; }

run_dir="$dir"
if [ "$snapshot" = 1 ]; then
  run_dir=$(mktemp -d "${TMPDIR:-/tmp}/pos-test-repeat.XXXXXX")
  trap 'rm -rf "$run_dir"' EXIT
  src=$(cd "$dir" && pwd)
  mkdir "$run_dir/tests"
  find "$src/tests" -maxdepth 1 -type f -name 'pos_tests_*' -perm -u+x -exec cp {} "$run_dir/tests/" \;
  sed "s#$src/tests/#$run_dir/tests/#g" "$src/tests/CTestTestfile.cmake" >"$run_dir/tests/CTestTestfile.cmake"
  echo 'subdirs("tests")' >"$run_dir/CTestTestfile.cmake"
  # The programs look for the bundled fonts in a folder above them.
  ln -s "$src/fonts" "$run_dir/fonts"
fi

export QT_QPA_PLATFORM=offscreen
args=(--output-on-failure -j "$jobs" --timeout 300 --repeat "until-fail:$repeat")
[ -n "$regex" ] && args+=(-R "$regex")
echo "Running each test up to $repeat times on cores $cores, $jobs at a time ($run_dir)"
cd "$run_dir"
taskset -c "$cores" ctest "${args[@]}"
