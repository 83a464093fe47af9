#!/bin/sh
# Runs every benchmark of the build and prints their figures.
set -eu
build=${1:-build}
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
