// The run log: what QvnMail, the converters and BaseCheck did, one plain-text
// line per event, appended to "QVNMAIL.LOG" in the board's home (QVN_LOG
// names another file). Each line is
//   2026-12-21T01:37:47+01:00 [12345] QvnMail: toss: GENERAL: imported 12 (2-13)
// and is written whole in one append, so the log is safe to rotate.
#pragma once

#include <string>
#include <string_view>

namespace qvn {

inline constexpr std::string_view kRunLogName = "QVNMAIL.LOG";

// The log file in use: QVN_LOG when set and not empty, else "QVNMAIL.LOG".
std::string RunLogPath();

// Appends one line. A log that cannot be written is said once per process on
// stderr; the run goes on (the log records the run, it is not part of it).
void AppendRunLog(std::string_view program, std::string_view line);

// The text of one log line without its end, for tests: the time stamp, the
// process id and the program.
std::string RunLogLine(std::string_view program, std::string_view line);

}  // namespace qvn
