#include "common/config.h"

#include "common/bytes.h"
#include "platform/access.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/drives.h"

namespace qvn {

std::string SystemConfig::AreaListPath() const {
  return GetPString(Bytes, config_offsets::kAreaListPath, 80);
}
std::string SystemConfig::MessageTextPath() const {
  return GetPString(Bytes, config_offsets::kMessageTextPath, 80);
}
std::string SystemConfig::BoardPath() const {
  return GetPString(Bytes, config_offsets::kBoardPath, 80);
}
int16_t SystemConfig::ConferenceCount() const {
  return GetS16(Bytes, config_offsets::kConferenceCount);
}
std::string SystemConfig::DataPath() const {
  return GetPString(Bytes, config_offsets::kDataPath, 80);
}

SystemConfig& TheSystemConfig() {
  static SystemConfig config;
  return config;
}

namespace {
// The values the loader puts in before reading; they survive only where the
// file is too short to cover them.
void Preset(std::span<uint8_t> b) {
  PutPString(b, 4632, 35, "[System/1] Password:");
  PutPString(b, 4668, 35, "[System/2] Password:");
  PutPString(b, 4704, 35, "[System/3] Password:");
  PutPString(b, 4740, 35, "Enter your Handle or User Number:");
  PutPString(b, 4776, 35, "Disconnecting: TTY1");
  PutPString(b, 4812, 35, "Invalid Choice!");
  b[4848] = 1;
  b[4849] = 1;
  struct {
    size_t at;
    uint16_t value;
  } const words[] = {{4850, 50}, {4852, 5},   {4854, 10}, {4856, 25}, {4858, 25},
                     {4860, 5},  {4862, 1},   {4864, 9},  {4866, 3},  {4868, 13},
                     {4870, 12}, {4872, 14},  {4874, 4},  {4876, 5},  {4880, 20},
                     {4882, 5},  {4884, 100}, {4886, 4},  {4888, 10}};
  for (auto w : words) Put16(b, w.at, w.value);
  b[4878] = 1;
  b[4879] = 1;
  b[4890] = 1;
  b[4891] = 1;
}
}  // namespace

int LoadSystemConfig(std::string_view release_text) {
  SystemConfig& config = TheSystemConfig();
  dos::File file;
  bool opened = file.Open("CONFIG.BBS", dos::OpenMode::ReadWrite);
  config.Bytes.fill(0);
  Preset(config.Bytes);
  if (!opened) {
    dos::DiscardIoResult();
    dos::ConsoleWriteLine("CONFIG.BBS not found!  Please configure Quorvane/2!");
    // The file may well be there: then the sysop needs the real reason.
    std::string why = dos::AccessProblem("CONFIG.BBS", true);
    if (!why.empty()) {
      dos::ConsoleWriteLine(why);
      dos::ConsoleErrorLine(why);
    }
    return 5;
  }
  // A short file leaves the rest of the record as preset.
  file.Read(config.Bytes);
  file.Close();
  dos::DiscardIoResult();
  if (config.VersionCode() == 1) return 0;
  dos::ConsoleWriteLine(
      "According to the version code in CONFIG.BBS, your system was set up using");
  dos::ConsoleWriteLine(std::string("Quorvane/2 ") + "1.0x or 2.0x" +
                        ".  Please run the appropriate conversion programs to");
  dos::ConsoleWriteLine("convert to this version, " + std::string(release_text) + ".");
  return 4;
}

dos::Result<void> CheckMessagePathDrives(const SystemConfig& config) {
  QVN_TRY(dos::CheckDrive(config.MessageTextPath()));
  QVN_TRY(dos::CheckDrive(config.BoardPath()));
  return {};
}

}  // namespace qvn
