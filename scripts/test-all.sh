#!/bin/sh
# Builds and runs every test: the native tests built by GCC and by clang, each
# as RelWithDebInfo and as Release (the optimiser of each warns of different
# things, and warnings are errors), the web page in headless Chromium against
# the GCC RelWithDebInfo program, the native tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and under Valgrind's
# memcheck. Every stage runs, whatever the one before it gave; the last line
# tallies them, and the exit status is 1 when any stage failed.
# GYRATOR_JOBS sets how many jobs the native stages build and test with at
# once (all cores by default; web/build.sh reads it too).
set -u
cd "$(dirname "$0")/.."
jobs=${GYRATOR_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tally=""
status=0

# note STAGE TEXT [ok|failed]
note() {
  tally="$tally${tally:+; }$1 $2"
  [ "${3:-ok}" = ok ] || status=1
}

# Runs a command with its output shown and kept in $work/$1.log; its exit status.
run() {
  name=$1
  shift
  { "$@" 2>&1; echo $? >"$work/$name.status"; } | tee "$work/$name.log"
  return "$(cat "$work/$name.status")"
}

# The passed and failed counts of a ctest run, from its summary line.
ctest_tally() {
  summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$work/$1.log" | tail -n 1)
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  echo "$((total - failed)) passed, $failed failed"
}

# ctest_stage STAGE BUILD-DIR CMAKE-ARGS...
ctest_stage() {
  stage=$1
  dir=$2
  shift 2
  echo "== $stage: building in $dir"
  if ! run "$stage-build" sh -c "cmake -S . -B $dir $* -DGYRATOR_TESTS=ON >/dev/null && cmake --build $dir -j$jobs"; then
    note "$stage" "build FAILED" failed
    return
  fi
  echo "== $stage: ctest"
  if run "$stage" ctest --test-dir "$dir" --output-on-failure -j"$jobs"; then
    note "$stage" "$(ctest_tally "$stage")"
  elif grep -qE 'tests failed out of' "$work/$stage.log"; then
    note "$stage" "$(ctest_tally "$stage")" failed
  else
    note "$stage" "FAILED" failed
  fi
}

echo "== packages"
if run packages scripts/install-test-deps.sh; then note packages "installed"; else note packages "install FAILED" failed; fi

# build/ is the one that the page and valgrind stages use.
ctest_stage gcc-relwithdebinfo build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest_stage gcc-release build-gcc-release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
ctest_stage clang-relwithdebinfo build-clang-relwithdebinfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest_stage clang-release build-clang-release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release

# The web page: built with emscripten and tested in chromium, against the
# program of build/.
echo "== page: building"
if ! run page-build web/build.sh; then
  note page "build FAILED" failed
else
  echo "== page: browser tests"
  run page sh -c 'cd web && GYRATOR_NATIVE="$PWD/../build/gyrator" node --test tests/*.test.mjs'
  page_status=$?
  passed=$(sed -n -E 's/^# pass ([0-9]+)$/\1/p' "$work/page.log" | tail -n 1)
  failed=$(sed -n -E 's/^# fail ([0-9]+)$/\1/p' "$work/page.log" | tail -n 1)
  if [ "$page_status" -eq 0 ]; then
    note page "${passed:-0} passed, ${failed:-0} failed"
  else
    note page "${passed:-0} passed, ${failed:-?} failed" failed
  fi
fi

ctest_stage sanitizers build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGYRATOR_SANITIZE=ON

echo "== valgrind"
run valgrind scripts/valgrind.sh
valgrind_status=$?
clean=$(grep -c '^memcheck clean:' "$work/valgrind.log")
dirty=$(grep -c '^memcheck FAILED:' "$work/valgrind.log")
if [ "$valgrind_status" -eq 0 ]; then
  note valgrind "$clean passed, $dirty failed"
else
  note valgrind "$clean passed, $dirty failed" failed
fi

if [ "$status" -eq 0 ]; then verdict="all passed"; else verdict="FAILED"; fi
echo "test-all $verdict: $tally"
exit "$status"
