#!/bin/sh
# logrotate.sh [BUILD] [SECONDS]: the run log under rotation. WRITERS sample
# boards share one run log (QVN_LOG) and run QvnMail toss in a loop while
# logrotate -f rotates that log as fast as it can, for SECONDS (default 10)
# with each of three rotation files: the package's (packaging/logrotate.in),
# the same without delaycompress, and copytruncate in place of a rename.
# Prints per file the runs, the rotations, the lines the runs wrote, the lines
# found in the log and its rotated copies (compressed or not), the lines lost
# and the lines found broken.
set -eu
build=${1:-build}
seconds=${2:-10}
writers=${WRITERS:-4}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$build/bin" && pwd)
command -v logrotate >/dev/null 2>&1 || { echo "logrotate is not installed"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qvn-logrotate.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The package's file, for a log in the scratch folder, keeping 1000 copies
# (and the rotations stop at 990): dropping the oldest copy by count is what
# `rotate` is for, not a loss.
package_conf() {
  sed -e "s|^/srv/bbs/QVNMAIL.LOG|$1|" -e 's/^\([[:space:]]*\)rotate .*/\1rotate 1000/' \
    "$here/packaging/logrotate.in"
}

measure() {  # measure NAME: writes $work/$1/conf beforehand
  dir=$work/$1
  log=$dir/QVNMAIL.LOG
  i=1
  while [ "$i" -le "$writers" ]; do
    "$bin/MakeSampleBoard" create "$dir/board$i" >/dev/null
    (cd "$dir/board$i" && "$bin/QvnMail" toss >/dev/null 2>&1) || true  # the sample's mail in
    i=$((i + 1))
  done
  # Lines one idle toss writes.
  (cd "$dir/board1" && QVN_LOG=$dir/probe.log "$bin/QvnMail" toss >/dev/null 2>&1) || true
  per_run=$(wc -l <"$dir/probe.log")
  rm -f "$dir/probe.log"

  stop=$dir/stop
  i=1
  while [ "$i" -le "$writers" ]; do
    (
      cd "$dir/board$i"
      runs=0
      while [ ! -e "$stop" ]; do
        QVN_LOG=$log "$bin/QvnMail" toss >/dev/null 2>&1 || true
        runs=$((runs + 1))
      done
      echo "$runs" >"$dir/runs$i"
    ) &
    i=$((i + 1))
  done
  (
    rotations=0
    while [ ! -e "$stop" ] && [ "$rotations" -lt 990 ]; do
      logrotate -f -s "$dir/state" "$dir/conf" 2>>"$dir/logrotate.err" && rotations=$((rotations + 1))
    done
    echo "$rotations" >"$dir/rotations"
  ) &
  sleep "$seconds"
  touch "$stop"
  wait

  runs=$(cat "$dir"/runs* | awk '{s += $1} END {print s}')
  written=$((runs * per_run))
  for f in "$dir"/QVNMAIL.LOG*; do
    [ -e "$f" ] || continue
    case "$f" in *.gz) gzip -dc "$f" ;; *) cat "$f" ;; esac
  done >"$dir/all"
  found=$(wc -l <"$dir/all")
  broken=$(grep -cv '^[0-9T:-]* \[[0-9]*\] QvnMail: ' "$dir/all" || true)
  printf '%-26s %6d %9d %9d %9d %6d %6d\n' "$1" "$runs" "$(cat "$dir/rotations")" "$written" \
    "$found" "$((written - found))" "$broken"
  if [ -s "$dir/logrotate.err" ]; then
    echo "  logrotate said: $(sort -u "$dir/logrotate.err" | head -3)"
  fi
}

printf '%-26s %6s %9s %9s %9s %6s %6s\n' "rotation file" runs rotations written found lost broken
mkdir -p "$work/package" "$work/no-delaycompress" "$work/copytruncate"
package_conf "$work/package/QVNMAIL.LOG" >"$work/package/conf"
measure package
package_conf "$work/no-delaycompress/QVNMAIL.LOG" | grep -v '^[[:space:]]*delaycompress$' >"$work/no-delaycompress/conf"
measure no-delaycompress
package_conf "$work/copytruncate/QVNMAIL.LOG" | sed 's/^\([[:space:]]*\)nocreate$/\1copytruncate/' \
  >"$work/copytruncate/conf"
measure copytruncate
