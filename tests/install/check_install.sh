#!/bin/sh
# check_install.sh CMAKE BUILD PACKAGE PROGRAM...: installs the build into a
# scratch prefix and checks what lands there: the programs in bin/ (each
# answering --version), one manual page per program in share/man/man1/ that
# man shows without a warning, the README in share/doc/PACKAGE/, and nothing
# else.
set -eu
cmake=$1 build=$2 package=$3
shift 3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qvn-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected_bin=$(for p in "$@"; do echo "$p"; done | sort)
expected_man=$(for p in "$@"; do echo "$p.1"; done | sort)
[ "$(ls "$prefix/bin" | sort)" = "$expected_bin" ] ||
  fail "bin/ holds: $(ls "$prefix/bin" | tr '\n' ' ') (expected: $*)"
[ "$(ls "$prefix/share/man/man1" | sort)" = "$expected_man" ] ||
  fail "share/man/man1/ holds: $(ls "$prefix/share/man/man1" | tr '\n' ' ')"
[ -f "$prefix/share/doc/$package/README.md" ] || fail "no share/doc/$package/README.md"
found=$(cd "$prefix" && find . -type f | sort)
expected=$( (for p in "$@"; do echo "./bin/$p"; echo "./share/man/man1/$p.1"; done
  echo "./share/doc/$package/README.md") | sort)
[ "$found" = "$expected" ] || fail "installed files: $found"

for p in "$@"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
  version=$(cd "$prefix" && "$prefix/bin/$p" --version) || fail "$p --version failed"
  case "$version" in "$p "[0-9]*) ;; *) fail "$p --version says: $version" ;; esac
done
echo "bin/ and share/man/man1/ hold the $# programs and their pages"

command -v man >/dev/null 2>&1 || { echo "man is not installed: pages not shown"; exit 77; }
for p in "$@"; do
  page="$prefix/share/man/man1/$p.1"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $p.1 failed"
  [ -z "$warnings" ] || fail "man -l $p.1 warns: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | { if command -v col >/dev/null 2>&1; then col -bx; else cat; fi; })
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
    echo "$text" | grep -q "^$section\$" || fail "$p.1 has no $section section"
  done
  echo "$text" | grep -A1 '^NAME$' | grep -q "^ *$p " || fail "$p.1 names another program"
  echo "$text" | grep -q -- '--help' || fail "$p.1 does not mention --help"
  echo "$text" | grep -q -- '--version' || fail "$p.1 does not mention --version"
done
echo "man -l shows every page"
