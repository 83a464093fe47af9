#!/bin/sh
# The demo: a sample board as copied from DOS, QvnMail's four modes and QvnMsg on it.
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
board="$build/demo-board"
rm -rf "$board"
mkdir -p "$board"
board=$(cd "$board" && pwd)

step() { printf '\n== %s\n' "$*"; }

"$bin/MakeSampleBoard" create "$board"
step "The sample board in $board"
"$bin/MakeSampleBoard" show "$board"

cd "$board"
step "QvnMail (no mode: the usage screen)"
"$bin/QvnMail"

step "QvnMail toss: incoming echo-mail into the boards"
"$bin/QvnMail" toss
"$bin/MakeSampleBoard" show "$board"

step "QvnMsg post: a local message written from the shell, as a caller writes one"
printf 'Hello all,\nthis message was posted from the shell.\n' |
  "$bin/QvnMsg" post GENERAL --from "The Sysop" --to All --subject "Posted with QvnMsg"
"$bin/QvnMsg" list GENERAL
sleep 3

step "QvnMail scan: local messages out to FidoNet"
"$bin/QvnMail" scan
"$bin/MakeSampleBoard" show "$board"
msg=$(ls FIDO/GENERAL | grep -iE '^[0-9]+\.msg$' | sort -n | tail -n 1)
echo "  the exported FIDO/GENERAL/$msg, text after its 190-byte header (one line per CR, ^A = 0x01):"
tail -c +191 "FIDO/GENERAL/$msg" | tr -d '\000' | tr '\r' '\n' | cat -v | sed 's/^/    | /'
echo

step "QvnMail reset: each directory's mark moves up to its highest message"
"$bin/QvnMail" reset
"$bin/MakeSampleBoard" show "$board" | grep FIDO/

step "QvnMail purge: the message directories are emptied, numbering restarts"
"$bin/QvnMail" purge
"$bin/MakeSampleBoard" show "$board" | grep FIDO/

step "BaseCheck: the message base is checked"
"$bin/BaseCheck" || true

step "A killed run leaves a block in use that no message reaches; BaseCheck finds it"
# Block 10000 is free on the sample board: mark it as the end of a chain.
printf '\377\377' | dd of=MSGS/BLOCKMAP bs=1 seek=20000 conv=notrunc 2>/dev/null
"$bin/BaseCheck" || echo "  (exit code $?: a finding)"

step "BaseCheck --repair: a backup first, then the block is freed"
"$bin/BaseCheck" --repair
"$bin/BaseCheck"
