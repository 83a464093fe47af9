// ErrLog entries, placeholder expansion, IOERROR.LST and the FILES=30 stop.
#include "common/errlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/config.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/program.h"
#include "tests/support/testsupport.h"

namespace qvn {
namespace {

using qvntest::TempDir;

// Lines go in pairs, a number and then its text. The numbers come in several spellings, and the
// lookup test below has a case for each.
const char kIoErrorList[] =
    "2\r\nFile not found\r\n"
    "5\r\nFile access denied\r\n"
    "100\r\nDisk read error\r\n"
    "101 \r\nDisk write error\r\n"  // a trailing blank: no code
    "  103\r\nFile not open\r\n"
    "+104\r\nFile not open for input\r\n"
    "-1\r\nMinus one\r\n"
    "150\r\n";  // the file ends after the number

class ErrLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    // The pending I/O result lives outside the fixture, so one left by an earlier test is dropped
    // before the first check.
    dos::DiscardIoResult();
    dos::SetConsoleForTesting(&console_, false, false);
    // Entries carry date and time; this fixed moment prints as 12/27/91 and 1:40 pm.
    SetClock(1991, 12, 27, 13, 40);
  }
  void TearDown() override {
    dos::SetConsoleForTesting(nullptr, false, false);
    dos::SetClockForTesting({});
  }
  static void SetClock(int year, int month, int day, int hour, int minute) {
    // The numbers are captured by value, as the clock function is called long after SetClock has
    // returned.
    dos::SetClockForTesting([=] { return dos::DateTime{year, month, day, hour, minute, 0, 0}; });
  }
  TempDir dir_;
  std::string console_;
};

// p_text goes in for %P and one_text for %1.
struct ExpandCase {
  std::string message, p_text, one_text, expanded;
};

TEST_F(ErrLogTest, PlaceholdersAreExpanded) {
  const std::string forty(40, 'x');
  const ExpandCase cases[] = {
      {"Overwrite error sector=%1!", "", "17", "Overwrite error sector=17!"},
      {"Board %P, sector %1", "GENERAL", "9", "Board GENERAL, sector 9"},
      {"small %p too", "p", "", "small p too"},
      {"gone%x here", "", "", "gone here"},
      {"%Z%z%%", "", "", ""},
      {"trailing %", "", "", "trailing "},
      {"%%1", "", "one", "1"},  // "%%" goes, the "1" stays
      {"no placeholders", "P", "1", "no placeholders"},
      {"%I", "", "", "* Can't open IOERROR.LST *"},
      {"%i!", "", "", "* Can't open IOERROR.LST *!"},
      // Inserted texts holding "%" are kept as they stand: no endless expansion.
      {"[%1]", "", "%1%1%P", "[%1%1%P]"},
      {"%P and %1", "%1", "%P", "%1 and %P"},
      // Cut to 80 characters after every insertion.
      {std::string(70, 'm') + "%1", "", forty, std::string(70, 'm') + forty.substr(0, 10)},
      {"%1%P", std::string(80, 'p'), std::string(80, 'o'), std::string(80, 'o')},
      // The cut leaves "%" alone at the end, which then goes by itself.
      {"%1.%P", "PPP", std::string(78, 'o'), std::string(78, 'o') + "."},
      {std::string(85, 'm'), "", "", std::string(80, 'm')},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ExpandLogMessage(c.message, c.p_text, c.one_text).value(), c.expanded);
  }
}

std::string Header(const std::string& date, const std::string& time) {
  std::string title = std::string(22, ' ') + "Quorvane/2 v1.0 Error Log" + std::string(19, ' ');
  // 22 blanks, 25 characters of title and 19 blanks make 66. The check guards this helper: a
  // changed title must keep the date in its column.
  EXPECT_EQ(title.size(), 66u);
  return title + date + " " + time + "\r\n" + std::string(77, '\xC4') + "-\r\n\r\n";
}

TEST_F(ErrLogTest, TheFirstEntryCreatesErrLogWithItsHeaderTheNextOnlyAppend) {
  EXPECT_TRUE(LogError("Overwrite error sector=%1!", "", "17").ok());
  const std::string first = Header("12/27/91", "1:40 pm") +
                            "Someone was logging in on 12/27/91 at 1:40 pm when:\r\n"
                            "Overwrite error sector=17!\r\n"
                            "\r\n";
  EXPECT_EQ(dir_.ReadText("ErrLog"), first);
  // This moment tests the edges of the stamp: the year is printed less 1900, so 2001 gives 101,
  // day and month have no leading zero, and hour 0 is 12 am with the minute kept at two digits.
  SetClock(2001, 1, 5, 0, 5);
  EXPECT_TRUE(LogError("Board %P lost", "GENERAL", "").ok());
  EXPECT_EQ(dir_.ReadText("ErrLog"), first +
                                         "Someone was logging in on 1/5/101 at 12:05 am when:\r\n"
                                         "Board GENERAL lost\r\n"
                                         "\r\n");
  // The console gets the message alone, without the line on date and time, and with a bare line
  // feed.
  EXPECT_EQ(console_, "Overwrite error sector=17!\nBoard GENERAL lost\n");
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"ErrLog"}));
}

TEST_F(ErrLogTest, AnErrLogInAnotherCaseIsAppendedTo) {
  dir_.Write("ERRLOG", std::string("earlier entries\r\n"));
  dos::SetIoResult(5);  // pending from before: discarded first
  EXPECT_TRUE(LogError("Unexpected I/O error %I", "", "").ok());
  // The file was there already, so the entry follows without a header.
  EXPECT_EQ(dir_.ReadText("ERRLOG"),
            "earlier entries\r\n"
            "Someone was logging in on 12/27/91 at 1:40 pm when:\r\n"
            "Unexpected I/O error * Can't open IOERROR.LST *\r\n"
            "\r\n");
  // One name in the list proves that no second ErrLog was made beside the upper-case one.
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"ERRLOG"}));
  EXPECT_EQ(dos::TakeIoResult(), 0);
}

TEST_F(ErrLogTest, AReadOnlyErrLogIsLeftAlone) {
  dir_.Write("ErrLog", std::string("kept\r\n"));
  ASSERT_TRUE(dos::SetReadOnly("ErrLog", true));
  // Failing to write the log is no error for the caller: the result is still ok.
  EXPECT_TRUE(LogError("Message %1", "", "one").ok());
  EXPECT_EQ(dir_.ReadText("ErrLog"), "kept\r\n");
  EXPECT_EQ(console_, "Message one\n");  // the console line still comes
  EXPECT_EQ(dos::TakeIoResult(), 0);
}

// The code is signed, as the list and the lookup both take negative numbers.
struct CodeCase {
  int16_t code;
  std::string text;
};

TEST_F(ErrLogTest, IoErrorTextLooksTheCodeUpInIoErrorList) {
  dir_.Write("IOERROR.LST", std::string(kIoErrorList));
  // An empty text and an unknown code differ: 150 is in the list but has no line after it and
  // gives "", while 152 is not there and gets the general words with its number.
  const CodeCase cases[] = {
      {2, "File not found"},
      {100, "Disk read error"},
      {101, "Unidentified I/O error 101"},  // its line has a trailing blank
      {103, "File not open"},               // leading blanks are fine
      {104, "File not open for input"},
      {-1, "Minus one"},
      {150, ""},
      {152, "Unidentified I/O error 152"},
      {-7, "Unidentified I/O error -7"},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(IoErrorText(c.code).value(), c.text) << c.code;
}

TEST_F(ErrLogTest, OnlyTheFirstEightyCharactersOfALineAreRead) {
  // The first number starts in column 81, so its line reads as 80 blanks and code 100 is not
  // found. The rest of a long line is skipped rather than taken as the next one, or 101 would not
  // be found in its place.
  dir_.Write("IOERROR.LST", std::string(80, ' ') + "100\r\nHidden\r\n" + "101\r\n" +
                                std::string(100, 't') + "\r\n");
  EXPECT_EQ(IoErrorText(100).value(), "Unidentified I/O error 100");
  EXPECT_EQ(IoErrorText(101).value(), std::string(80, 't'));
}

TEST_F(ErrLogTest, IoErrorTextWithoutTheList) {
  EXPECT_EQ(IoErrorText(100).value(), "* Can't open IOERROR.LST *");
  // A read-only list is read all the same.
  dir_.Write("Ioerror.lst", std::string("100\r\nDisk read error\r\n"));
  ASSERT_TRUE(dos::SetReadOnly("IOERROR.LST", true));
  EXPECT_EQ(IoErrorText(100).value(), "Disk read error");
}

TEST_F(ErrLogTest, CheckIoLogsAFailedOperationWithTheWordsForItsCode) {
  dir_.Write("IOERROR.LST", std::string(kIoErrorList));
  dos::PendingIoResults pending;
  EXPECT_EQ(CheckIo().value(), 0);  // nothing pending: nothing happens
  EXPECT_FALSE(dir_.Exists("ErrLog"));
  EXPECT_TRUE(console_.empty());

  dos::File f;
  // The directory MSGS does not exist, so the open fails with path not found, code 3. The list has
  // no 3, hence the general words.
  EXPECT_FALSE(f.Open("MSGS\\GENERAL.BUL", dos::OpenMode::ReadWrite));
  EXPECT_EQ(CheckIo().value(), dos::kPathNotFound);
  // CheckIo has taken the result, so the same failure is not logged twice.
  EXPECT_EQ(dos::TakeIoResult(), 0);
  EXPECT_EQ(console_, "Unexpected I/O error Unidentified I/O error 3\n");

  dos::SetIoResult(5);
  EXPECT_EQ(CheckIo().value(), 5);
  // Both failures stand under one header, in the order they came.
  EXPECT_EQ(dir_.ReadText("ErrLog"), Header("12/27/91", "1:40 pm") +
                                         "Someone was logging in on 12/27/91 at 1:40 pm when:\r\n"
                                         "Unexpected I/O error Unidentified I/O error 3\r\n\r\n"
                                         "Someone was logging in on 12/27/91 at 1:40 pm when:\r\n"
                                         "Unexpected I/O error File access denied\r\n\r\n");
}

// The stops end the program once they reach main, as FinishProgram does
// there: they run in a child process that shares this
// directory, with the console on standard error where the death test reads it.
void ConsoleToStderr() {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  // The child's copy of console_ is lost when it exits, so the console goes back to standard
  // output, which now leads to standard error.
  dos::SetConsoleForTesting(nullptr, false, false);
}

TEST_F(ErrLogTest, CheckIoAfterTooManyOpenFilesStopsWithCode4AndNoErrLog) {
  // The pattern is anchored at both ends: the child may print this line and nothing else, so no
  // "Unexpected I/O error" comes before the stop.
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        dos::PendingIoResults pending;
        dos::SetIoResult(dos::kTooManyOpenFiles);
        auto checked = CheckIo();
        ::_exit(dos::FinishProgram(checked.ok() ? dos::Result<void>() : checked.release_error()));
      },
      ::testing::ExitedWithCode(4), "^You MUST put FILES=30 in your CONFIG.SYS!\n$");
  // The child works in the same directory, so a log it had written would be seen here.
  EXPECT_FALSE(dir_.Exists("ErrLog"));
}

TEST_F(ErrLogTest, IoErrorTextForCode243Stops) {
  // The list does hold words for 243, yet the stop comes first and they are not used. The code is
  // handed to LogError directly, without a pending result.
  dir_.Write("IOERROR.LST", std::string("243\r\nToo many files\r\n"));
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        ::_exit(dos::FinishProgram(LogError("Unexpected I/O error %I", "", "", 243)));
      },
      ::testing::ExitedWithCode(4), "^You MUST put FILES=30 in your CONFIG.SYS!\n$");
  EXPECT_FALSE(dir_.Exists("ErrLog"));
}

}  // namespace
}  // namespace qvn
