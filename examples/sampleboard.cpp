// MakeSampleBoard: writes the sample board that `make demo` runs on, and
// shows what a board's files hold. The package installs it as QvnSampleBoard,
// for a sysop to try the programs on before the real board; it names itself
// as it was started.
//
//   MakeSampleBoard create DIR   a board as copied from DOS: upper-case names,
//                                backslash directories in CONFIG.BBS and
//                                FIDOCONFS.DAT, incoming echo-mail waiting
//   MakeSampleBoard create-drives DIR
//                                the same board as a DOS machine names it:
//                                CONFIG.BBS and FIDOCONFS.DAT say C:\MSGS\ and
//                                C:\FIDO\GENERAL\, and a one-line DRIVES.CFG
//                                maps drive C: to DIR
//   MakeSampleBoard post DIR     a caller writes a local message on GENERAL
//   MakeSampleBoard show DIR     the headers and texts of every board, and the
//                                message directories with their marks
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "boardkit/boardkit.h"
#include "common/config.h"
#include "common/util.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "platform/dosfile.h"
#include "platform/version.h"

namespace fs = std::filesystem;

namespace {

// The first file that could not be written, said once at the end.
std::string g_failed;

void Write(const fs::path& path, const boardkit::Bytes& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out && g_failed.empty()) g_failed = path.string();
}

void Write(const fs::path& path, const std::string& text) {
  Write(path, boardkit::Bytes(text.begin(), text.end()));
}

boardkit::Bytes BoardRecordBytes(const std::string& title, const std::string& file_name,
                                 int16_t limit) {
  qvn::BoardRecord r;
  qvn::board_fields::kName.Put(r.Bytes, title);
  r.MessageLimit = limit;
  r.FileName = file_name;
  auto bytes = qvn::EncodeBoardRecord(r);
  return boardkit::Bytes(bytes.begin(), bytes.end());
}

// Incoming echo-mail as FidoNet mail software leaves it.
void WriteIncoming(const fs::path& dir) {
  // A message with kludges, a paragraph sent with soft returns (0x8D), a
  // quote, a tear line, an origin and SEEN-BY and PATH lines.
  boardkit::StoredMessage m1;
  m1.From = "Jane Doe";
  m1.To = "All";
  m1.Subject = "Spring meeting of the sysops";
  m1.DateTime = "14 Mar 26  10:20:30";
  m1.Text =
      "AREA:GENERAL\r\x01MSGID: 1:234/100 5f3a2b10\r\x01PID: FMail 2.1\r"
      "\x01TZUTC: 0100\r\x01"
      "CHRS: IBMPC 2\r"
      "Hello all,\r\r"
      "the spring meeting of the sysops of our net will take place\x8D"
      "at the usual restaurant on the first Saturday in April, and\x8D"
      "everybody who runs a node is welcome to come along.\r\r"
      "JS> Will there be a talk about the new nodelist format?\x8D"
      "JS> I would like to hear about it.\r\r"
      "Yes, Jim will give it.\r\r"
      "--- FMail 2.1\r * Origin: Doe's Place, Springfield (1:234/100)\r"
      "SEEN-BY: 234/56 100 200\r\x01PATH: 234/100\r";
  Write(dir / "FIDO" / "GENERAL" / "2.MSG", boardkit::MakeStoredMessage(m1));

  // Another program's message: lower-case name, CR LF line ends, no NUL.
  boardkit::StoredMessage m2;
  m2.From = "Jim Smith";
  m2.To = "Jane Doe";
  m2.Subject = "Re: Spring meeting";
  m2.DateTime = "15 Mar 26  08:05:12";
  m2.Text =
      "\x01MSGID: 1:234/200 6a1b2c3d\r\n\x01REPLY: 1:234/100 5f3a2b10\r\n"
      "Hi Jane,\r\n\r\nI will bring the slides.\r\n\r\n--- GoldED+\r\n"
      " * Origin: Jim's Tech Corner (1:234/200)\r\nSEEN-BY: 234/56 100\r\n";
  m2.TrailingNul = false;
  Write(dir / "FIDO" / "GENERAL" / "3.msg", boardkit::MakeStoredMessage(m2));

  boardkit::StoredMessage m3;
  m3.From = "Ann Lee";
  m3.To = "All";
  m3.Subject = "Modem settings for V.34";
  m3.DateTime = "16 Mar 26  19:44:02";
  m3.Text =
      "AREA:TECH\rWhich init string do you use for a V.34 modem?\r\r--- \r"
      " * Origin: Lee's Line (1:234/300)\r";
  Write(dir / "FIDO" / "TECH" / "2.MSG", boardkit::MakeStoredMessage(m3));
}

int Create(const fs::path& dir, bool drive_paths) {
  // Never over a board: the files below would replace its configuration,
  // conference table and headers.
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
    std::cerr << dir.string() << " is not empty: a sample board is made only in a new or empty "
              << "directory\n";
    return 1;
  }
  // A DOS configuration names its directories with a drive; DRIVES.CFG says
  // where drive C: lies here.
  const std::string c = drive_paths ? "C:\\" : "";
  if (drive_paths) Write(dir / "DRIVES.CFG", "C=" + dir.string() + "\n");
  boardkit::ConfigFields config;
  config.MessageTextPath = c + "MSGS\\";
  config.BoardPath = c + "MSGS\\";
  config.DataPath = c + "DATA\\";
  config.ConferenceCount = 1;
  Write(dir / "CONFIG.BBS", boardkit::MakeConfig(config));

  boardkit::ConfEntry general{1,
                              "GENERAL",
                              "General Chat",
                              "Quorvane/2 QvnMail",
                              "The Sample Board, Springfield",
                              "1:234/56",
                              c + "FIDO\\GENERAL\\"};
  boardkit::ConfEntry tech{1,
                           "TECH",
                           "Technical Corner",
                           "Quorvane/2 QvnMail",
                           "The Sample Board, Springfield",
                           "1:234/56",
                           (drive_paths ? "c:\\" : "") + std::string("fido\\tech\\")};
  Write(dir / "FIDOCONFS.DAT", boardkit::MakeConfTable({general, tech}));

  boardkit::Bytes boards = BoardRecordBytes("General Chat", "GENERAL", 100);
  boardkit::Bytes tech_board = BoardRecordBytes("Technical Corner", "TECH", 50);
  boards.insert(boards.end(), tech_board.begin(), tech_board.end());
  Write(dir / "MSGS" / "BOARDDIR", boards);
  Write(dir / "MSGS" / "GENERAL.BUL", std::string());
  Write(dir / "MSGS" / "TECH.BUL", std::string());
  fs::create_directories(dir / "DATA", ec);
  if (!g_failed.empty()) {
    std::cerr << g_failed << " cannot be written\n";
    return 1;
  }
  fs::current_path(dir, ec);
  if (ec || !qvn::CreateEmptyTextStore("MSGS\\")) {
    std::cerr << "cannot create the text store in " << dir << "\n";
    return 1;
  }
  // The DOS names of the store.
  fs::rename("MSGS/Text", "MSGS/TEXT", ec);
  fs::rename("MSGS/BlockMap", "MSGS/BLOCKMAP", ec);
  WriteIncoming(".");
  if (!g_failed.empty()) {
    std::cerr << g_failed << " cannot be written\n";
    return 1;
  }
  return 0;
}

// A caller writes a message on the board: its header is stamped a few seconds
// from now, after the last Toss.
int Post(const fs::path& dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  qvn::TextStore store;
  qvn::HeaderFile headers;
  if (ec || !store.Open("MSGS\\") || !headers.Open("MSGS\\GENERAL.BUL")) {
    std::cerr << "no sample board in " << dir << "\n";
    return 1;
  }
  qvn::MessageText text;
  const char* lines[] = {"Thanks for the news about the meeting, Jane!",
                         "I will be there, and I can bring the projector for Jim's talk about",
                         "the nodelist.", ""};
  for (const char* line : lines) text.Lines[++text.LineCount] = line;
  std::time_t later = std::time(nullptr) + 2;
  std::tm local{};
  localtime_r(&later, &local);
  qvn::MessageHeader h;
  h.From = "The Sysop";
  h.To = "Jane Doe";
  h.Subject = "Re: Spring meeting";
  h.UserNote = "see you there";
  h.Written = qvn::PackDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec);
  h.TextStart = store.WriteMessageText(text);
  h.SenderName = h.From;
  int32_t count = headers.Count();
  h.Number = headers.NumberAfter(count);
  if (auto written = headers.Write(count + 1, h); !written.ok()) {
    std::cerr << written.error().reason << "\n";
    return 1;
  }
  headers.Close();
  store.Close();
  std::cout << "A caller posts \"" << h.Subject << "\" to " << h.To << " on General Chat.\n";
  return 0;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20)
      out += "^" + std::string(1, static_cast<char>(b + '@'));
    else
      out += c;
  }
  return out;
}

int Show(const fs::path& dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  qvn::TextStore store;
  if (ec || !store.Open("MSGS\\")) {
    std::cerr << "no sample board in " << dir << "\n";
    return 1;
  }
  for (const char* board : {"GENERAL", "TECH"}) {
    qvn::HeaderFile headers;
    if (!headers.Open(std::string("MSGS\\") + board + ".BUL")) continue;
    std::cout << "  board " << board << ": " << headers.Count() << " message(s)\n";
    while (auto next = headers.ReadNext()) {
      const qvn::MessageHeader& h = *next;
      std::cout << "    #" << h.Number << " from " << h.From << " to " << h.To << ": " << h.Subject
                << (h.FromNetwork ? "  (from FidoNet)" : "  (local)") << "\n";
      qvn::MessageText text;
      store.ReadMessageText(h.TextStart, text);
      for (int k = 1; k <= text.LineCount; ++k)
        std::cout << "      | " << Printable(text.Lines[k]) << "\n";
    }
  }
  store.Close();
  for (const char* sub : {"FIDO/GENERAL", "FIDO/TECH"}) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sub, ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::cout << "  " << sub << ":";
    for (const std::string& n : names) std::cout << " " << n;
    std::ifstream mark(std::string(sub) + "/HIGHMARK.DAT", std::ios::binary);
    unsigned char b[2];
    if (mark.read(reinterpret_cast<char*>(b), 2))
      std::cout << "  (HIGHMARK.DAT = " << (b[0] | (b[1] << 8)) << ")";
    std::cout << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argc > 0 ? fs::path(argv[0]).filename().string() : "MakeSampleBoard";
  std::string usage = "usage: " + name + " create|create-drives|post|show DIR\n";
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--help") {
      std::cout << usage
                << "  create DIR         a sample board as copied from DOS, echo-mail waiting\n"
                   "  create-drives DIR  the same with C:\\ paths and a DRIVES.CFG mapping C: to "
                   "DIR\n"
                   "  post DIR           a caller writes a local message on GENERAL\n"
                   "  show DIR           the boards' headers and texts, the message directories\n";
      return 0;
    }
    if (word == "--version") {
      std::cout << name << " " << dos::VersionText() << "\n";
      return 0;
    }
  }
  if (argc != 3) {
    std::cerr << usage;
    return 2;
  }
  std::string verb = argv[1];
  fs::path dir = fs::absolute(argv[2]);
  if (verb == "create") return Create(dir, false);
  if (verb == "create-drives") return Create(dir, true);
  if (verb == "post") return Post(dir);
  if (verb == "show") return Show(dir);
  std::cerr << usage;
  return 2;
}
