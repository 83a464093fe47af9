// Why a file that is there cannot be used: the read-only bit, its owner and
// permission bits. A board copied from DOS keeps its attributes, and a sysop
// told "not found" about a file that is plainly there looks in the wrong place.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// For a file that exists (any letter case): the reason it cannot be opened
// for reading (`for_writing` false) or for reading and writing, in words
// ("CONFIG.BBS is read-only (its write bit is not set); ..."). Empty when the
// file is not there or can be opened as asked.
std::string AccessProblem(std::string_view dos_path, bool for_writing);

// For a directory (a plain prefix, "" for the current one): the reason no
// file can be created in it, in words ("FIDO\GEN\ cannot be written into
// (its write bit is not set; ...)"). As for files, a directory without its
// owner's write bit counts as read-only for everybody, root included. Empty
// when files can be created there (or the directory is not there: creating
// then says why).
std::string DirectoryWriteProblem(std::string_view dos_dir);

}  // namespace dos
