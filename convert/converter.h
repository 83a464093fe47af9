// The run both converters share: the command line, CONFIG.BBS and the drive
// table, the board's lock, then every conference converted one at a time,
// each step in the run log and every failure in the run's report.
#pragma once

#include <string_view>

#include "common/config.h"
#include "common/report.h"
#include "platform/program.h"
#include "platform/result.h"

namespace qvn {

// The exit codes both converters' --help text ends with.
inline constexpr std::string_view kConverterExitCodes =
    "  0   every conference was converted (or was already)\n"
    "  1   something was left unconverted, named on the output\n"
    "  2   the command line is wrong\n"
    "  3   a board file needed is missing or unreadable, or a drive is not mapped\n"
    "  4   CONFIG.BBS carries another version code\n"
    "  5   CONFIG.BBS cannot be opened\n"
    "  75  another run holds the board's lock (QVNMAIL.LCK)\n";

// What tells one converter from the other.
struct Converter {
  std::string_view program;       // "AreaConv": --version, stderr and the run log
  std::string_view about;         // --help's text before the options and exit codes
  std::string_view release_text;  // the version code CONFIG.BBS must carry
  // A check of the loaded configuration before the lock, or nullptr: an
  // error stops the run with nothing on the board touched.
  dos::Result<void> (*check)(const SystemConfig& config, const RunReport& report) = nullptr;
  // Converts one conference's files; false when something of it was left
  // (each thing named in the report).
  bool (*convert_conference)(const SystemConfig& config, int conference,
                             RunReport& report) = nullptr;
};

// A converter's whole run. The command line first: --help, --version and a
// wrong word touch nothing. Then CONFIG.BBS (for reading and writing, the
// board's rule), the drive table and the drives of AreaListPath, BoardPath
// and DataPath; nothing is made before CONFIG.BBS is found, and once it is,
// a fatal stop is logged with its reason and exit code. Then the board's
// lock, before any file is touched (waiting as QVN_LOCK_WAIT says; exit code
// 75 when another run keeps it), and conferences 1 to the configured count,
// the start, every file and the end with the exit code in the run log. The
// error when a conference was left incomplete has exit code 1.
dos::Result<void> RunConverter(const Converter& converter, const dos::Args& args);

}  // namespace qvn
