// The exit codes every program that works on board files ends with, so that a
// script (cron, a mailer's hook) can tell what happened.
#pragma once

namespace dos {

// Everything the run was asked to do was done.
inline constexpr int kExitDone = 0;
// The run ended, but something is left for the next run or was not done; each
// such thing is named on stderr.
inline constexpr int kExitIncomplete = 1;
// The command line is wrong.
inline constexpr int kExitUsage = 2;
// A board file the run needs is missing or unreadable (DOS error 3, path not
// found, as the board ends with it).
inline constexpr int kExitMissingFile = 3;
// Other version code, or no more file handles.
inline constexpr int kExitOtherVersion = 4;
// CONFIG.BBS cannot be opened.
inline constexpr int kExitNoConfig = 5;
// No memory at start.
inline constexpr int kExitNoMemory = 203;
// Another run holds the board's lock (after waiting): EX_TEMPFAIL.
inline constexpr int kExitLocked = 75;

}  // namespace dos
