// The drive table: a board copied from DOS names its directories with drive
// letters ("C:\QVN\MSGS\"). Each drive letter is mapped to a host directory,
// read from "DRIVES.CFG" in the board's home (lines "C=/srv/dos/c"; blank
// lines are ignored, and a comment is a line that starts with '#' or a '#'
// after a blank at the end of a line: "C=/srv/dos/c  # the old C: drive")
// and from the environment variable QVN_DRIVES ("C=/srv/dos/c;D=/mnt/d"),
// which wins where both name a drive. The table is strict, because a typing
// slip in it would send the programs to the wrong files: a drive named twice
// in one source, or mapped to something that is not an existing directory,
// is an error. The file layer maps a drive path through the table before it
// resolves the rest of the path in any letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace dos {

inline constexpr std::string_view kDriveTableName = "DRIVES.CFG";

// Reads the drive table afresh from DRIVES.CFG in the current directory and
// from QVN_DRIVES, replacing the table in use. A missing DRIVES.CFG is an
// empty one. A line that is not "<letter>=<directory>", a drive named twice
// and a directory that is not there are errors naming the file and line
// ("DRIVES.CFG line 3: ...", "QVN_DRIVES entry 2: ..."; exit code 3), and the
// table is left empty.
Result<void> LoadDriveTable();

// Parses one table text (the lines of DRIVES.CFG, or the entries of
// QVN_DRIVES with ';' between them) into the table in use, over what is
// there. `origin` names the source in error reasons.
Result<void> AddDriveEntries(std::string_view text, char separator, std::string_view origin);

// Empties the table (tests).
void ClearDriveTable();

// The drive letter a path starts with ('C' for "c:\qvn"), or nothing.
std::optional<char> DriveLetterOf(std::string_view dos_path);

// The host directory of a drive, or nothing when it is not mapped.
std::optional<std::string> DriveRoot(char letter);

// `dos_path` with its drive replaced by the drive's host directory; a path
// without a drive is given back as it is; a path on a drive that is not
// mapped is given back as it is too (it then names nothing here).
std::string MapDrive(std::string_view dos_path);

// Checks that a configured path can be used here: no drive, or a mapped one.
// The error names the path, the drive and the two ways to map it, with exit
// code 3.
Result<void> CheckDrive(std::string_view dos_path);

}  // namespace dos
