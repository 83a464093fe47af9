#!/bin/sh
# Runs every benchmark built into BUILD/bin (default: build) and prints its figures.
set -eu
build=${1:-build}
for program in "$build"/bin/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program"
done
# The run log under rotation: lines written against lines found.
echo "== logrotate"
sh "$(dirname "$0")/logrotate.sh" "$build"
