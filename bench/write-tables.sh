#!/bin/sh
# Writes the measured tables of docs/performance.md from the figures the
# benchmarks recorded (bench/report.hpp: name, measured, reference, goal,
# PASS or FAIL, tab-separated), then the rows that other documents quote
# from them. Run by bench/run-all.sh; by hand:
#   bench/write-tables.sh "HEADING" native.tsv page.tsv
# HEADING is the line above the tables: where and when they were measured.
#
# In docs/performance.md each table stands between
#   <!-- bench/run-all.sh writes this table: NAME -->  and  <!-- end of the table -->
# (NAME.tsv its figures). A document that quotes rows keeps them between
#   <!-- rows of docs/performance.md, kept by bench/run-all.sh -->  and  <!-- end of the rows -->
# where each row's first cell names the figure and the rest is written anew.
set -eu
cd "$(dirname "$0")/.."
heading=$1
shift
performance=docs/performance.md
quoting="README.md docs/web-page.md docs/EQUALISER.md docs/parts.md"

# A Markdown table of one set of figures; a | in a field is escaped. A line
# "#<tab>NAME" starts the figures of the benchmark NAME.
table() {
  echo "| What | Measured | Beside it | Goal | Met |"
  echo "|---|---|---|---|---|"
  awk -F '\t' '{
    if ($1 == "#") { print "| **`" $2 "`** |  |  |  |  |"; next }
    line = "|"
    for (i = 1; i <= 5; i++) { field = $i; gsub(/\|/, "\\|", field); line = line " " field " |" }
    print line
  }' "$1"
}

new=$(mktemp)
trap 'rm -f "$new" "$new.rows" "$new.table"' EXIT
cp "$performance" "$new"
for figures in "$@"; do
  name=$(basename "$figures" .tsv)
  { echo "$heading"; echo; table "$figures"; } >"$new.table"
  awk -v name="$name" -v table="$new.table" '
    $0 == "<!-- bench/run-all.sh writes this table: " name " -->" {
      print; while ((getline line < table) > 0) print line; skipping = 1; found = 1; next
    }
    skipping && $0 == "<!-- end of the table -->" { skipping = 0 }
    !skipping { print }
    END { if (!found) { print "no table named " name " in docs/performance.md" > "/dev/stderr"; exit 1 } }
  ' "$new" >"$new.rows"
  mv "$new.rows" "$new"
done
mv "$new" "$performance"

# The quoted rows, each from the table row of the same first cell.
for document in $quoting; do
  awk -v performance="$performance" '
    # The first cell of a row: up to the first | that is not escaped.
    function nameOf(row) { sub(/^\| /, "", row); sub(/ \|.*$/, "", row); return row }
    BEGIN {
      while ((getline line < performance) > 0) {
        if (line ~ /^<!-- bench\/run-all.sh writes this table: /) inside = 1
        else if (line == "<!-- end of the table -->") inside = 0
        else if (inside && line ~ /^\| / && line !~ /^\| What \|/) rows[nameOf(line)] = line
      }
    }
    $0 == "<!-- rows of docs/performance.md, kept by bench/run-all.sh -->" { quoting = 1; print; next }
    $0 == "<!-- end of the rows -->" { quoting = 0 }
    quoting && /^\| / && !/^\| What \|/ {
      name = nameOf($0)
      if (name in rows) { print rows[name]; next }
      print FILENAME ": no figure named \"" name "\" in docs/performance.md" > "/dev/stderr"
    }
    { print }
  ' "$document" >"$new"
  cat "$new" >"$document"
done
