#include "common/runlog.h"

#include <cstdio>
#include <cstdlib>

#include "platform/access.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/wholefile.h"

namespace qvn {

std::string RunLogPath() {
  const char* named = std::getenv("QVN_LOG");
  if (named != nullptr && *named != '\0') return named;
  return std::string(kRunLogName);
}

std::string RunLogLine(std::string_view program, std::string_view line) {
  std::string text = dos::IsoTime(dos::Now()) + " [" + std::to_string(dos::ProcessId()) + "] ";
  text += program;
  text += ": ";
  // One event is one line, and a text from a board file (a base name, a
  // path) shows its control bytes as \xNN instead of sending them to the
  // terminal of whoever reads the log.
  text += dos::LogSafe(line);
  return text;
}

void AppendRunLog(std::string_view program, std::string_view line) {
  static bool reported = false;
  std::string path = RunLogPath();
  auto written = dos::AppendToFile(path, RunLogLine(program, line) + "\n");
  if (!written.ok() && !reported) {
    reported = true;
    // Why, and what to do, as for every file: a log a root run made is one
    // the board's user cannot write.
    std::string why = dos::AccessProblem(path, true);
    if (why.empty()) why = written.error().reason;
    dos::ConsoleErrorLine(std::string(program) + ": the run log cannot be written: " + why +
                          "; the run goes on without it");
  }
}

}  // namespace qvn
