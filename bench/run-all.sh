#!/bin/sh
# Builds gyrator and its benchmarks in Release, runs them all and prints each
# figure beside its goal (PASS or FAIL), then a summary; then writes the
# figures into the tables of docs/performance.md and the rows other documents
# quote from them (bench/write-tables.sh). Exit status 1 when a goal is
# missed. BUILD_DIR chooses the build directory (default build-bench).
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}

scripts/install-test-deps.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGYRATOR_BENCH=ON -DGYRATOR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target gyrator one_line_program raw_echo_program screen_bytes_bench \
  pty_vterm_bench key_echo_bench batch_bench number_text_bench design_table_bench \
  design_parts_bench equaliser_bench noise_bench fit_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"
started="$(date -u +%Y-%m-%d), $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg) at the start"
# The figures of the terminal program; the page's go to page.tsv.
export GYRATOR_BENCH_TABLE="$work/native.tsv"
: >"$GYRATOR_BENCH_TABLE"

# A benchmark's own exit status is not needed: its FAIL lines are counted.
# Its figures follow its name in the table.
run() {
  echo
  name=$(basename "$1")
  [ "$name" = node ] && name=$(basename "$2")
  printf '#\t%s\n' "$name" >>"$GYRATOR_BENCH_TABLE"
  "$@" 2>&1 | tee -a "$results" || true
}

run "$build/bench/screen_bytes_bench"
run "$build/bench/pty_vterm_bench" "$build/gyrator" "$build/bench/one_line_program"
run "$build/bench/key_echo_bench" "$build/gyrator" "$build/bench/raw_echo_program"
run "$build/bench/batch_bench" "$build/gyrator" "$work"
run "$build/bench/design_table_bench" "$build/gyrator" "$build/bench/one_line_program" "$work"
run "$build/bench/design_parts_bench" "$build/gyrator" "$work"
run "$build/bench/equaliser_bench" "$build/gyrator" "$build/bench/one_line_program" "$work"
run "$build/bench/noise_bench" "$build/gyrator" "$work"
run "$build/bench/fit_bench" "$build/gyrator" "$build/bench/one_line_program" "$work"

# The web page, built with emscripten and run in headless chromium.
web/build.sh >/dev/null
GYRATOR_BENCH_TABLE="$work/page.tsv"
: >"$GYRATOR_BENCH_TABLE"
run node bench/web_page_bench.mjs

echo
echo "Number text against the standard library (CPU time per set of 2048 values)"
printf '#\t%s\n' number_text_bench >>"$work/native.tsv"
"$build/bench/number_text_bench" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null |
  awk -F, -v table="$work/native.tsv" '
    NR > 1 { gsub(/"/, "", $1); t[$1] = $4 }
    function line(name, ours, theirs) {
      ratio = ours / theirs
      status = ratio <= 3 ? "PASS" : "FAIL"
      printf "%s  %-50s %.2fx    %.0f vs %.0f ns%s goal <= 3.00x\n", status, name, ratio, ours, theirs, "                  "
      printf "%s\t%.2fx\t%.0f vs %.0f ns\t<= 3.00x\t%s\n", name, ratio, ours, theirs, status >> table
    }
    END {
      split("mixed typical", set, " ")
      for (i = 0; i <= 1; i++) {
        line("formatNumber / to_chars, " set[i + 1] " values", t["formatNumber/" i], t["toCharsShortest/" i])
        line("parseNumber / from_chars, " set[i + 1] " values", t["parseNumber/" i], t["fromChars/" i])
      }
    }' | tee -a "$results"

passed=$(grep -c '^PASS' "$results" || true)
failed=$(grep -c '^FAIL' "$results" || true)
echo
echo "Goals: $passed met, $failed missed"
bench/write-tables.sh "Measured by \`bench/run-all.sh\` on $started." "$work/native.tsv" "$work/page.tsv"
echo "Written: the tables of docs/performance.md and the rows that other documents quote from them"
[ "$failed" -eq 0 ]
