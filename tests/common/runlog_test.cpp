// The run log: one stamped line per event in QVNMAIL.LOG, or in QVN_LOG.
#include "common/runlog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace {

TEST(RunLog, AppendsStampedLinesToTheBoardsLogOrQvnLog) {
  qvntest::TempDir dir;
  dir.Enter();
  dos::ForgetDirectoryCache();
  ::unsetenv("QVN_LOG");
  // An offset of -90 minutes must appear as -01:30 in the stamp. The clock is replaced for the
  // whole process, so it is put back once the lines are written.
  dos::SetClockForTesting([] { return dos::DateTime{2026, 12, 21, 1, 2, 3, 0, -90}; });
  qvn::AppendRunLog("QvnMail", "start: toss");
  // A newline inside the text is written as a blank, which keeps one event on one line.
  qvn::AppendRunLog("QvnMail", "two\nlines");
  ::setenv("QVN_LOG", (dir / "other.log").c_str(), 1);
  // QVN_LOG was set after two lines had gone to the board's log, so this line proves that the
  // variable is looked up again for later calls.
  qvn::AppendRunLog("BaseCheck", "end: exit 0");
  ::unsetenv("QVN_LOG");
  dos::SetClockForTesting({});

  std::string log = dir.ReadText("QVNMAIL.LOG");
  std::regex line(R"(2026-12-21T01:02:03-01:30 \[\d+\] QvnMail: start: toss\n)"
                  R"(2026-12-21T01:02:03-01:30 \[\d+\] QvnMail: two lines\n)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
  EXPECT_TRUE(std::regex_match(dir.ReadText("other.log"),
                               std::regex(R"(\S+ \[\d+\] BaseCheck: end: exit 0\n)")));
}

// A log that cannot be written is said once per run, with the reason and
// the command that helps; the run goes on.
TEST(RunLog, ALogThatCannotBeWrittenIsSaidOnce) {
  qvntest::TempDir dir;
  dir.Enter();
  dos::ForgetDirectoryCache();
  ::unsetenv("QVN_LOG");
  dir.Write("QVNMAIL.LOG", "old\n");
  ASSERT_EQ(::chmod((dir / "QVNMAIL.LOG").c_str(), 0444), 0);
  std::string said;
  dos::SetErrorSinkForTesting(&said);
  qvn::AppendRunLog("QvnMail", "start: toss");
  // Fails for the same reason as the call before, yet must add nothing to `said`.
  qvn::AppendRunLog("QvnMail", "end: exit code 0");
  dos::SetErrorSinkForTesting(nullptr);
  // The message names the resolved host path, so the expected one is made canonical too; a
  // temporary directory may be reached through a symbolic link.
  const std::string host = std::filesystem::canonical(dir.Path()).string() + "/QVNMAIL.LOG";
  EXPECT_EQ(said, "QvnMail: the run log cannot be written: QVNMAIL.LOG (" + host +
                      ") is read-only (owner uid " + std::to_string(::geteuid()) +
                      ", mode 0444); it is opened for reading and writing: chmod u+w '" + host +
                      "'; the run goes on without it\n");
  EXPECT_EQ(dir.ReadText("QVNMAIL.LOG"), "old\n");
}

TEST(RunLog, TimesCarryTheZoneOffset) {
  struct Case {
    int offset;
    const char* text;
  } cases[] = {{0, "2026-03-29T02:30:00+00:00"},
               {60, "2026-03-29T02:30:00+01:00"},
               {-330, "2026-03-29T02:30:00-05:30"}};
  for (const Case& c : cases)
    EXPECT_EQ(dos::IsoTime(dos::DateTime{2026, 3, 29, 2, 30, 0, 0, c.offset}), c.text);
  // The system clock's offset is the zone's.
  ::setenv("TZ", "UTC+3", 1);
  ::tzset();
  // In a POSIX TZ text a positive number means west of Greenwich, so "UTC+3" is three hours
  // behind: -180 minutes.
  EXPECT_EQ(dos::Now().utc_offset_minutes, -180);
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
