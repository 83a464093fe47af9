#include "menukiln/menukiln.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/util.h"
#include "menukiln/menulibrary.h"
#include "menukiln/screencode.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/wholefile.h"

namespace qvn {
namespace {

std::string ErrorText(int16_t code) {
  return std::string(dos::DosErrorName(code)) + " (error " + std::to_string(code) + ")";
}

// The run stops at the first failed file operation with its error number as
// exit code.
dos::Error Failure(int16_t code, std::string message) {
  return dos::Error::Stop(code, "MenuKiln: " + std::move(message) + ": " + ErrorText(code), code);
}

// Compiles one screen file and appends its record to the library. Returns an
// exit code other than 0 when the run must stop.
dos::Result<void> CompileInto(dos::File& library, const std::string& screen_file) {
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
  int64_t record_start = library.Position();
  if (!library.Write(record)) {
    int16_t write_error = dos::LastDosError();
    // Keep the library to whole records: the records written before stay.
    if (library.Seek(record_start)) library.Truncate();
    return Failure(write_error, "cannot write the record of " + screen_file);
  }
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

}  // namespace qvn

namespace menukiln {

dos::Result<void> Run(const dos::Args& args) {
  using namespace qvn;
  if (args.empty()) {
    dos::ConsoleWriteLine("The format for menukiln is as follows:");
    dos::ConsoleWriteLine("  MenuKiln FILENAME.LIB");
    return {};
  }
  dos::ConsoleWriteLine("Menukiln v1.00 written for Quorvane/2");
  const std::string& library_name = args[0];
  std::string screen = ScreenNamedBy(library_name);
  if (!screen.empty())
    return dos::Error::Stop(kLibraryIsScreen, "MenuKiln: " + library_name + " is a menu screen (" +
                                                  screen + "); give the library another name");
  dos::File library;
  if (!library.Create(library_name))
    return Failure(dos::LastDosError(), "cannot create " + library_name);

  for (std::string_view menu : kMenuNames) {
    dos::ConsoleWriteLine(menu);
    for (std::string_view extension : {kAnsiExtension, kAsciiExtension}) {
      std::string screen_file = std::string(menu) + std::string(extension);
      if (!WritableFileExists(screen_file)) {
        // A missing screen ends the run as a normal one: the records so far
        // stay in the library.
        dos::ConsoleWriteLine(screen_file + " does not exist");
        if (!library.Close()) return Failure(dos::LastDosError(), "cannot close " + library_name);
        return {};
      }
      QVN_TRY(CompileInto(library, screen_file));
    }
  }
  if (!library.Close()) return Failure(dos::LastDosError(), "cannot close " + library_name);
  return {};
}

}  // namespace menukiln
