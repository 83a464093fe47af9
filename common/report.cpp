/*
 * Writes failures and notes to the console, the run log and, as the style allows, stderr. Failures
 * also raise outcome_, which Finish turns into the run's result, so Finish must come after the
 * last report.
 */
#include "common/report.h"

#include "common/runlog.h"
#include "platform/console.h"

namespace qvn {

void RunReport::ErrorLine(std::string_view what) const {
  // A console line still open is ended first, so that the two keep their
  // order on a terminal.
  dos::ConsoleStartLine();
  dos::ConsoleErrorLine(program_ + ": " + std::string(what));
}

void RunReport::Failure(std::string_view what) {
  dos::ConsoleStartLine();
  Failure(what, what);
}

void RunReport::Failure(std::string_view what, std::string_view shown) {
  // No new line is started here, so `shown` can end the line that names the item.
  dos::ConsoleWriteLine(shown);
  ErrorLine(what);
  Log(std::string(style_.failure_log) + std::string(what));
  Raise(dos::kExitIncomplete);
}

void RunReport::Note(std::string_view what) {
  dos::ConsoleStartLine();
  dos::ConsoleWriteLine(what);
  if (style_.notes_on_stderr) ErrorLine(what);
  Log(std::string(style_.note_log) + std::string(what));
}

void RunReport::Log(std::string_view line) const { AppendRunLog(program_, line); }

dos::Result<void> RunReport::Finish(dos::Result<void> result) const {
  // An error keeps its own exit code, even one below outcome_.
  if (result.ok() && outcome_ != dos::kExitDone) return dos::Error::Stop(outcome_, "");
  return result;
}

}  // namespace qvn
