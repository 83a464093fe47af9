#!/bin/sh
# check_package.sh BUILD PACKAGE PROGRAM...: builds the .deb with CPack into a
# scratch folder and checks its name, its dependencies on the C and ncurses
# runtimes and its files (the programs in /usr/bin, their pages, the README).
set -eu
build=$1 package=$2
shift 2
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed"; exit 77; }
out=$(mktemp -d "${TMPDIR:-/tmp}/qvn-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libtinfo6; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for p in "$@"; do
  echo "$files" | grep -qx "./usr/bin/$p" || fail "no /usr/bin/$p in the package"
  echo "$files" | grep -qx "./usr/share/man/man1/$p.1" || fail "no page $p.1 in the package"
done
echo "$files" | grep -qx "./usr/share/doc/$package/README.md" || fail "no README in the package"
echo "$(basename "$deb"): Depends: $depends"
