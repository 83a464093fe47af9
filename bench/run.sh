#!/bin/sh
# Runs every benchmark built into BUILD/bin (default: build) and prints its figures.
# bench_tossscan runs twice: on tmpfs (/dev/shm) and on the disk, in
# QVN_BENCH_DIR or else BUILD/bench-disk (the disk's figures are the ones the
# flushes cost: the simulator's durable reference writer runs there too).
set -eu
build=${1:-build}
for program in "$build"/bin/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  if [ "$name" = bench_tossscan ]; then
    if [ -d /dev/shm ]; then
      echo "== $name on tmpfs (/dev/shm)"
      QVN_BENCH_DIR=/dev/shm "$program"
    fi
    disk=${QVN_BENCH_DIR:-$build/bench-disk}
    mkdir -p "$disk"
    disk=$(cd "$disk" && pwd)
    echo "== $name on the disk ($disk)"
    QVN_BENCH_DIR=$disk "$program" 2500
    continue
  fi
  echo "== $name"
  "$program"
done
# The run log under rotation: lines written against lines found.
echo "== logrotate"
sh "$(dirname "$0")/logrotate.sh" "$build"
