# expected_files SOURCE PACKAGE PROGRAM...: every file the installation holds,
# one path a line from the root (./usr/bin/QvnMail), sorted. Sourced by the
# installation and package tests.
expected_files() {
  source_dir=$1 package=$2
  shift 2
  doc=./usr/share/doc/$package
  {
    for p in "$@"; do echo "./usr/bin/$p"; echo "./usr/share/man/man1/$p.1.gz"; done
    echo "$doc/README.md"
    echo "$doc/copyright"
    echo "$doc/changelog.gz"
    (cd "$source_dir/packaging/examples" && find . -type f) | sed "s|^\\.|$doc/examples|"
    echo "./etc/logrotate.d/$package"
    echo "./lib/systemd/system/qvnmail@.service"
    echo "./lib/systemd/system/qvnmail@.timer"
  } | LC_ALL=C sort
}

# need_release_build BUILD: ends the test as skipped (77) without one.
need_release_build() {
  if [ -z "$1" ] || [ ! -f "$1/CPackConfig.cmake" ]; then
    echo "no release build: configure with -DQVN_RELEASE_BUILD=DIR after \`make release\` (make test does both)"
    exit 77
  fi
}
