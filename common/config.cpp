/*
 * Reads the configuration record over a set of presets and lets the run go on only when its
 * version code is 1. The drive check takes its paths from that record, so it belongs after a
 * successful load. A failed load is told on the console and also returned as a stop.
 */
#include "common/config.h"

#include "common/bytes.h"
#include "platform/access.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"

namespace qvn {

namespace {
// The values the loader puts in before reading; they survive only where the
// file is too short to cover them.
void Preset(std::span<uint8_t> b) {
  using namespace config_fields;
  constexpr std::string_view kTexts[6] = {
      "[System/1] Password:", "[System/2] Password:",
      "[System/3] Password:", "Enter your Handle or User Number:",
      "Disconnecting: TTY1",  "Invalid Choice!"};
  // Paired by index with kPresetWords: the fifteenth value, 20, lands at 4880, past the byte
  // fields at 4878 and 4879.
  constexpr uint16_t kWords[19] = {50, 5,  10, 25, 25, 5, 1,   9, 3, 13,
                                   12, 14, 4,  5,  20, 5, 100, 4, 10};
  for (size_t i = 0; i < 6; ++i) kPresetTexts[i].Put(b, kTexts[i]);
  for (ByteField f : kPresetBytes) f.Put(b, 1);
  for (size_t i = 0; i < 19; ++i) kPresetWords[i].Put(b, kWords[i]);
}
}  // namespace

bool ConfigFileHere() { return dos::RegularFileExists(kConfigFileName); }

dos::Result<void> LoadSystemConfig(SystemConfig& config, std::string_view release_text,
                                   ConfigAccess access) {
  const bool for_writing = access == ConfigAccess::ReadWrite;
  dos::File file;
  bool opened =
      file.Open(kConfigFileName, for_writing ? dos::OpenMode::ReadWrite : dos::OpenMode::ReadOnly);
  // Clearing must come before the presets, or it would wipe them, and both before the read that
  // overwrites them.
  config.Bytes.fill(0);
  Preset(config.Bytes);
  if (!opened) {
    dos::ConsoleWriteLine("CONFIG.BBS not found!  Please configure Quorvane/2!");
    // The file may well be there: then the sysop needs the real reason.
    std::string why = dos::AccessProblem(kConfigFileName, for_writing);
    if (!why.empty()) dos::ConsoleWriteLine(why);
    // An empty reason is taken to mean the file is absent; only then is the advice about the
    // directory given.
    if (why.empty())
      why = "CONFIG.BBS is not in " + dos::HostPathOf("") +
            ": run it from the board's home, where CONFIG.BBS lies";
    return dos::Error::Stop(dos::kExitNoConfig, why);
  }
  // A short file leaves the rest of the record as preset.
  file.Read(config.Bytes);
  file.Close();
  // No preset covers byte 0, so an empty file leaves the code at 0 and is turned away here.
  if (config.VersionCode() == 1) return {};
  dos::ConsoleWriteLine(
      "According to the version code in CONFIG.BBS, your system was set up using");
  dos::ConsoleWriteLine(std::string("Quorvane/2 ") + "1.0x or 2.0x" +
                        ".  Please run the appropriate conversion programs to");
  dos::ConsoleWriteLine("convert to this version, " + std::string(release_text) + ".");
  return dos::Error::Stop(dos::kExitOtherVersion,
                          "CONFIG.BBS carries version code " +
                              std::to_string(config.VersionCode()) +
                              ", not 1: it was set up by another release of the board");
}

dos::Result<void> CheckMessagePathDrives(const SystemConfig& config) {
  // The first error ends the check, so the board path is looked at only once the text path passes.
  QVN_TRY(dos::CheckDrive(config.MessageTextPath()));
  QVN_TRY(dos::CheckDrive(config.BoardPath()));
  return {};
}

}  // namespace qvn
