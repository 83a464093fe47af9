#!/bin/sh
# check_package.sh CMAKE BUILD SOURCE PACKAGE VERSION SAMPLEBOARD PROGRAM...:
# builds the .deb from the release build with CPack into a scratch folder and
# checks it as a sysop gets it: its control fields (the one version, a real
# description and maintainer, dependencies on the C and ncurses runtimes
# alone, the logrotate file a conffile), exactly the installed files, no tag
# from lintian --pedantic (where lintian is installed); then, unpacked into a scratch root, every program
# answers --version and --help, toss and scan work on a sample board, and
# no program reads the test switches.
set -eu
cmake=$1 build=$2 source_dir=$3 package=$4 version=$5 sample=$6
shift 6
. "$source_dir/tests/install/expected_files.sh"
need_release_build "$build"
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed"; exit 77; }
out=$(mktemp -d "${TMPDIR:-/tmp}/qvn-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "package name: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version: $(field Version)"
[ "$(basename "$deb")" = "${package}_${version}_$(field Architecture).deb" ] ||
  fail "file name: $(basename "$deb")"
case "$(field Maintainer)" in *@localhost* | "") fail "maintainer: $(field Maintainer)" ;; esac
[ "$(field Description | wc -l)" -gt 3 ] || fail "no extended description: $(field Description)"
depends=$(field Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | LC_ALL=C sort | tr '\n' ' ')
[ "$depends" = "libc6 libncursesw6 libtinfo6 " ] || fail "Depends: $(field Depends)"
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles >"$out/conffiles" ||
  fail "the package has no conffiles"
[ "$(cat "$out/conffiles")" = "/etc/logrotate.d/$package" ] ||
  fail "conffiles: $(cat "$out/conffiles")"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort >"$out/found"
expected_files "$source_dir" "$package" "$@" >"$out/expected"
diff -u "$out/expected" "$out/found" >&2 || fail "the package's files differ from the expected ones"
echo "$(basename "$deb"): Depends: $(field Depends)"

if command -v lintian >/dev/null 2>&1; then
  # Tags only on stdout; stderr says that root runs it.
  tags=$(lintian --pedantic --display-info --display-experimental "$deb" 2>/dev/null) ||
    [ -n "$tags" ] || fail "lintian failed"
  [ -z "$tags" ] || fail "lintian --pedantic: $tags"
  echo "lintian --pedantic: no tag"
else
  echo "lintian is not installed: the package is not linted"
fi

root=$out/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
for p in "$@"; do
  answer=$(cd "$out" && "$bin/$p" --version) || fail "$p --version failed"
  case "$answer" in "$p $version ("*")") ;; *) fail "$p --version says: $answer" ;; esac
  usage=$(cd "$out" && "$bin/$p" --help) || fail "$p --help failed"
  [ -n "$usage" ] || fail "$p --help says nothing"
  if command -v strings >/dev/null 2>&1 && strings "$bin/$p" | grep -q QVN_TEST_; then
    fail "$p holds a test switch: $(strings "$bin/$p" | grep QVN_TEST_ | head -1)"
  fi
done
echo "every program answers --version ($version) and --help"

# A sample board, tossed and scanned by the unpacked programs with the test
# switches set: a test build would kill itself at its first append and at its
# first export, or name its exports from the start.
board=$out/board
"$bin/$sample" create "$board" >/dev/null || fail "$sample create failed"
export QVN_TEST_KILL_AT=append:1 QVN_TEST_NAMED_TEMPORARIES=2
code=0
(cd "$board" && "$bin/QvnMail" toss) >"$out/toss.out" 2>&1 || code=$?
[ "$code" -eq 0 ] || { cat "$out/toss.out" >&2; fail "QvnMail toss ended with $code"; }
imported=$("$bin/$sample" show "$board" | grep -c '(from FidoNet)') || true
[ "$imported" -eq 3 ] || fail "toss imported $imported messages, not the sample's 3"
# The sample board is never written over a board, nor made half where a
# file cannot be written.
cp "$board/CONFIG.BBS" "$out/CONFIG.BBS.before"
code=0
"$bin/$sample" create "$board" 2>"$out/again.err" || code=$?
[ "$code" -eq 1 ] && grep -q 'not empty' "$out/again.err" ||
  fail "$sample create over a board: exit $code, $(cat "$out/again.err")"
cmp -s "$board/CONFIG.BBS" "$out/CONFIG.BBS.before" || fail "$sample create changed a board"
: >"$out/a-file"
code=0
"$bin/$sample" create "$out/a-file/board" 2>"$out/nowhere.err" || code=$?
[ "$code" -eq 1 ] && grep -q 'cannot be written' "$out/nowhere.err" ||
  fail "$sample create where nothing can be written: exit $code, $(cat "$out/nowhere.err")"
"$bin/$sample" post "$board" >/dev/null || fail "$sample post failed"
sleep 3  # the post is stamped 2 seconds ahead, after the toss
before=$(ls "$board/FIDO/GENERAL" | wc -l)
export QVN_TEST_KILL_AT=scan:1
code=0
(cd "$board" && "$bin/QvnMail" scan) >"$out/scan.out" 2>&1 || code=$?
[ "$code" -eq 0 ] || { cat "$out/scan.out" >&2; fail "QvnMail scan ended with $code"; }
after=$(ls "$board/FIDO/GENERAL" | wc -l)
[ "$after" -eq $((before + 1)) ] || fail "scan wrote $((after - before)) message files, not 1"
grep -q 'end: exit code 0' "$board/QVNMAIL.LOG" || fail "the run log has no clean end: $(cat "$board/QVNMAIL.LOG")"
echo "the unpacked QvnMail tosses and scans the sample board, ignoring the test switches"
