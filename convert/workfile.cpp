/*
 * Turns a file of old records into one of new records in two stages: the converted records go into
 * a work file that is flushed and closed, and only then does that file take the target name.
 * ConvertFile drives the whole path, from the layout check through ConvertIntoWorkFile to the move
 * and the report lines. Failure words come from the latest DOS error, so they are taken right
 * after the failing step, before any cleanup call.
 */
#include "convert/workfile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/util.h"
#include "platform/access.h"

namespace qvn {

namespace {

// "<what> (<the latest failure's words>)", with its DOS error number.
dos::Error StepFailure(const std::string& what) {
  // Reads the latest error twice, for the code and for the words, so no other file operation may
  // come between the failure and this call.
  return dos::Error::FromCode(dos::LastDosError(), what + " (" + LastErrorText() + ")");
}

}  // namespace

std::string LastErrorText() { return std::string(dos::DosErrorName(dos::LastDosError())); }

std::string FileLine(std::string_view path, std::string_view what) {
  return dos::PathForMessage(path) + ": " + std::string(what);
}

std::string OnDiskName(std::string_view dos_path, std::string_view fallback) {
  if (!dos::RegularFileExists(dos_path)) return std::string(fallback);
  std::string host = dos::ResolvePath(dos_path);
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

dos::Result<ConvertedFile> ConvertIntoWorkFile(dos::File& old_file, size_t old_record_size,
                                               size_t record_size, RecordConverter convert,
                                               std::string_view work_path) {
  ConvertedFile out;
  const std::string work(work_path);
  const int64_t size = old_file.Size();
  if (!old_file.Seek(0)) return StepFailure("reading failed");
  dos::File work_file;
  // Always a new file of this run: a link or a file planted under the work
  // file's name is never written through.
  if (!work_file.CreateWorkFile(work)) return StepFailure("cannot create " + work);
  std::vector<uint8_t> old_record(old_record_size);
  std::vector<uint8_t> record(record_size);
  std::optional<dos::Error> failure;
  int64_t position = 0;
  while (position < size) {
    // A short read fills only the front of the buffer; without this the rest would still hold
    // bytes of the previous record.
    std::fill(old_record.begin(), old_record.end(), uint8_t{0});
    size_t got = old_file.Read(old_record);
    // Tested before the zero-byte case: a failed read taken for the end of the file would let a
    // truncated work file pass as complete.
    if (dos::LastDosError() != 0) {
      failure = StepFailure("reading failed");
      break;
    }
    if (got == 0) break;  // the file became shorter while we read it
    // A trailing partial record has no source for its missing bytes: they
    // are converted as zeros.
    if (got < old_record_size) out.missing_bytes = old_record_size - got;
    convert(old_record, record);
    if (!work_file.Write(record)) {
      failure = StepFailure("writing " + work + " failed");
      break;
    }
    ++out.records;
    position += static_cast<int64_t>(got);
  }
  // Both steps are skipped once something has failed, so the first failure is the one returned.
  if (!failure && !work_file.Sync()) failure = StepFailure("flushing " + work + " failed");
  if (!failure && !work_file.Close()) failure = StepFailure("closing " + work + " failed");
  // Reached on success and failure alike, so the work file is closed before it is deleted below.
  CloseAndClear(work_file);
  if (!failure) return out;
  dos::DeleteFile(work);
  return *failure;
}

dos::Result<void> CreateEmptyFile(std::string_view path, std::string_view dir) {
  dos::File empty;
  bool created = empty.Create(path) && empty.Close();
  // Code and words are saved before CloseAndClear, which may change the latest error.
  int16_t code = dos::LastDosError();
  std::string problem = LastErrorText();
  CloseAndClear(empty);
  if (!created) return dos::Error::FromCode(code, problem);
  dos::SyncDirectory(dir);
  return {};
}

dos::Result<ConversionDone> ConvertFile(const Conversion& c) {
  // A file left unconverted: its report line, which the error repeats.
  auto left_unconverted = [&c](int16_t code, const std::string& what) {
    c.report->Failure(FileLine(c.old_path, what + "; left unconverted"));
    return dos::Error::FromCode(code, c.old_path + ": " + what);
  };
  dos::File old_file;
  if (!old_file.Open(c.old_path, dos::OpenMode::ReadWrite)) {
    dos::Error error =
        left_unconverted(dos::LastDosError(), "cannot be opened (" + LastErrorText() + ")");
    CloseAndClear(old_file);
    return error;
  }
  // Comes before any work file is made. Converting a second time would cut new records at the old
  // record size and scramble them.
  if (c.holds_new_layout(old_file)) {
    CloseAndClear(old_file);
    c.report->Note(FileLine(c.old_path, "already holds " + std::to_string(c.record_size) +
                                            "-byte " + std::string(c.record_kind) +
                                            " records; left as it is"));
    return ConversionDone{ConversionStatus::AlreadyConverted, 0};
  }
  auto converted =
      ConvertIntoWorkFile(old_file, c.old_record_size, c.record_size, c.convert, c.work_path);
  // Closed before the move, because the target may be the old file's own name.
  CloseAndClear(old_file);
  // ConvertIntoWorkFile has already deleted the work file it filled, so only the report line is
  // left to do.
  if (!converted.ok()) return left_unconverted(converted.error().code, converted.error().reason);
  auto placed = dos::MoveFileInPlace(c.work_path, c.target_dir, c.target_name, c.copy_name);
  if (!placed.ok()) {
    // The old file is untouched, so the work file is no longer needed.
    dos::DeleteFile(c.work_path);
    return left_unconverted(placed.error().code, placed.error().reason);
  }
  ConversionDone out{ConversionStatus::Converted, converted->records};
  // A clean conversion prints nothing; the run log has it.
  c.report->Log(c.old_path + ": converted, " + std::to_string(converted->records) + " " +
                std::string(c.record_kind) + " records, into " + c.target_dir + c.target_name);
  // The new file is in place by now, so trouble from here on comes back as a status within a
  // successful result; callers need to look at the status as well as ok(). A rename uses up the
  // work file, and only a copy leaves one to delete.
  if (placed->unflushed) {
    c.report->Failure(FileLine(c.old_path, "converted, but " + placed->unflushed->reason));
    out.status = ConversionStatus::ConvertedButFaulty;
  } else if (placed->copied && !dos::DeleteFile(c.work_path)) {
    c.report->Failure(FileLine(c.work_path, "copied into place as " + c.target_dir + c.target_name +
                                                ", but cannot be deleted (" + LastErrorText() +
                                                ")"));
  }
  if (converted->missing_bytes > 0)
    c.report->Note(FileLine(c.old_path, "the last " + std::string(c.record_kind) + " record was " +
                                            std::to_string(converted->missing_bytes) +
                                            " bytes short; converted with zeros in their place"));
  return out;
}

}  // namespace qvn
