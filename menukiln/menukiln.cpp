#include "menukiln/menukiln.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/config.h"
#include "common/util.h"
#include "menulib/menulibrary.h"
#include "menulib/screencode.h"
#include "platform/boardlock.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"

namespace qvn::menukiln {
namespace {

std::string ErrorText(int16_t code) {
  return dos::LastErrorWords(code) + " (error " + std::to_string(code) + ")";
}

// The run stops at the first failed file operation with its error number as
// exit code.
dos::Error Failure(int16_t code, std::string message) {
  return dos::Error::Stop(code, "MenuKiln: " + std::move(message) + ": " + ErrorText(code), code);
}

// Compiles one screen file and appends its record to the library being built
// in memory.
dos::Result<void> CompileInto(std::string& library, const std::string& screen_file) {
  auto read = dos::ReadWholeFile(screen_file);
  if (!read.ok()) return Failure(read.error().code, "cannot read " + screen_file);
  std::string source(read->begin(), read->end());
  CompiledScreen compiled = CompileScreen(source);
  if (compiled.error != 0)
    return Failure(compiled.error, screen_file + " ends inside an escape sequence");
  // The record has room for 6000 bytes of code; the board would draw a cut
  // screen without telling anyone, so the sysop has to shorten it.
  if (compiled.code.size() > kMaxCodeLength)
    return dos::Error::Stop(kScreenTooLarge, "MenuKiln: " + screen_file + " compiles to " +
                                                 std::to_string(compiled.code.size()) +
                                                 " bytes of screen code, more than the " +
                                                 std::to_string(kMaxCodeLength) +
                                                 " a menu record holds");
  MenuRecordBytes record = EncodeMenuRecord(screen_file, compiled.code);
  library.append(record.begin(), record.end());
  return {};
}

// The screen file that `library_name` names, if it names one of the menus'
// screens (in any spelling, or through a link), else "". Creating the library
// would empty that screen before it is read, and the sysop's screen is lost.
std::string ScreenNamedBy(const std::string& library_name) {
  std::string library = dos::ResolvePath(library_name);
  for (std::string_view menu : kMenuNames) {
    for (std::string_view extension : {kAnsiExtension, kAsciiExtension}) {
      std::string screen_file = std::string(menu) + std::string(extension);
      std::error_code ignored;
      if (std::filesystem::equivalent(library, dos::ResolvePath(screen_file), ignored))
        return screen_file;
    }
  }
  return {};
}

}  // namespace

namespace {

constexpr std::string_view kAbout =
    "Usage: MenuKiln LIBRARY\n"
    "Compiles the ANSI (.ans) and plain (.asc) screens of the board's 24 menus in\n"
    "the current directory into the menu library LIBRARY, 48 records of 6018\n"
    "bytes. The library is replaced only when every screen has been compiled;\n"
    "otherwise an old one stays as it was. Without LIBRARY: the format line.\n";

constexpr std::string_view kExitCodes =
    "  0    the library was written\n"
    "  1    a screen compiles to more than a record holds, or LIBRARY is a screen\n"
    "  2    the command line is wrong, or a screen is missing (file not found)\n"
    "  3    DRIVES.CFG is wrong, or LIBRARY is on a drive it does not map\n"
    "  75   another run holds the board's lock (QVNMAIL.LCK)\n"
    "  100  a screen ends inside an escape sequence\n"
    "  other  the DOS error number of the file operation that failed (3 path not\n"
    "       found, 5 access denied, 101 disk full), named on stderr\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  const std::string usage = dos::UsageText(kAbout, "", kExitCodes);
  const dos::CommandLine command_line{"MenuKiln", usage};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  if (args.empty()) {
    dos::ConsoleWriteLine("The format for menukiln is as follows:");
    dos::ConsoleWriteLine("  MenuKiln FILENAME.LIB");
    return {};
  }
  dos::ConsoleWriteLine("Menukiln v1.00 written for Quorvane/2");
  // Two compiles at once would share the library's temporary: one run at a
  // time, as every program that writes board files. The lock lives in the
  // board's home, where CONFIG.BBS lies; screens compiled elsewhere make no
  // lock file there.
  dos::BoardLock lock;
  if (ConfigFileHere()) lock = QVN_TRY(dos::TakeBoardLock("MenuKiln"));
  // LIBRARY may name a drive of the old machine ("C:\QVN\MENUS.LIB").
  if (auto drives = dos::LoadDriveTable(); !drives.ok())
    return dos::Error::Stop(dos::kExitMissingFile, "MenuKiln: " + drives.error().reason);
  if (auto mapped = dos::CheckDrive(args[0]); !mapped.ok())
    return dos::Error::Stop(dos::kExitMissingFile, "MenuKiln: " + mapped.error().reason);
  const std::string& library_name = args[0];
  std::string screen = ScreenNamedBy(library_name);
  if (!screen.empty())
    return dos::Error::Stop(kLibraryIsScreen, "MenuKiln: " + library_name + " is a menu screen (" +
                                                  screen + "); give the library another name");
  // A read-only library would only be refused after every screen was read.
  if (dos::IsReadOnly(library_name))
    return Failure(dos::kAccessDenied, "cannot create " + library_name + " (read-only)");

  // The library is built whole in memory (48 records, under 300 KB) and takes
  // the old one's place only when every screen went in: the board never finds
  // a short library, and a failed run leaves the old one as it was.
  std::string library;
  library.reserve(2 * kMenuCount * kMenuRecordSize);
  for (std::string_view menu : kMenuNames) {
    dos::ConsoleWriteLine(menu);
    for (std::string_view extension : {kAnsiExtension, kAsciiExtension}) {
      std::string screen_file = std::string(menu) + std::string(extension);
      if (!WritableFileExists(screen_file)) {
        dos::ConsoleWriteLine(screen_file + " does not exist");
        return dos::Error::Stop(kScreenMissing, "MenuKiln: " + screen_file + " is missing; " +
                                                    library_name + " was not written");
      }
      QVN_TRY(CompileInto(library, screen_file));
    }
  }
  auto installed = dos::InstallWholeFile(library_name, library);
  if (!installed.ok()) return Failure(installed.error().code, "cannot write " + library_name);
  return {};
}

}  // namespace qvn::menukiln
