// CONFIG.BBS, the board's system configuration: one 5440-byte record written
// by the board's set-up and only read here. Only the fields these programs
// use are named; the rest belong to the board program.
//
//   OFFSET SIZE DESCRIPTION
//        0    1 VersionCode, 1 for this release
//      244   81 AreaListPath, string of up to 80 (old file-area layout)
//      325   81 MessageTextPath, string of up to 80 ("Text" and "BlockMap")
//      487   81 BoardPath, string of up to 80 (board directories, header files)
//     1218    1 ComPort, counted from 1
//     4369    1 PrintLog, nonzero: activity entries go to the printer
//     4371    2 ConferenceCount, signed 16-bit
//     4632  260 prompt and message texts, board settings (preset by the loader)
//     4893    1 KeepFossil, nonzero: leave the FOSSIL driver alone on a stop
//     5359   81 DataPath, string of up to 80
//
// Directory fields are plain prefixes: file names are appended directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qvn {

inline constexpr size_t kSystemConfigSize = 5440;

namespace config_offsets {
inline constexpr size_t kVersionCode = 0, kAreaListPath = 244, kMessageTextPath = 325,
                        kBoardPath = 487, kComPort = 1218, kPrintLog = 4369,
                        kConferenceCount = 4371, kKeepFossil = 4893, kDataPath = 5359;
}  // namespace config_offsets
static_assert(config_offsets::kDataPath + 81 == kSystemConfigSize);

struct SystemConfig {
  std::array<uint8_t, kSystemConfigSize> Bytes{};

  uint8_t VersionCode() const { return Bytes[config_offsets::kVersionCode]; }
  std::string AreaListPath() const;
  std::string MessageTextPath() const;
  std::string BoardPath() const;
  uint8_t ComPort() const { return Bytes[config_offsets::kComPort]; }
  uint8_t PrintLog() const { return Bytes[config_offsets::kPrintLog]; }
  int16_t ConferenceCount() const;
  uint8_t KeepFossil() const { return Bytes[config_offsets::kKeepFossil]; }
  std::string DataPath() const;
};

// The program's one configuration record, all zero until loaded.
SystemConfig& TheSystemConfig();

// The release text each program names in the version message.
inline constexpr std::string_view kReleaseText23 = "23\xE1";
inline constexpr std::string_view kReleaseText24 = "24\xE1";

// Loads CONFIG.BBS from the current directory into `TheSystemConfig()`.
// Returns 0 when the record is loaded and carries version code 1. Otherwise
// the console has its message and the result is the exit code the program
// must end with: 5 when the file cannot be opened for reading and writing, 4
// for another version code.
int LoadSystemConfig(std::string_view release_text);

// Checks that MessageTextPath and BoardPath, when they name a drive ("C:\QVN\"),
// name one mapped in the drive table; the error (exit code 3) names the path,
// the drive and the two ways to map it.
dos::Result<void> CheckMessagePathDrives(const SystemConfig& config);

}  // namespace qvn
