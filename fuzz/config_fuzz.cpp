// The CONFIG.BBS loader on a whole file.
#include <array>
#include <cstdint>
#include <string>

#include "common/config.h"
#include "fuzz/fuzzboard.h"
#include "platform/program.h"

namespace {

// The record as the loader presets it, from an empty file.
const std::array<uint8_t, qvn::kSystemConfigSize>& PresetRecord() {
  static const std::array<uint8_t, qvn::kSystemConfigSize> preset = [] {
    qvnfuzz::Board& board = qvnfuzz::Board::Get();
    board.Clear();
    qvn::SystemConfig config;
    FUZZ_CHECK(dos::ExitCodeOf(qvn::LoadSystemConfig(config, qvn::kReleaseText23)) == 5,
               "no CONFIG.BBS gives 5");
    board.Write("CONFIG.BBS", "");
    (void)qvn::LoadSystemConfig(config, qvn::kReleaseText23);  // the presets are what is wanted
    return config.Bytes;
  }();
  return preset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& preset = PresetRecord();
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  // Mixed case: the name is found without regard to case.
  board.Write("Config.Bbs", qvnfuzz::AsText(data, size));

  qvn::SystemConfig config;
  int code = dos::ExitCodeOf(qvn::LoadSystemConfig(config, qvn::kReleaseText23));
  uint8_t version = size >= 1 ? data[0] : preset[0];
  FUZZ_CHECK(code == (version == 1 ? 0 : 4), "exit code " + std::to_string(code));
  // The file's bytes, and the preset record behind a short file.
  for (size_t i = 0; i < qvn::kSystemConfigSize; ++i)
    FUZZ_CHECK(config.Bytes[i] == (i < size ? data[i] : preset[i]),
               "record byte " + std::to_string(i));
  for (const std::string& path :
       {config.AreaListPath(), config.MessageTextPath(), config.BoardPath(), config.DataPath()})
    FUZZ_CHECK(path.size() <= 80, "a path of " + std::to_string(path.size()) + " characters");
  int16_t count = config.ConferenceCount();
  size_t at = qvn::config_fields::kConferenceCount.at;
  FUZZ_CHECK(static_cast<uint16_t>(count) == (config.Bytes[at] | config.Bytes[at + 1] << 8),
             "ConferenceCount");
  return 0;
}
