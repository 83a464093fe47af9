// The state files of QvnMail's modes, checked once before a mode writes
// anything (see common/boardfiles.h).
#pragma once

#include "platform/result.h"

namespace qvn::qvnmail {

// FIDOCONFS.DAT, FIDODATE.DAT, SCANMARK.DAT, SCANDATE.DAT, Status and ErrLog in the
// board's home, and HIGHMARK.DAT and the marker 1.MSG of every message
// directory the table names: an error with exit code 3 for the first that
// is a symbolic link or no ordinary file.
dos::Result<void> RefuseUnsafeModeFiles();

}  // namespace qvn::qvnmail
