// Scan killed at any instant, then run again: every local message goes out
// exactly once, no cut-short message ever lies under a final name, and Toss
// in between never takes an export for incoming mail. Two Tosses at once:
// one waits for the other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "boardkit/boardkit.h"
#include "tests/support/mailboard.h"
#include "tests/support/testsupport.h"

namespace {

using boardkit::Bytes;
using qvntest::RunProgram;
using qvntest::TempDir;

constexpr int kMessages = 12;

using boardkit::PackedDateTime;

// A board of kMessages local messages without text, one entry whose message
// directory, FIDO, is named by `directory_text`.
void MakeBoard(TempDir& board, const std::string& directory_text = "FIDO\\") {
  qvntest::MailBoardFiles files;
  files.headers =
      boardkit::LocalHeaders(kMessages, [](int i) { return PackedDateTime(2020, 5, 1, 10, 0, i); });
  files.entry = {1, "GEN", "General", "T", "O", "1:2/3", directory_text};
  files.message_directory = "FIDO";
  qvntest::WriteMailBoard(board, files);
}

// The message the peer tosser leaves under a number the Scan wanted.
Bytes PeerMessage() {
  return boardkit::MakeStoredMessage(
      {.From = "Peer", .Subject = "Incoming", .Text = "from the net\r"});
}

// The shell reports a run killed by SIGKILL as 128 + 9.
// The subjects of the stored messages in a directory, counted; a file under
// a final name that is not a whole export fails the test.
std::map<std::string, int> Exported(const TempDir& board) {
  std::map<std::string, int> subjects;
  for (const std::string& name : board.List("FIDO")) {
    if (name.size() < 4 ||
        (name.substr(name.size() - 4) != ".MSG" && name.substr(name.size() - 4) != ".msg"))
      continue;
    Bytes m = board.Read("FIDO/" + name);
    const std::string tail = " * Origin: O (1:2/3)\r";
    std::string text(m.begin(), m.end());
    if (m.size() < 190) m.resize(190);
    bool ours = text.compare(0, 10, std::string("The Sysop\0", 10)) == 0;
    EXPECT_TRUE(!ours || (m.size() > 190 && m.back() == 0 &&
                          text.compare(text.size() - 1 - tail.size(), tail.size(), tail) == 0))
        << name << " is cut short";
    std::string subject(m.begin() + 72, m.begin() + 144);
    subjects[subject.substr(0, subject.find('\0'))]++;
  }
  return subjects;
}

// Each kill point k stops the k-th step of the export: the twelve messages
// are written whole one by one (1-12), the scan mark counts them in flight
// and they are flushed (13), the high-water mark goes up over them (14), and
// they take their final names one by one (15-26). The table reaches every
// window, and `toss_between` runs Toss before the rerun, as a mailer's hook
// would.
// Every way of writing an export is reached: a file without a name (where
// the file system has them, as here), a temporary name, and a file system
// that makes unnamed files but refuses to name them (the first export falls
// back to a temporary name).
TEST(ScanKill, EveryLocalMessageGoesOutOnceWhereverTheRunIsKilled) {
  struct TestCase {
    int kill_at;
    bool toss_between;
  };
  const TestCase cases[] = {{1, false}, {12, true},  {13, false}, {13, true},  {14, false},
                            {14, true}, {15, false}, {16, true},  {20, false}, {26, true}};
  for (const char* way : {"", "QVN_TEST_NAMED_TEMPORARIES=1", "QVN_TEST_NAMED_TEMPORARIES=2"}) {
    for (const TestCase& c : cases) {
      SCOPED_TRACE("killed at step " + std::to_string(c.kill_at) +
                   (c.toss_between ? ", Toss between" : "") + ", way '" + way + "'");
      TempDir board;
      MakeBoard(board);
      auto killed =
          RunProgram(board.Path(), "QvnMail", "scan",
                     std::string(way) + " QVN_TEST_KILL_AT=scan:" + std::to_string(c.kill_at));
      EXPECT_EQ(killed.exit_code, 128 + 9) << "the run was not killed: " << killed.output;
      Exported(board);  // nothing cut short under a final name, even now
      if (c.toss_between) {
        auto toss = RunProgram(board.Path(), "QvnMail", "toss");
        EXPECT_EQ(toss.exit_code, 0) << toss.output;
        EXPECT_EQ(board.Read("MSGS/GEN.BUL").size(), 340u * kMessages)
            << "Toss took an export for incoming mail";
      }
      auto rerun = RunProgram(board.Path(), "QvnMail", "scan", way);
      EXPECT_EQ(rerun.exit_code, 0) << rerun.output;
      std::map<std::string, int> subjects = Exported(board);
      for (int i = 1; i <= kMessages; ++i)
        EXPECT_EQ(subjects["Local " + std::to_string(i)], 1) << "Local " << i;
      EXPECT_EQ(subjects.size(), static_cast<size_t>(kMessages));
      for (const std::string& name : board.List("FIDO"))
        EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
      // And nothing is sent a second time by the next run.
      EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "scan", way).exit_code, 0);
      EXPECT_EQ(Exported(board).size(), static_cast<size_t>(kMessages));
    }
  }
}

// A kill after the high-water mark went up over exports that had no name
// yet, the first of whose numbers the Linux tosser has taken since (it
// numbers from the highest *.msg it sees): the mark comes down so that Toss
// imports that message, and the exports go out after it.
TEST(ScanKill, ANumberTakenByThePeerAfterAKillIsTossedNotLost) {
  for (std::string way : {"", "QVN_TEST_NAMED_TEMPORARIES=1"}) {
    SCOPED_TRACE(way.empty() ? "unnamed files" : "temporary names");
    TempDir board;
    MakeBoard(board);
    auto killed = RunProgram(board.Path(), "QvnMail", "scan", way + " QVN_TEST_KILL_AT=scan:14");
    ASSERT_EQ(killed.exit_code, 128 + 9);
    ASSERT_EQ(board.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(1 + kMessages));
    ASSERT_FALSE(board.Exists("FIDO/2.MSG"));
    EXPECT_EQ(board.Exists("FIDO/2.$$$"), !way.empty());
    board.Write("FIDO/2.MSG", PeerMessage());
    auto scan = RunProgram(board.Path(), "QvnMail", "scan", way);
    EXPECT_EQ(scan.exit_code, 1) << scan.output;  // waits for the Toss
    EXPECT_EQ(board.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(1));
    EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "toss").exit_code, 0);
    EXPECT_EQ(board.Read("MSGS/GEN.BUL").size(), 340u * (kMessages + 1));  // the peer's came in
    EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "scan", way).exit_code, 0);
    std::map<std::string, int> subjects = Exported(board);
    EXPECT_EQ(subjects["Incoming"], 1);
    for (int i = 1; i <= kMessages; ++i) EXPECT_EQ(subjects["Local " + std::to_string(i)], 1) << i;
  }
}

// Two Tosses at once on one board: the second waits for the first and both
// succeed; every message comes in once, with its own header number. With no
// wait allowed the second ends with 75 and touches nothing.
TEST(BoardLock, TwoTossesAtOnceNeverCrossLink) {
  TempDir board;
  MakeBoard(board);
  board.Write("MSGS/GEN.BUL", std::string());
  constexpr int kIncoming = 300;
  for (int n = 2; n < 2 + kIncoming; ++n) {
    boardkit::StoredMessage m;
    m.From = "Sender";
    m.Subject = "In " + std::to_string(n);
    m.Text = "Body of " + std::to_string(n) + "\r";
    board.Write("FIDO/" + std::to_string(n) + ".MSG", boardkit::MakeStoredMessage(m));
  }
  // A third process holds the lock for a moment, so that both Tosses start
  // while the board is in use whatever the machine's speed.
  std::string blocker = "cd '" + board.Path() + "' && exec flock QVNMAIL.LCK sleep 1 &";
  ASSERT_EQ(std::system(blocker.c_str()), 0);
  ::usleep(200 * 1000);
  qvntest::RunResult first, second;
  std::thread a([&] { first = RunProgram(board.Path(), "QvnMail", "toss"); });
  std::thread b([&] { second = RunProgram(board.Path(), "QvnMail", "toss"); });
  a.join();
  b.join();
  EXPECT_EQ(first.exit_code, 0) << first.output;
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_NE(first.output.find("is in use by"), std::string::npos) << first.output;
  EXPECT_NE(second.output.find("is in use by"), std::string::npos) << second.output;
  Bytes headers = board.Read("MSGS/GEN.BUL");
  ASSERT_EQ(headers.size(), 340u * kIncoming);
  std::map<int, int> numbers, starts;
  for (int i = 0; i < kIncoming; ++i) {
    numbers[headers[340 * i + 297] | headers[340 * i + 298] << 8]++;
    starts[headers[340 * i + 293] | headers[340 * i + 294] << 8]++;
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kIncoming));  // numbers distinct
  EXPECT_EQ(starts.size(), static_cast<size_t>(kIncoming));   // no shared text chain
  EXPECT_EQ(board.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(1 + kIncoming));

  // Held by another process, with no wait allowed: 75, nothing touched.
  Bytes before = board.Read("MSGS/GEN.BUL");
  std::string holder = "cd '" + board.Path() + "' && exec flock QVNMAIL.LCK sleep 2 &";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto locked = RunProgram(board.Path(), "QvnMail", "toss", "QVN_LOCK_WAIT=0");
  EXPECT_EQ(locked.exit_code, 75) << locked.output;
  EXPECT_EQ(board.Read("MSGS/GEN.BUL"), before);
}

}  // namespace

namespace {

// Toss stamps FIDODATE.DAT as the board expects, which must not move where a
// first Scan starts: a Toss that runs before the first Scan (after a killed
// Scan, or the first run after the upgrade) leaves the local messages written
// since the last run selected. SCANDATE.DAT keeps that start.
TEST(ScanStart, ATossBeforeTheFirstScanPassesNoLocalMessageOver) {
  struct Case {
    const char* name;
    bool fidodate;  // FIDODATE.DAT from the old system, before every message
  } cases[] = {{"no FIDODATE.DAT", false}, {"FIDODATE.DAT of the last run", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    MakeBoard(board);
    if (c.fidodate)
      board.Write("FIDODATE.DAT", boardkit::Int32Bytes(PackedDateTime(2020, 4, 1, 0, 0, 0)));
    EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "toss").exit_code, 0);
    EXPECT_TRUE(board.Exists("SCANDATE.DAT"));
    EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "toss").exit_code, 0);
    auto scan = RunProgram(board.Path(), "QvnMail", "scan");
    EXPECT_EQ(scan.exit_code, 0) << scan.output;
    std::map<std::string, int> subjects = Exported(board);
    for (int i = 1; i <= kMessages; ++i) EXPECT_EQ(subjects["Local " + std::to_string(i)], 1) << i;
    // The next Scan sends nothing again.
    EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "scan").exit_code, 0);
    EXPECT_EQ(Exported(board).size(), static_cast<size_t>(kMessages));
  }
}

}  // namespace

namespace {

bool IsMessageFile(const std::string& name) {
  return name.size() > 4 &&
         (name.substr(name.size() - 4) == ".MSG" || name.substr(name.size() - 4) == ".msg");
}

// The stored messages of FIDO by subject, each one's bytes (once per copy).
std::multimap<std::string, Bytes> ExportsBySubject(const TempDir& board) {
  std::multimap<std::string, Bytes> exports;
  for (const std::string& name : board.List("FIDO")) {
    if (!IsMessageFile(name) || name == "1.MSG" || name == "1.msg") continue;
    Bytes m = board.Read("FIDO/" + name);
    std::string subject(m.begin() + std::min<size_t>(m.size(), 72),
                        m.begin() + std::min<size_t>(m.size(), 144));
    exports.emplace(subject.substr(0, subject.find('\0')), m);
  }
  return exports;
}

int HighestMessageNumber(const TempDir& board) {
  int highest = 1;
  for (const std::string& name : board.List("FIDO"))
    if (IsMessageFile(name)) highest = std::max(highest, std::atoi(name.c_str()));
  return highest;
}

// What a power cut can leave of a Scan of the twelve local messages into an
// empty directory (numbers 2 to 13), by the order in which Scan makes its
// steps durable: the exports and the mark that counts them in flight are
// flushed together before the high-water mark goes up over them, and that
// before the first name is given; the names follow in number order. Each
// state is laid down by hand; the next run (with the mailer's Toss and Scan
// after it where it leaves the entry to them), or a mailer's Toss and Scan,
// must leave every message exported once, byte for byte, nothing taken back
// into the board, no temporary, a high-water mark on the highest file and
// nothing in flight. (Names on the disk below the mark come only from a mark
// lowered since, by hand: Scan settles that state, a Toss before it cannot.)
TEST(ScanPowerCut, TheNextRunSettlesEveryStateACutCanLeave) {
  enum Kind { Named, Temporary, TemporaryCut, Peer };
  struct Placed {
    int number;
    Kind kind;
  };
  struct CrashState {
    const char* name;
    bool counted;  // SCANMARK.DAT counts the twelve in flight from 2
    int high;      // HIGHMARK.DAT
    std::vector<Placed> files;
  };
  std::vector<Placed> all_named;
  for (int n = 2; n <= 13; ++n) all_named.push_back({n, Named});
  const CrashState states[] = {
      {"nothing of the batch on the disk", false, 1, {}},
      {"counted in flight, the exports without names lost", true, 1, {}},
      {"the high-water mark raised, no name given", true, 13, {}},
      {"four names given", true, 13, {{2, Named}, {3, Named}, {4, Named}, {5, Named}}},
      {"every name given, still counted in flight", true, 13, all_named},
      {"names without the raised mark", true, 1, {{2, Named}, {3, Named}}},
      {"the tosser took the next number", true, 13, {{2, Named}, {3, Peer}}},
      {"temporaries whole, one named", true, 13, {{2, Named}, {3, Temporary}, {4, Temporary}}},
      {"a temporary cut short, not counted", false, 1, {{2, TemporaryCut}}},
      {"a temporary cut short, counted", true, 1, {{2, Temporary}, {3, TemporaryCut}}},
  };

  // The exports and the marks of a run that nothing interrupted.
  TempDir clean;
  MakeBoard(clean);
  ASSERT_EQ(RunProgram(clean.Path(), "QvnMail", "scan").exit_code, 0);
  const std::multimap<std::string, Bytes> reference = ExportsBySubject(clean);
  ASSERT_EQ(reference.size(), static_cast<size_t>(kMessages));
  const std::string marks = clean.ReadText("SCANMARK.DAT");
  const size_t line = marks.find('\n') + 1;
  size_t names = line;
  for (int field = 0; field < 5; ++field) names = marks.find('\t', names) + 1;
  auto mark_text = [&](int number, int in_flight) {
    const uint32_t written = number == 0 ? 0 : PackedDateTime(2020, 5, 1, 10, 0, number);
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%011d\t%011u\t%011d\t%011d\t%011d\t", number, written,
                  0, 0, in_flight);
    return marks.substr(0, line) + numbers + marks.substr(names);
  };

  for (const CrashState& state : states)
    for (const bool toss_first : {false, true}) {
      const bool names_above_mark =
          std::any_of(state.files.begin(), state.files.end(),
                      [&](const Placed& p) { return p.kind == Named && p.number > state.high; });
      if (toss_first && names_above_mark) continue;
      SCOPED_TRACE(std::string(state.name) + (toss_first ? ", Toss first" : ""));
      TempDir board;
      MakeBoard(board);
      board.Write("SCANMARK.DAT", state.counted ? mark_text(kMessages, 2) : mark_text(0, 0));
      board.Write("FIDO/HIGHMARK.DAT", boardkit::Int16Bytes(static_cast<int16_t>(state.high)));
      int peers = 0;
      for (const Placed& p : state.files) {
        const std::string number = std::to_string(p.number);
        Bytes bytes = reference.find("Local " + std::to_string(p.number - 1))->second;
        if (p.kind == Peer) {
          bytes = PeerMessage();
          ++peers;
        }
        if (p.kind == TemporaryCut) bytes.resize(200);
        // Named as the run would have named them in an empty directory (and
        // as the Linux tosser names its own).
        board.Write("FIDO/" + number + (p.kind == Named || p.kind == Peer ? ".msg" : ".$$$"),
                    bytes);
      }

      if (toss_first) {
        EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "toss").exit_code, 0);
      }
      auto next = RunProgram(board.Path(), "QvnMail", "scan");
      if (next.exit_code == 1) {
        EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "toss").exit_code, 0);
        next = RunProgram(board.Path(), "QvnMail", "scan");
      }
      EXPECT_EQ(next.exit_code, 0) << next.output;
      const std::multimap<std::string, Bytes> exports = ExportsBySubject(board);
      for (const auto& [subject, bytes] : reference) {
        EXPECT_EQ(exports.count(subject), 1u) << subject;
        auto found = exports.find(subject);
        if (found != exports.end()) {
          EXPECT_EQ(found->second, bytes) << subject;
        }
      }
      EXPECT_EQ(exports.size(), static_cast<size_t>(kMessages + peers));
      EXPECT_EQ(board.Read("MSGS/GEN.BUL").size(), 340u * (kMessages + peers))
          << "Toss took an export for incoming mail, or missed the peer's message";
      for (const std::string& name : board.List("FIDO"))
        EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
      EXPECT_EQ(board.Read("FIDO/HIGHMARK.DAT"),
                boardkit::Int16Bytes(static_cast<int16_t>(HighestMessageNumber(board))));
      EXPECT_EQ(board.ReadText("SCANMARK.DAT"), marks) << "the marks are not those of a whole run";
    }
}

}  // namespace

namespace {

// The first Scan of a board (no SCANMARK.DAT) sends every local message
// written after the last run, whatever its date: one dated later than now
// (a DOS board whose clock runs ahead of the cron job's) goes out once, and
// never again.
TEST(ScanStart, TheFirstScanSendsMessagesDatedAheadOnce) {
  const uint32_t last_run = PackedDateTime(2020, 5, 1, 9, 0, 0);
  const uint32_t before = PackedDateTime(2020, 4, 1, 9, 0, 0);  // sent by the last run
  const uint32_t after = PackedDateTime(2020, 5, 2, 9, 0, 0);
  const uint32_t ahead = PackedDateTime(2040, 1, 1, 9, 0, 0);  // later than now
  struct Case {
    const char* name;
    std::vector<uint32_t> dates;  // of messages 1, 2, ...
    std::vector<int> sent;
  } cases[] = {
      {"ahead before one in the past", {before, ahead, after}, {2, 3}},
      {"only messages dated ahead", {before, ahead, ahead}, {2, 3}},
      {"one dated ahead last", {after, ahead}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    MakeBoard(board);
    board.Write("MSGS/GEN.BUL",
                boardkit::LocalHeaders(static_cast<int>(c.dates.size()), [&](int number) {
                  return c.dates[static_cast<size_t>(number - 1)];
                }));
    board.Write("FIDODATE.DAT", boardkit::Int32Bytes(last_run));
    for (int run = 1; run <= 2; ++run) {
      auto scan = RunProgram(board.Path(), "QvnMail", "scan");
      EXPECT_EQ(scan.exit_code, 0) << scan.output;
    }
    std::map<std::string, int> subjects = Exported(board);
    EXPECT_EQ(subjects.size(), c.sent.size());
    for (int n : c.sent) EXPECT_EQ(subjects["Local " + std::to_string(n)], 1) << n;
  }
}

}  // namespace
