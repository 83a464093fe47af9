#!/bin/sh
# Runs every fuzz target of a build for a given time, several at a time, then
# prints per target its executions, coverage and any crash with the file that
# reproduces it. Exits non-zero when a target crashed.
#
#   fuzz/run.sh <build folder> <seconds per target> <targets at a time>
#
# Each target starts from its seeds in fuzz/seeds/<target>, the shared corpus
# of real files where a clone has one beside it, and what earlier runs in the
# same build found (<build>/fuzz-runs/<target>/corpus).
set -u
# Absolute paths: the targets work in a scratch directory of their own.
build=$(cd "$1" && pwd)
seconds=${2:-60}
jobs=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
shared="$here/../../shared/corpus"
runs="$build/fuzz-runs"
# The drive table target reads DRIVES.CFG alone.
unset QVN_DRIVES
mkdir -p "$runs"

# Real files from the shared corpus for the targets that read them.
shared_dirs() {
  case $1 in
    storedmsg) echo "$shared/msg" ;;
    screencode) echo "$shared/ansi" ;;
    promptcomp) echo "$shared/text" ;;
  esac
}

run_target() {
  t=$1
  dir="$runs/$t"
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir/log"
  cat "$here/dict/common.dict" > "$dir/dict"
  [ -f "$here/dict/$t.dict" ] && cat "$here/dict/$t.dict" >> "$dir/dict"
  inputs="$dir/corpus"
  [ -d "$here/seeds/$t" ] && inputs="$inputs $here/seeds/$t"
  for d in $(shared_dirs "$t"); do [ -d "$d" ] && inputs="$inputs $d"; done
  # The scratch boards, on tmpfs where there is one; removed afterwards even
  # when a crash left one behind.
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm/qvnfuzz-$t-$$; else scratch=$dir/scratch; fi
  mkdir -p "$scratch"
  # stdout closed: the programs' console lines would drown the report.
  # shellcheck disable=SC2086
  QVN_FUZZ_SCRATCH=$scratch "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=20000 -close_fd_mask=1 -print_final_stats=1 -dict="$dir/dict" \
    -artifact_prefix="$dir/" $inputs >"$dir/log" 2>&1
  echo $? >"$dir/rc"
  rm -rf "$scratch"
}

targets=$(cd "$build/fuzz" && for f in *_fuzz; do [ -x "$f" ] && echo "${f%_fuzz}"; done)
[ -n "$targets" ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 2; }
count=$(echo "$targets" | wc -l)
echo "fuzzing $count targets for ${seconds}s each, $jobs at a time"

# One background run per target, at most $jobs at once.
# The process ids are kept here: `jobs -p` in a command substitution runs in
# a subshell, which has no jobs under dash.
running=0
pids=
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    oldest=${pids%% *}
    pids=${pids#"$oldest"}
    pids=${pids# }
    wait "$oldest"
    running=$((running - 1))
  fi
  run_target "$t" &
  pids="${pids:+$pids }$!"
  running=$((running + 1))
done
wait

failed=0
printf '%-12s %12s %8s %8s %7s  %s\n' target executions edges features corpus result
for t in $targets; do
  dir="$runs/$t"
  rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  last=$(grep -a ' cov: ' "$dir/log" | tail -n 1)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$last" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
  result=ok
  if [ "$rc" != 0 ]; then
    failed=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$dir/log" | tail -n 1)
    result="CRASH (exit $rc): ${artifact:-see $dir/log}"
  fi
  printf '%-12s %12s %8s %8s %7s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
    "$result"
done
if [ "$failed" != 0 ]; then
  echo
  for t in $targets; do
    dir="$runs/$t"
    [ "$(cat "$dir/rc" 2>/dev/null || echo 1)" = 0 ] && continue
    echo "== $t: $dir/log"
    grep -a -E -A12 'does not hold|ERROR: |deadly signal|Test unit written' "$dir/log" | head -n 40
    echo "reproduce: $build/fuzz/${t}_fuzz <crash file>"
  done
fi
exit "$failed"
