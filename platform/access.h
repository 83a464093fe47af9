// Why a file cannot be used, in words a sysop can act on: the path as the
// board configures it and the Linux path it resolved to, the host's own
// reason, and the command that mends it, ready to paste into a shell. A board
// copied from DOS keeps its attributes, and a sysop told "not found" about a
// file that is plainly there looks in the wrong place.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// The Linux path a configured path resolves to (any letter case, the drive
// table applied), made absolute, so that it can be used from anywhere.
std::string HostPathOf(std::string_view dos_path);

// "C:\QVN\MSGS\TEXT (/srv/dos/c/QVN/MSGS/Text)": the configured path and,
// where it is another text, the Linux path it resolved to.
std::string PathForMessage(std::string_view dos_path);

// A host path quoted for a POSIX shell: '/srv/dos/c/it'\''s'.
std::string ShellQuoted(std::string_view host_path);

// For a file that exists (any letter case): the reason it cannot be opened
// for reading (`for_writing` false) or for reading and writing, with the
// command that helps ("CONFIG.BBS (/srv/bbs/CONFIG.BBS) is read-only (owner
// uid 0, mode 0444); it is opened for reading and writing: chmod u+w
// '/srv/bbs/CONFIG.BBS'"). Empty when the file is not there or can be opened
// as asked.
std::string AccessProblem(std::string_view dos_path, bool for_writing);

// For a directory (a plain prefix, "" for the current one): the reason no
// file can be created in it, in words ("FIDO\GEN\ cannot be written into
// (its write bit is not set; ...)"). As for files, a directory without its
// owner's write bit counts as read-only for everybody, root included. Empty
// when files can be created there (or the directory is not there: creating
// then says why).
std::string DirectoryWriteProblem(std::string_view dos_dir);

// For a file that is not there: which part of its Linux path is missing
// ("C:\MSGS\TEXT (/srv/dos/c/MSGS/TEXT) is not there: the directory
// /srv/dos/c/MSGS does not exist"). Empty when it is there.
std::string MissingProblem(std::string_view dos_path);

// AccessProblem, or MissingProblem for a file that is not there: empty only
// when the file can be opened as asked.
std::string FileProblem(std::string_view dos_path, bool for_writing);

}  // namespace dos
