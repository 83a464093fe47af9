#!/bin/sh
# check_install.sh CMAKE BUILD SOURCE PACKAGE VERSION PROGRAM...: stages the
# release build's installation into a scratch root (DESTDIR) and checks what
# lands there: exactly the expected files; every program answering --version
# with the one version; every manual page shown by man without a warning,
# with that version in its header; the systemd units running the installed
# QvnMail and passing systemd-analyze; the logrotate file read by logrotate.
set -eu
cmake=$1 build=$2 source_dir=$3 package=$4 version=$5
shift 5
. "$source_dir/tests/install/expected_files.sh"
need_release_build "$build"
root=$(mktemp -d "${TMPDIR:-/tmp}/qvn-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root/stage" "$cmake" --install "$build" --strip >/dev/null
stage=$root/stage
(cd "$stage" && find . -type f) | LC_ALL=C sort >"$root/found"
expected_files "$source_dir" "$package" "$@" >"$root/expected"
diff -u "$root/expected" "$root/found" >&2 || fail "the installed files differ from the expected ones"

for p in "$@"; do
  [ -x "$stage/usr/bin/$p" ] || fail "usr/bin/$p is not executable"
  answer=$(cd "$root" && "$stage/usr/bin/$p" --version) || fail "$p --version failed"
  case "$answer" in "$p $version ("*")") ;; *) fail "$p --version says: $answer" ;; esac
done
echo "usr/bin holds the $# programs, each at version $version"

units=$stage/lib/systemd/system
for step in toss scan; do
  grep -qx "ExecStart=/usr/bin/QvnMail $step" "$units/qvnmail@.service" ||
    fail "qvnmail@.service does not run /usr/bin/QvnMail $step"
done
if command -v systemd-analyze >/dev/null 2>&1; then
  # An instance for /srv/bbs, with the programs where they are staged.
  sed "s|/usr/bin/|$stage/usr/bin/|" "$units/qvnmail@.service" >"$root/qvnmail@srv-bbs.service"
  cp "$units/qvnmail@.timer" "$root/qvnmail@srv-bbs.timer"
  said=$(systemd-analyze verify --man=no "$root/qvnmail@srv-bbs.service" \
    "$root/qvnmail@srv-bbs.timer" 2>&1) || fail "systemd-analyze verify: $said"
  [ -z "$said" ] || fail "systemd-analyze verify: $said"
  echo "systemd-analyze verifies qvnmail@.service and qvnmail@.timer"
else
  echo "systemd-analyze is not installed: units not verified"
fi

rotate=$stage/etc/logrotate.d/$package
# The run log is appended a line at a time by open, write, close: a rename
# loses nothing, but a copy-and-truncate would, and a line appended just
# after the rename must reach the old log before it is compressed.
grep -q '^[[:space:]]*copytruncate' "$rotate" && fail "the logrotate file copies and truncates"
for word in delaycompress nocreate; do
  grep -q "^[[:space:]]*$word\$" "$rotate" || fail "the logrotate file lacks $word"
done
if command -v logrotate >/dev/null 2>&1; then
  said=$(logrotate -d -s "$root/logrotate.state" "$rotate" 2>&1) || fail "logrotate -d: $said"
  echo "$said" | grep -qi 'error' && fail "logrotate -d: $said"
  echo "logrotate reads the logrotate file"
fi

command -v man >/dev/null 2>&1 || { echo "man is not installed: pages not shown"; exit 77; }
for p in "$@"; do
  page="$stage/usr/share/man/man1/$p.1.gz"
  gzip -dc "$page" | grep -q "^\\.TH .*\"Quorvane/2 utilities $version\"" ||
    fail "$p.1.gz does not carry version $version: $(gzip -dc "$page" | grep '^\.TH')"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $p.1.gz failed"
  [ -z "$warnings" ] || fail "man -l $p.1.gz warns: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | { if command -v col >/dev/null 2>&1; then col -bx; else cat; fi; })
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
    echo "$text" | grep -q "^$section\$" || fail "$p.1 has no $section section"
  done
  echo "$text" | grep -A1 '^NAME$' | grep -q "^ *$p " || fail "$p.1 names another program"
  echo "$text" | grep -q -- '--help' || fail "$p.1 does not mention --help"
  echo "$text" | grep -q -- '--version' || fail "$p.1 does not mention --version"
done
echo "man -l shows every page"
