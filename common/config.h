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

#include "common/bytes.h"
#include "platform/result.h"

namespace qvn {

inline constexpr size_t kSystemConfigSize = 5440;

namespace config_fields {
inline constexpr ByteField kVersionCode{0};
inline constexpr PStringField<80> kAreaListPath{244};
inline constexpr PStringField<80> kMessageTextPath{325};
inline constexpr PStringField<80> kBoardPath{487};
inline constexpr ByteField kComPort{1218};
inline constexpr ByteField kPrintLog{4369};
inline constexpr S16Field kConferenceCount{4371};
inline constexpr ByteField kKeepFossil{4893};
inline constexpr PStringField<80> kDataPath{5359};

// The board program's prompt and message texts and settings, preset by the
// loader before reading: they survive only where the file is too short to
// cover them.
inline constexpr PStringField<35> kPresetTexts[6] = {{4632}, {4668}, {4704},
                                                     {4740}, {4776}, {4812}};
inline constexpr ByteField kPresetBytes[6] = {{4848}, {4849}, {4878}, {4879}, {4890}, {4891}};
inline constexpr U16Field kPresetWords[19] = {
    {4850}, {4852}, {4854}, {4856}, {4858}, {4860}, {4862}, {4864}, {4866}, {4868},
    {4870}, {4872}, {4874}, {4876}, {4880}, {4882}, {4884}, {4886}, {4888}};
}  // namespace config_fields
static_assert(config_fields::kPresetTexts[5].End() == 4848);
static_assert(config_fields::kPresetWords[18].End() == 4890);
static_assert(config_fields::kDataPath.End() == kSystemConfigSize);

struct SystemConfig {
  std::array<uint8_t, kSystemConfigSize> Bytes{};

  uint8_t VersionCode() const { return config_fields::kVersionCode.Get(Bytes); }
  std::string AreaListPath() const { return config_fields::kAreaListPath.Get(Bytes); }
  std::string MessageTextPath() const { return config_fields::kMessageTextPath.Get(Bytes); }
  std::string BoardPath() const { return config_fields::kBoardPath.Get(Bytes); }
  uint8_t ComPort() const { return config_fields::kComPort.Get(Bytes); }
  uint8_t PrintLog() const { return config_fields::kPrintLog.Get(Bytes); }
  int16_t ConferenceCount() const { return config_fields::kConferenceCount.Get(Bytes); }
  uint8_t KeepFossil() const { return config_fields::kKeepFossil.Get(Bytes); }
  std::string DataPath() const { return config_fields::kDataPath.Get(Bytes); }
};

// The release text each program names in the version message.
inline constexpr std::string_view kReleaseText23 = "23\xE1";
inline constexpr std::string_view kReleaseText24 = "24\xE1";

inline constexpr std::string_view kConfigFileName = "CONFIG.BBS";

// How a program opens CONFIG.BBS. The board's rule is for reading and
// writing, so that a read-only file counts as missing; QvnMail and the
// converters keep it. A program that only reads the board (BaseCheck
// without --repair, a read command) opens it for reading only.
enum class ConfigAccess { ReadWrite, ReadOnly };

// True when CONFIG.BBS is in the current directory: the directory is a
// board's home. Nothing is made in a directory that is not (no lock, no log).
bool ConfigFileHere();

// Loads CONFIG.BBS from the current directory into `config`, which a run
// does once, at its start. Succeeds when the record is loaded and carries
// version code 1. Otherwise the console has the board's message and the
// error is the stop the program ends with, its reason the line for stderr
// and the run log: exit code 5 when the file cannot be opened as `access`
// asks (`config` then holds the presets; the reason says whether it is not
// there, and what to do, or why it cannot be opened), 4 for another version
// code (`config` holds what was read). Nothing is created.
[[nodiscard]] dos::Result<void> LoadSystemConfig(SystemConfig& config,
                                                 std::string_view release_text,
                                                 ConfigAccess access = ConfigAccess::ReadWrite);

// Checks that MessageTextPath and BoardPath, when they name a drive ("C:\QVN\"),
// name one mapped in the drive table; the error (exit code 3) names the path,
// the drive and the two ways to map it.
dos::Result<void> CheckMessagePathDrives(const SystemConfig& config);

}  // namespace qvn
