#!/bin/sh
# Builds the libFuzzer targets and runs each for a while on a copy of its
# corpus: `scripts/fuzz.sh [seconds per target]` (default 12).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-12}
CXX=clang++ cmake -S . -B build-fuzz -DGYRATOR_FUZZ=ON -DGYRATOR_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/" "$work/$name" 2>"$work/$name.log" || {
    tail -40 "$work/$name.log"
    echo "fuzz target $name failed" >&2
    exit 1
  }
  grep -E "^Done" "$work/$name.log" || true
done
