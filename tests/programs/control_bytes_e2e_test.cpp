// A configuration string holding control bytes (a base name, short name or
// message directory in FIDOCONFS.DAT, a path in CONFIG.BBS) never reaches the
// terminal or the run log raw, from any mode, in a UTF-8 locale or not: on
// the terminal each control byte is "?" (or its PC glyph in UTF-8), in the
// log \xNN.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "common/bytes.h"
#include "common/fidoconf.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::TempDir;

// Fourteen bytes: ESC and "]0;OWNED" closed by BEL sets a terminal's title, then ESC and "[2J"
// clears the screen. Three of them are control bytes.
constexpr const char* kHostile = "\x1b]0;OWNED\x07\x1b[2J";

struct Outcome {
  // Stays -1 when the shell could not be started or did not exit normally.
  int exit_code = -1;
  std::string out, err;
};

// The locale is set for this one run only, and timeout ends a run that hangs after 30 seconds.
// Output goes to a scratch directory, so the board holds only what the program itself writes.
Outcome RunApart(const std::string& cwd, const std::string& args, const std::string& locale) {
  TempDir scratch;
  std::string command = "cd '" + cwd + "' && env QVN_LOCK_WAIT=0 LC_ALL=" + locale +
                        " timeout 30 '" + qvntest::ProgramPath("QvnMail") + "' " + args +
                        " </dev/null >'" + (scratch / "out") + "' 2>'" + (scratch / "err") + "'";
  int status = std::system(command.c_str());
  Outcome run;
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = scratch.ReadText("out");
  run.err = scratch.ReadText("err");
  return run;
}

// Line feed and carriage return pass, but a tab counts as a control byte.
bool HasControlBytes(const std::string& text) {
  for (char c : text) {
    // Without the cast, a signed char would make UTF-8 bytes such as 0xE2 negative, hence below
    // 0x20 and wrongly reported.
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\n' && b != '\r') || b == 0x7F) return true;
  }
  return false;
}

void EditFirstEntry(TempDir& board, const std::function<void(qvn::FidoConfEntry&)>& edit) {
  qvntest::Bytes table = board.Read("FIDOCONFS.DAT");
  // A view into the table, not a copy: encoding into it changes the first entry in place and
  // leaves the rest of the file as read. The table must hold at least one whole entry.
  std::span<uint8_t> record(table.data(), qvn::kFidoConfEntrySize);
  qvn::FidoConfEntry entry = qvn::DecodeFidoConfEntry(record);
  edit(entry);
  qvn::EncodeFidoConfEntry(entry, record);
  board.Write("FIDOCONFS.DAT", table);
}

// The byte at offset `at` is the path's length and its text starts at at + 1; the hostile bytes go
// behind the existing path.
void EditConfigPath(TempDir& board, size_t at) {
  qvntest::Bytes config = board.Read("CONFIG.BBS");
  std::string path(reinterpret_cast<const char*>(config.data()) + at + 1, config[at]);
  qvn::PutPString(config, at, 80, path + kHostile);
  board.Write("CONFIG.BBS", config);
}

struct Field {
  const char* name;
  std::function<void(TempDir&)> plant;
};

const Field kFields[] = {
    {"BaseName", [](TempDir& b) { EditFirstEntry(b, [](auto& e) { e.BaseName += kHostile; }); }},
    {"ShortName",
     [](TempDir& b) {
       // Replaced, not appended to: behind a name of two or more characters the 14 bytes would not
       // fit.
       EditFirstEntry(b, [](auto& e) { e.ShortName = kHostile; });  // 14 of its 15
     }},
    {"MessageDirectory",
     [](TempDir& b) {
       EditFirstEntry(b, [](auto& e) { e.MessageDirectory = std::string("FIDO\\") + kHostile; });
     }},
    {"MessageTextPath", [](TempDir& b) { EditConfigPath(b, 325); }},
    {"BoardPath", [](TempDir& b) { EditConfigPath(b, 487); }},
};

TEST(ControlBytes, NoConfigurationStringReachesTheTerminalOrTheLogRaw) {
  for (const Field& field : kFields) {
    // Gathered over the field's eight runs (four modes, two locales), since one mode need not
    // mention every field.
    bool shown = false, logged = false;
    for (const char* mode : {"toss", "scan", "purge", "reset"}) {
      for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(std::string(field.name) + " " + mode + " " + locale);
        TempDir board;
        std::string make = "'" + qvntest::ProgramPath("MakeSampleBoard") + "' create '" +
                           board.Path() + "' >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        field.plant(board);
        Outcome run = RunApart(board.Path(), mode, locale);
        // A missing log passes the raw-byte check as empty text; `logged` still demands one run
        // that wrote the string.
        std::string log = board.Exists("QVNMAIL.LOG") ? board.ReadText("QVNMAIL.LOG") : "";
        EXPECT_FALSE(HasControlBytes(run.out)) << run.out;
        EXPECT_FALSE(HasControlBytes(run.err)) << run.err;
        EXPECT_FALSE(HasControlBytes(log)) << log;
        // What the string held is still to be seen, made safe.
        std::string terminal = std::string(locale) == "C"
                                   ? "?]0;OWNED??[2J"
                                   : "\xE2\x86\x90]0;OWNED\xE2\x80\xA2\xE2\x86\x90[2J";
        if ((run.out + run.err).find(terminal) != std::string::npos) shown = true;
        if (log.find("\\x1B]0;OWNED\\x07\\x1B[2J") != std::string::npos) logged = true;
      }
    }
    EXPECT_TRUE(shown) << field.name << " never shown: the case tests nothing";
    EXPECT_TRUE(logged) << field.name << " never logged: the case tests nothing";
  }
}

}  // namespace
