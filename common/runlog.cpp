#include "common/runlog.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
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
  // One event is one line: a line end inside the text would let the log be
  // read as two events.
  for (char c : line) text.push_back(c == '\n' || c == '\r' ? ' ' : c);
  return text;
}

void AppendRunLog(std::string_view program, std::string_view line) {
  static bool reported = false;
  std::string path = RunLogPath();
  auto written = dos::AppendToFile(path, RunLogLine(program, line) + "\n");
  if (!written.ok() && !reported) {
    reported = true;
    std::fprintf(stderr, "%.*s: the run log %s cannot be written (%s)\n",
                 static_cast<int>(program.size()), program.data(), path.c_str(),
                 written.error().reason.c_str());
  }
}

}  // namespace qvn
