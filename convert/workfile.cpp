#include "convert/workfile.h"

#include <algorithm>
#include <vector>

#include "common/runlog.h"
#include "common/util.h"
#include "platform/boardlock.h"
#include "platform/console.h"
#include "platform/exitcodes.h"

namespace qvn {
namespace {

// Copies the whole of `from` into a new file `to` and flushes it. On a
// failure the partial copy is deleted.
StepResult CopyFile(std::string_view from, std::string_view to) {
  dos::File source;
  if (!source.Open(from, dos::OpenMode::ReadOnly))
    return StepResult::Failed("cannot open " + std::string(from) + " (" + LastErrorText() + ")");
  dos::File copy;
  if (!copy.Create(to))
    return StepResult::Failed("cannot create " + std::string(to) + " (" + LastErrorText() + ")");
  std::vector<uint8_t> buffer(64 * 1024);
  StepResult result;
  for (;;) {
    size_t got = source.Read(buffer);
    if (dos::LastDosError() != 0) {
      result =
          StepResult::Failed("reading " + std::string(from) + " failed (" + LastErrorText() + ")");
      break;
    }
    if (got == 0) break;
    if (!copy.Write(std::span<const uint8_t>(buffer.data(), got))) {
      result =
          StepResult::Failed("writing " + std::string(to) + " failed (" + LastErrorText() + ")");
      break;
    }
  }
  if (result.ok && !copy.Sync())
    result =
        StepResult::Failed("flushing " + std::string(to) + " failed (" + LastErrorText() + ")");
  if (result.ok && !copy.Close())
    result = StepResult::Failed("closing " + std::string(to) + " failed (" + LastErrorText() + ")");
  CloseAndClear(source);
  CloseAndClear(copy);
  if (!result.ok) {
    dos::DeleteFile(to);
  }
  return result;
}

}  // namespace

std::string LastErrorText() { return std::string(dos::DosErrorName(dos::LastDosError())); }

void Report(std::string_view program, std::string_view path, std::string_view what) {
  const std::string line = std::string(path) + ": " + std::string(what);
  dos::ConsoleWriteLine(line);
  dos::ConsoleErrorLine(std::string(program) + ": " + line);
  AppendRunLog(program, line);
}

void Note(std::string_view program, std::string_view path, std::string_view what) {
  const std::string line = std::string(path) + ": " + std::string(what);
  dos::ConsoleWriteLine(line);
  AppendRunLog(program, line);
}

std::string OnDiskName(std::string_view dos_path, std::string_view fallback) {
  if (!dos::RegularFileExists(dos_path)) return std::string(fallback);
  std::string host = dos::ResolvePath(dos_path);
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

ConvertedFile ConvertIntoWorkFile(dos::File& old_file, size_t old_record_size, size_t record_size,
                                  RecordConverter convert, std::string_view work_path) {
  ConvertedFile out;
  const std::string work(work_path);
  const int64_t size = old_file.Size();
  if (!old_file.Seek(0)) {
    out.result = StepResult::Failed("reading failed (" + LastErrorText() + ")");
    return out;
  }
  dos::File work_file;
  if (!work_file.Create(work)) {
    out.result = StepResult::Failed("cannot create " + work + " (" + LastErrorText() + ")");
    return out;
  }
  std::vector<uint8_t> old_record(old_record_size);
  std::vector<uint8_t> record(record_size);
  int64_t position = 0;
  while (position < size) {
    std::fill(old_record.begin(), old_record.end(), uint8_t{0});
    size_t got = old_file.Read(old_record);
    if (dos::LastDosError() != 0) {
      out.result = StepResult::Failed("reading failed (" + LastErrorText() + ")");
      break;
    }
    if (got == 0) break;  // the file became shorter while we read it
    // A trailing partial record has no source for its missing bytes: they
    // are converted as zeros.
    if (got < old_record_size) out.missing_bytes = old_record_size - got;
    convert(old_record, record);
    if (!work_file.Write(record)) {
      out.result = StepResult::Failed("writing " + work + " failed (" + LastErrorText() + ")");
      break;
    }
    ++out.records;
    position += static_cast<int64_t>(got);
  }
  if (out.result.ok && !work_file.Sync())
    out.result = StepResult::Failed("flushing " + work + " failed (" + LastErrorText() + ")");
  if (out.result.ok && !work_file.Close())
    out.result = StepResult::Failed("closing " + work + " failed (" + LastErrorText() + ")");
  CloseAndClear(work_file);
  if (!out.result.ok) {
    dos::DeleteFile(work);
  }
  return out;
}

Placement PutInPlace(std::string_view from, std::string_view target_dir,
                     std::string_view target_name, std::string_view copy_name,
                     DirectoryFlush flush) {
  Placement out;
  const std::string target = std::string(target_dir) + std::string(target_name);
  if (!dos::ReplaceFile(from, target)) {
    if (dos::LastDosError() != dos::kNotSameDevice) {
      out.result = StepResult::Failed("cannot rename " + std::string(from) + " to " + target +
                                      " (" + LastErrorText() + ")");
      return out;
    }
    // Across file systems: a full copy beside the target first, so that the
    // target is replaced by a finished file in one rename.
    const std::string copy = std::string(target_dir) + std::string(copy_name);
    StepResult copied = CopyFile(from, copy);
    if (!copied.ok) {
      out.result = copied;
      return out;
    }
    if (!dos::ReplaceFile(copy, target)) {
      out.result = StepResult::Failed("cannot rename " + copy + " to " + target + " (" +
                                      LastErrorText() + ")");
      dos::DeleteFile(copy);
      return out;
    }
    out.copied = true;
  }
  out.placed = true;
  if ((out.copied || flush == DirectoryFlush::Now) && !dos::SyncDirectory(target_dir))
    out.result = StepResult::Failed("flushing the directory of " + target + " failed (" +
                                    LastErrorText() + ")");
  return out;
}

StepResult CreateEmptyFile(std::string_view path, std::string_view dir) {
  dos::File empty;
  bool created = empty.Create(path) && empty.Close();
  std::string problem = LastErrorText();
  CloseAndClear(empty);
  if (!created) return StepResult::Failed(problem);
  dos::SyncDirectory(dir);
  return StepResult::Done();
}

ConversionOutcome ConvertFile(const Conversion& c) {
  ConversionOutcome out;
  dos::File old_file;
  if (!old_file.Open(c.old_path, dos::OpenMode::ReadWrite)) {
    Report(c.program, c.old_path, "cannot be opened (" + LastErrorText() + "); left unconverted");
    CloseAndClear(old_file);
    return out;
  }
  if (c.holds_new_layout(old_file)) {
    CloseAndClear(old_file);
    Note(c.program, c.old_path,
         "already holds " + std::to_string(c.record_size) + "-byte " + std::string(c.record_kind) +
             " records; left as it is");
    out.status = ConversionStatus::AlreadyConverted;
    return out;
  }
  ConvertedFile converted =
      ConvertIntoWorkFile(old_file, c.old_record_size, c.record_size, c.convert, c.work_path);
  CloseAndClear(old_file);
  if (!converted.result.ok) {
    Report(c.program, c.old_path, converted.result.problem + "; left unconverted");
    return out;
  }
  Placement placement = PutInPlace(c.work_path, c.target_dir, c.target_name, c.copy_name);
  if (!placement.placed) {
    // The old file is untouched, so the work file is no longer needed.
    dos::DeleteFile(c.work_path);
    Report(c.program, c.old_path, placement.result.problem + "; left unconverted");
    return out;
  }
  out.records = converted.records;
  out.status = ConversionStatus::Converted;
  // A clean conversion prints nothing; the run log has it.
  AppendRunLog(c.program, c.old_path + ": converted, " + std::to_string(converted.records) + " " +
                              std::string(c.record_kind) + " records, into " + c.target_dir +
                              c.target_name);
  if (!placement.result.ok) {
    Report(c.program, c.old_path, "converted, but " + placement.result.problem);
    out.status = ConversionStatus::ConvertedButFaulty;
  } else if (placement.copied && !dos::DeleteFile(c.work_path)) {
    Report(c.program, c.work_path,
           "copied into place as " + c.target_dir + c.target_name + ", but cannot be deleted (" +
               LastErrorText() + ")");
  }
  if (converted.missing_bytes > 0)
    Note(c.program, c.old_path,
         "the last " + std::string(c.record_kind) + " record was " +
             std::to_string(converted.missing_bytes) +
             " bytes short; converted with zeros in their place");
  return out;
}

dos::Result<void> RunConversions(std::string_view program, const SystemConfig& config,
                                 bool (*convert_conference)(const SystemConfig& config,
                                                            int conference)) {
  auto lock = dos::TakeBoardLock(program);
  if (!lock.ok()) {
    dos::Error error = lock.release_error();
    error.reason = std::string(program) + ": " + error.reason;
    return error;
  }
  const int count = config.ConferenceCount();
  AppendRunLog(program, "start: " + std::to_string(std::max(count, 0)) + " conferences");
  int incomplete = 0;
  for (int conference = 1; conference <= count; ++conference)
    if (!convert_conference(config, conference)) ++incomplete;
  if (incomplete == 0) {
    AppendRunLog(program, "end: exit code 0");
    return {};
  }
  const std::string left = std::to_string(incomplete) + " of " + std::to_string(count) +
                           " conferences left incomplete (named above)";
  AppendRunLog(program, "end: " + left + "; exit code " + std::to_string(kExitIncomplete));
  return dos::Error::Stop(kExitIncomplete, std::string(program) + ": " + left);
}

}  // namespace qvn
