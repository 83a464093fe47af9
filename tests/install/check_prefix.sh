#!/bin/sh
# check_prefix.sh CMAKE SOURCE PACKAGE: configures the source in a scratch
# folder (nothing is built) for the package (/usr), then for
# `make install PREFIX=/usr/local`, as build-release/ is by turns, and checks
# that the units and the logrotate file follow the prefix: the service runs
# /usr/local/bin/QvnMail, and nothing goes to /lib or /etc.
set -eu
cmake=$1 source_dir=$2 package=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/qvn-prefix.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for prefix in /usr /usr/local; do
  "$cmake" -S "$source_dir" -B "$out" -DCMAKE_INSTALL_PREFIX=$prefix -DQVN_BUILD_TESTS=OFF \
    -DQVN_TEST_HOOKS=OFF >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; fail "configure for $prefix failed"; }
done
service=$out/packaging/qvnmail@.service
for step in toss scan; do
  grep -qx "ExecStart=/usr/local/bin/QvnMail $step" "$service" ||
    fail "qvnmail@.service: $(grep ExecStart "$service" | tr '\n' ' ')"
done
script=$out/packaging/cmake_install.cmake
grep -q '/usr/local/lib/systemd/system' "$script" || fail "the units do not go to /usr/local/lib/systemd/system"
grep -q "/usr/local/etc/logrotate.d" "$script" || fail "the logrotate file does not go to /usr/local/etc"
grep -q '"/lib/\|"/etc/' "$script" && fail "something goes to /lib or /etc: $(grep '"/lib/\|"/etc/' "$script")"
echo "PREFIX=/usr/local: the units run /usr/local/bin/QvnMail from /usr/local/lib/systemd/system"
