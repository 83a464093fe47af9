// What a run reports and how it ends. A failure is something the run could
// not do and leaves for the next run; it is said three ways, so that a run
// whose output goes nowhere still shows it: a console line, a line on stderr
// with the program's name in front ("QvnMail: ..."), and a line in the run
// log. A note says something worth knowing the same three ways and changes
// nothing. Every failure raises the run's outcome to 1; a program raises it
// further where it ends otherwise (QvnMail to 3 when FIDOCONFS.DAT is not
// there). The outcome is never lowered.
//
// QvnMail's log says what a line is ("left for the next run: ...",
// "note: ..."); the other programs' log lines stand alone, and their notes
// (a file already converted, one left where it is on purpose) stay off
// stderr. ReportStyle holds that difference.
//
// One report belongs to one run: the program makes it with its name and
// carries it in the run's context to everything that reports.
//
//   RunReport report("QvnMail");
//   report.Failure("GENERAL: the mark cannot be written; GENERAL skipped");
//   return report.Finish(DoTheRest(report));  // ok, but something left: exit 1
#pragma once

#include <string>
#include <string_view>

#include "platform/exitcodes.h"
#include "platform/result.h"

namespace qvn {

struct ReportStyle {
  std::string_view failure_log = "left for the next run: ";  // before a failure in the log
  std::string_view note_log = "note: ";                      // before a note in the log
  bool notes_on_stderr = true;
};

// The style of every program but QvnMail: plain log lines, notes on the
// console and in the log.
inline constexpr ReportStyle kPlainReportStyle{"", "", false};

class RunReport {
 public:
  explicit RunReport(std::string_view program, ReportStyle style = {})
      : program_(program), style_(style) {}

  // The name on stderr and in the run log.
  const std::string& Program() const { return program_; }

  // A new console line with `what`, "<Program>: <what>" on stderr and
  // "left for the next run: <what>" in the run log (the style's words); the
  // outcome becomes at least 1.
  void Failure(std::string_view what);
  // The same, where the console's current line already names the item and
  // `shown` ends it ("(header file ...; skipped)"): stderr and the log carry
  // the whole of `what`.
  void Failure(std::string_view what, std::string_view shown);
  // The lines of a failure for something that is not one: the log line is
  // "note: <what>" (the style's words), the outcome stays.
  void Note(std::string_view what);
  // "<Program>: <what>" on stderr alone (a console line still open is
  // ended first).
  void ErrorLine(std::string_view what) const;
  // One line of the run log under the program's name.
  void Log(std::string_view line) const;

  // Raises the outcome to `code` (never lowers it).
  void Raise(int code) {
    if (code > outcome_) outcome_ = code;
  }
  // 0 while nothing was left, else the highest code raised.
  int Outcome() const { return outcome_; }

  // The run's end: a result that is ok becomes the stop with the outcome
  // (its lines already written, so without a reason) when something was
  // left; an error stays as it is.
  [[nodiscard]] dos::Result<void> Finish(dos::Result<void> result) const;

 private:
  std::string program_;
  ReportStyle style_;
  int outcome_ = dos::kExitDone;
};

}  // namespace qvn
