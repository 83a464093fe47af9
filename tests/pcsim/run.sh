#!/bin/sh
# tests/pcsim/run.sh BUILD [--quick | --all-k]
#   Runs the power-cut simulator (../shared/pcsim beside the checkout, or
#   PCSIM_DIR) on every scenario against the programs in BUILD/bin, prints its
#   table and fails when any scenario has a state in any failure class, or the
#   simulator could not run one. Skips, saying why, where the simulator,
#   Python 3 or strace is not there. Scratch boards and results go under
#   BUILD/pcsim (PCSIM_WORK and PCSIM_OUT name other folders).
set -u
build=$(cd "${1:-build}" && pwd) || exit 2
mode=${2:---quick}
here=$(cd "$(dirname "$0")" && pwd)
sim=${PCSIM_DIR:-$here/../../../shared/pcsim}
for what in "$sim/run_all.sh:the power-cut simulator ($sim)" "python3:python3" "strace:strace"; do
  path=${what%%:*}
  case "$path" in
    */*) [ -f "$path" ] && continue ;;
    *) command -v "$path" >/dev/null 2>&1 && continue ;;
  esac
  echo "pcsim: skipped: ${what#*:} is not there"
  exit 0
done
[ -x "$build/bin/QvnMail" ] || { echo "pcsim: no programs in $build/bin" >&2; exit 2; }
PCSIM_BIN=$build/bin
PCSIM_WORK=${PCSIM_WORK:-$build/pcsim/work}
PCSIM_OUT=${PCSIM_OUT:-$build/pcsim/out}
export PCSIM_BIN PCSIM_WORK PCSIM_OUT
unset PCSIM_PROJECT
# The simulator runs the next run of every crash state itself; a fresh
# scratch folder keeps boards of an older build out of it.
rm -rf "$PCSIM_WORK"
mkdir -p "$PCSIM_WORK" "$PCSIM_OUT"
sh "$sim/run_all.sh" "$mode"
rc=$?
case $rc in
  0) echo "pcsim: every scenario passed ($mode; results in $PCSIM_OUT)" ;;
  1) echo "pcsim: FAILED: a scenario has states in a failure class (see $PCSIM_OUT)" >&2 ;;
  *) echo "pcsim: FAILED: the simulator could not run a scenario (see $PCSIM_OUT)" >&2 ;;
esac
exit $rc
