// The steps both converters share: converting an open old file record by
// record into a work file that is complete on disk before anything else
// happens, and putting a finished file in place without a moment at which
// neither the old nor the new file exists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/report.h"
#include "platform/dosfile.h"
#include "platform/result.h"
#include "platform/wholefile.h"

namespace qvn {

// Every step gives back a dos::Result whose error's reason is what failed,
// in words for the report line ("writing WORK\OUTF.!!! failed (disk full)").

// Words for the latest failed file operation ("disk full").
std::string LastErrorText();

// A converter's report line about a file: "<path> (<Linux path>): <what>",
// the path as configured and the Linux path it names, so that the sysop can
// look at the file. It goes out as the run's failure or note.
std::string FileLine(std::string_view path, std::string_view what);

// The name a file has on disk (any letter case), without its directory;
// `fallback` when no such file exists.
std::string OnDiskName(std::string_view dos_path, std::string_view fallback);

using RecordConverter = void (*)(std::span<const uint8_t> old_record, std::span<uint8_t> record);
// A RecordConverter made of a layout's conversion of one old record of
// `kOldSize` bytes (ConvertAreaRecord, ConvertBoardRecord).
template <size_t kOldSize, auto kConvert>
void ConvertRecord(std::span<const uint8_t> old_record, std::span<uint8_t> record) {
  const auto converted = kConvert(std::span<const uint8_t, kOldSize>(old_record.data(), kOldSize));
  std::copy(converted.begin(), converted.end(), record.begin());
}

struct ConvertedFile {
  int64_t records = 0;
  // Bytes missing from a trailing partial record (0 when the old file held
  // whole records only); they were converted as zeros.
  size_t missing_bytes = 0;
};

// Creates `work_path` and fills it with the converted records of `old_file`,
// read from its start while its position is short of its size; then flushes
// and closes it. On a failure the work file is deleted again and the old file
// is left as it is.
dos::Result<ConvertedFile> ConvertIntoWorkFile(dos::File& old_file, size_t old_record_size,
                                               size_t record_size, RecordConverter convert,
                                               std::string_view work_path);

// A finished file is put in place with dos::MoveFileInPlace (a rename, or
// across file systems a flushed copy renamed beside the target).

// Creates an empty file (none of that name may be there) and flushes its
// directory `dir`. The error's reason is the failure's words alone.
dos::Result<void> CreateEmptyFile(std::string_view path, std::string_view dir);

// One old file to convert and where its converted file goes.
struct Conversion {
  std::string old_path;
  size_t old_record_size = 0;
  size_t record_size = 0;
  RecordConverter convert = nullptr;
  // Tells a file that is already in the new layout.
  bool (*holds_new_layout)(dos::File& file) = nullptr;
  std::string_view record_kind;  // "board", "file-area": for the report lines
  RunReport* report = nullptr;   // the converter's run report
  std::string work_path;
  std::string target_dir, target_name, copy_name;
};

enum class ConversionStatus {
  Converted,           // the converted file is in place
  ConvertedButFaulty,  // it is in place, but a later step failed (reported)
  AlreadyConverted,    // the old file holds the new layout and was left alone
};

struct ConversionDone {
  ConversionStatus status = ConversionStatus::Converted;
  int64_t records = 0;  // records converted (0 when already converted)
};

// Converts `c.old_path` through the work file and puts the result in place
// as `c.target_dir` + `c.target_name`. The old file is opened for reading and
// writing, as every board file is, so a read-only one is left unconverted.
// Writes a report line for everything but a clean conversion. The error: the
// file was left unconverted, nothing changed but its report line (the
// error's reason). The old file itself is never deleted here: when the
// target is another file, deleting it is the caller's step.
dos::Result<ConversionDone> ConvertFile(const Conversion& c);

}  // namespace qvn
