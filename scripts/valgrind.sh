#!/bin/sh
# Runs every test executable (and the program it starts) under Valgrind's
# memcheck; any report fails the run. Uses the plain build of test-all.sh.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DGYRATOR_TESTS=ON >/dev/null && cmake --build build -j"$(nproc)" >/dev/null
status=0
log=$(mktemp -d)
for test in build/tests/*_test; do
  name=$(basename "$test")
  # Valgrind computes long double in double precision: the comparisons with
  # the x87 hardware cannot hold under it.
  # And it keeps signals in a queue of its own: the kernel's rule that a
  # continue discards a pending stop, which the stop-continue race relies on,
  # never sees them.
  filter="-ExtendedHardware.*:SignalRace/StopContinuePairsTest.*"
  if valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --trace-children=yes --trace-children-skip='*/sh,*/bash,*/tmux,*/ngspice' --log-file="$log/$name.%p.log" \
      "$test" --gtest_filter="$filter" >"$log/$name.out" 2>&1; then
    echo "memcheck clean: $name"
  else
    echo "memcheck FAILED: $name"
    tail -30 "$log/$name.out"
    cat "$log/$name".*.log | head -60
    status=1
  fi
done
rm -rf "$log"
exit $status
