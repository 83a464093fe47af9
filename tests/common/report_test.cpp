// A run's report: the three lines of a failure or a note, and the outcome a
// run's result is turned into at its end.
#include "common/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <regex>
#include <string>

#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/program.h"
#include "tests/support/testsupport.h"

namespace {

// One scripted run: the calls made on the report, the result handed to Finish, and what each of
// the three outputs must hold afterwards. `outcome` and `exit_code` are separate because a failed
// result keeps its own code whatever the report has counted.
struct ReportCase {
  const char* name;
  qvn::ReportStyle style;
  std::function<void(qvn::RunReport&)> steps;
  dos::Result<void> result;  // what the run itself gave
  const char* console;
  const char* stderr_lines;
  const char* log;  // without the time stamps and process ids
  int outcome;
  int exit_code;  // of the finished result, 0 when it is ok
  const char* reason;
};

// The run log's lines without "<time> [<pid>] ".
std::string WithoutStamps(const std::string& log) {
  // The first group keeps the newline in front of a stamp, so lines stay apart while "<time> [41]
  // QvnMail: A" becomes "QvnMail: A".
  return std::regex_replace(log, std::regex(R"((^|\n)\S+ \[\d+\] )"), "$1");
}

TEST(RunReport, SaysWhatIsLeftAndTurnsTheResultIntoTheOutcome) {
  const ReportCase cases[] = {
      {"nothing to say", {}, [](qvn::RunReport&) {}, {}, "", "", "", 0, 0, ""},
      {"failure",
       {},
       [](qvn::RunReport& r) { r.Failure("GENERAL.MSG: read-only; GENERAL skipped"); },
       {},
       "GENERAL.MSG: read-only; GENERAL skipped\n",
       "QvnMail: GENERAL.MSG: read-only; GENERAL skipped\n",
       "QvnMail: left for the next run: GENERAL.MSG: read-only; GENERAL skipped\n",
       1,
       1,
       ""},
      {"failure ending the item's line",
       {},
       [](qvn::RunReport& r) {
         // ConsoleWrite leaves the line open. The second text given to Failure then completes that
         // line on the console, while stderr and the log get the first text, which makes sense
         // without the line before it.
         dos::ConsoleWrite("GENERAL ");
         r.Failure("header file GENERAL.BUL: file not found; GENERAL skipped",
                   "(header file GENERAL.BUL: file not found; skipped)");
       },
       {},
       "GENERAL (header file GENERAL.BUL: file not found; skipped)\n",
       "QvnMail: header file GENERAL.BUL: file not found; GENERAL skipped\n",
       "QvnMail: left for the next run: header file GENERAL.BUL: file not found; GENERAL "
       "skipped\n",
       1,
       1,
       ""},
      {"note on a line of its own",
       {},
       [](qvn::RunReport& r) {
         // A note has no short form here, so the open line is ended first and the note stands on
         // the next one. It leaves the outcome at 0.
         dos::ConsoleWrite("GENERAL ");
         r.Note("GENERAL was renumbered");
       },
       {},
       "GENERAL \nGENERAL was renumbered\n",
       "QvnMail: GENERAL was renumbered\n",
       "QvnMail: note: GENERAL was renumbered\n",
       0,
       0,
       ""},
      {"raise is never lowered",
       {},
       [](qvn::RunReport& r) {
         // The outcome keeps the highest code seen: 3 from the missing file outlasts both the
         // failure, which alone would give 1, and the later, lower Raise.
         r.Raise(dos::kExitMissingFile);
         r.Failure("A");
         r.Raise(dos::kExitIncomplete);
       },
       {},
       "A\n",
       "QvnMail: A\n",
       "QvnMail: left for the next run: A\n",
       3,
       3,
       ""},
      {"a failed result stays as it is",
       {},
       [](qvn::RunReport& r) { r.Failure("A"); },
       dos::Error::Stop(dos::kExitMissingFile, "QvnMail: CONFIG.BBS is gone"),
       "A\n",
       "QvnMail: A\n",
       "QvnMail: left for the next run: A\n",
       1,
       3,
       "QvnMail: CONFIG.BBS is gone"},
      {"a failed result without anything left",
       {},
       [](qvn::RunReport&) {},
       dos::Error::Stop(dos::kExitLocked, "QvnMail: locked"),
       "",
       "",
       "",
       0,
       75,
       "QvnMail: locked"},
      {"error line and log line alone",
       {},
       [](qvn::RunReport& r) {
         // ErrorLine reaches only stderr and Log only the run log; neither changes the outcome, so
         // the run still ends with 0.
         r.ErrorLine("FIDOCONF.DAT: Conference File Not Found");
         r.Log("nothing done");
       },
       {},
       "",
       "QvnMail: FIDOCONF.DAT: Conference File Not Found\n",
       "QvnMail: nothing done\n",
       0,
       0,
       ""},
      {"an error line ends the console line still open",
       {},
       [](qvn::RunReport& r) {
         dos::ConsoleWrite("GENERAL ");
         r.ErrorLine("GENERAL.BUL: read-only");
         // Starts on a fresh line because ErrorLine ended the open one. Its own newline is added
         // when the run is finished.
         dos::ConsoleWrite("LOCAL");
       },
       {},
       "GENERAL \nLOCAL\n",
       "QvnMail: GENERAL.BUL: read-only\n",
       "",
       0,
       0,
       ""},
      {"plain lines: the failure bare in the log, the note off stderr",
       qvn::kPlainReportStyle,
       [](qvn::RunReport& r) {
         r.Failure("BOARDDIR: left unconverted");
         r.Note("AREADIR: left as it is");
       },
       {},
       "BOARDDIR: left unconverted\nAREADIR: left as it is\n",
       "QvnMail: BOARDDIR: left unconverted\n",
       "QvnMail: BOARDDIR: left unconverted\nQvnMail: AREADIR: left as it is\n",
       1,
       1,
       ""},
  };
  qvntest::TempDir dir;
  dir.Enter();
  ::unsetenv("QVN_LOG");
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    dos::ForgetDirectoryCache();
    // The log is appended to, so it is emptied for each case; otherwise the lines of earlier cases
    // would be compared too.
    dir.Write("QVNMAIL.LOG", "");
    std::string console, errors;
    dos::SetConsoleForTesting(&console, false, false);
    dos::SetErrorSinkForTesting(&errors);
    qvn::RunReport report("QvnMail", c.style);
    c.steps(report);
    // An ok result becomes the outcome's exit code, while a failed one passes through unchanged:
    // after a failure, a result with code 3 stays 3 although Outcome() says 1.
    dos::Result<void> finished = report.Finish(c.result);
    // Must come while the sinks are still set, so that the newline ending an open line lands in
    // `console`.
    dos::ConsoleFinish();
    // Both sinks point to strings local to this pass of the loop, so they are taken away before
    // those strings go out of scope.
    dos::SetErrorSinkForTesting(nullptr);
    dos::SetConsoleForTesting(nullptr, false, false);

    EXPECT_EQ(console, c.console);
    EXPECT_EQ(errors, c.stderr_lines);
    EXPECT_EQ(WithoutStamps(dir.ReadText("QVNMAIL.LOG")), c.log);
    EXPECT_EQ(report.Outcome(), c.outcome);
    EXPECT_EQ(dos::ExitCodeOf(finished), c.exit_code);
    // The error may be read only when the result failed, hence the test of ok() first.
    EXPECT_EQ(finished.ok() ? std::string() : finished.error().reason, c.reason);
  }
}

}  // namespace
