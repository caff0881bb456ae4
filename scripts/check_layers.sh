#!/usr/bin/env bash
# Checks that the folders of a source tree include each other without a cycle, so that each
# folder builds on the ones below it only. Every `#include "<prefix>/<folder>/..."` in a library
# file (tests, benchmarks and fuzz targets left out) is an edge from the file's folder to the
# included one; files at the top of the tree belong to the folder ".". Prints the folders in
# layer order, lowest first, or the folders of a cycle and fails.
# Usage: check_layers.sh <source folder> <include prefix>, e.g. check_layers.sh diag-core diag-core
set -euo pipefail
root=${1:?usage: check_layers.sh <source folder> <include prefix>}
prefix=${2:?usage: check_layers.sh <source folder> <include prefix>}

edges=$(cd "$root" &&
  find . \( -name tests -o -name benchmarks -o -name fuzz \) -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 -r awk -v prefix="$prefix/" '
    function folder(path) {
      sub(/^\.\//, "", path)
      if (path !~ /\//) return "."
      sub(/\/[^\/]*$/, "", path)
      return path
    }
    index($0, "#include \"" prefix) == 1 {
      target = substr($0, 11 + length(prefix))
      sub(/".*$/, "", target)
      from = folder(FILENAME)
      to = folder(target)
      if (from != to) print to, from
    }' | sort -u)

# tsort wants "lower higher" pairs and reports a loop on its error output.
messages=$(mktemp)
trap 'rm -f "$messages"' EXIT
if ! order=$(tsort <<<"$edges" 2>"$messages"); then
  echo "include cycle among the folders of $root:" >&2
  grep -v 'input contains a loop:$' "$messages" | sed 's/^tsort: /  /' >&2
  exit 1
fi
echo "$order"
