#!/bin/sh
# Builds and runs every test: once as built for use, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-test-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYRATOR_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The web page: built with emscripten and tested in chromium, against the
# program just built.
web/build.sh
(cd web && GYRATOR_NATIVE="$PWD/../build/gyrator" node --test tests/*.test.mjs)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGYRATOR_SANITIZE=ON -DGYRATOR_TESTS=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
# And once more under Valgrind's memcheck.
scripts/valgrind.sh
