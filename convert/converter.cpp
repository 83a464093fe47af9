#include "convert/converter.h"

#include <algorithm>
#include <string>

#include "common/boardfiles.h"
#include "platform/boardlock.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"

namespace qvn {

namespace {

// A fatal stop once CONFIG.BBS was found: its reason goes into the run log
// with the exit code, and on stderr with the program's name.
dos::Error Fatal(const RunReport& report, dos::Error error) {
  report.Log("end: exit code " + std::to_string(error.exit_code) + " (" + error.reason + ")");
  error.reason = report.Program() + ": " + error.reason;
  return error;
}

dos::Result<void> LoadConverterConfig(std::string_view release_text, SystemConfig& config,
                                      const RunReport& report) {
  if (auto loaded = LoadSystemConfig(config, release_text); !loaded.ok()) {
    // In a directory that is not the board's home nothing is made, not even
    // the log.
    if (!ConfigFileHere()) return loaded;
    return Fatal(report, loaded.release_error());
  }
  if (auto drives = dos::LoadDriveTable(); !drives.ok())
    return Fatal(report, drives.release_error());
  for (const std::string& path : {config.AreaListPath(), config.BoardPath(), config.DataPath()})
    if (auto mapped = dos::CheckDrive(path); !mapped.ok())
      return Fatal(report, mapped.release_error());
  return {};
}

dos::Result<void> RunConversions(const Converter& converter, const SystemConfig& config,
                                 RunReport& report) {
  auto lock = dos::TakeBoardLock(report.Program());
  if (!lock.ok()) return Fatal(report, lock.release_error());
  QVN_TRY(CheckRunLog(report.Program()));
  const int count = config.ConferenceCount();
  report.Log("start: " + std::to_string(std::max(count, 0)) + " conferences");
  int incomplete = 0;
  for (int conference = 1; conference <= count; ++conference)
    if (!converter.convert_conference(config, conference, report)) ++incomplete;
  if (incomplete == 0) {
    report.Log("end: exit code 0");
    return {};
  }
  const std::string left = std::to_string(incomplete) + " of " + std::to_string(count) +
                           " conferences left incomplete (named above)";
  report.Log("end: " + left + "; exit code " + std::to_string(dos::kExitIncomplete));
  return dos::Error::Stop(dos::kExitIncomplete, report.Program() + ": " + left);
}

}  // namespace

dos::Result<void> RunConverter(const Converter& converter, const dos::Args& args) {
  const std::string usage = dos::UsageText(converter.about, "", kConverterExitCodes);
  const dos::CommandLine command_line{converter.program, usage, false};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  RunReport report(converter.program, kPlainReportStyle);
  // The board's configuration, loaded once; the conversion gets it as a value.
  SystemConfig config;
  QVN_TRY(LoadConverterConfig(converter.release_text, config, report));
  if (converter.check != nullptr) QVN_TRY(converter.check(config, report));
  return RunConversions(converter, config, report);
}

}  // namespace qvn
