#!/bin/sh
# Lays out the C++ sources as .clang-format says: `scripts/format.sh` rewrites
# them in place; `scripts/format.sh --check` changes nothing, lists the files
# that it would change and exits 1 when there is any.
# .clang-format was tuned on Debian's clang-format 14; other versions lay out
# some lines otherwise. CLANG_FORMAT names another binary.
set -eu
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null 2>&1 || { echo "format.sh: $format not found (Debian package clang-format)" >&2; exit 2; }

# Every source of the project: not the fuzz corpus, the build trees or the
# page's npm packages.
sources() {
  find . \( -path ./.git -o -path './build*' -o -path ./fuzz/corpus -o -path ./web/node_modules \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.hpp' \) -print | sort
}

case "${1:-}" in
  "")
    sources | while IFS= read -r file; do "$format" -i "$file"; done
    ;;
  --check)
    differ=$(sources | while IFS= read -r file; do "$format" "$file" | cmp -s - "$file" || echo "$file"; done)
    [ -z "$differ" ] && exit 0
    echo "$differ"
    exit 1
    ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
