// DOS error numbers: the latest error of the file layer and the pending I/O
// result the board's CheckIo takes.
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

namespace dos {
namespace {

int16_t g_last_error = 0;
Refusal g_refusal = Refusal::kNone;
int16_t g_pending = 0;
// The host's error behind the latest failure, for its words: ErrnoToDos
// stages it with the code it gave, and the Fail of that code takes it. A
// failure of the layer's own (the read-only bit, a simulated full disk) has
// none.
int g_staged_errno = 0;
int16_t g_staged_code = 0;
int g_last_errno = 0;
// How many PendingIoResults scopes are open; failures are pending only then.
int g_pending_scopes = 0;

}  // namespace

namespace detail {

bool Fail(int16_t code) {
  g_last_error = code;
  g_last_errno = g_staged_code == code ? g_staged_errno : 0;
  g_staged_errno = 0;
  g_staged_code = 0;
  g_refusal = Refusal::kNone;
  if (g_pending_scopes > 0) g_pending = code;
  return false;
}

bool Ok() {
  g_last_error = 0;
  g_last_errno = 0;
  g_refusal = Refusal::kNone;
  return true;
}

bool Refuse(Refusal refusal) {
  Fail(kAccessDenied);
  g_refusal = refusal;
  return false;
}

Refusal RefusalOfStatus(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return Refusal::kSymbolicLink;
  if (!S_ISREG(st.st_mode)) return Refusal::kNotRegular;
  return Refusal::kNone;
}

int16_t LatestError() { return g_last_error; }

namespace {
int16_t MapErrno(int err, const std::string& host_path) {
  switch (err) {
    case ENOENT: {
      auto [dir, name] = SplitDir(host_path);
      struct stat st;
      if (!dir.empty() && (::stat(DirKey(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return kPathNotFound;
      return kFileNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      return kAccessDenied;
  }
}
}  // namespace

int16_t ErrnoToDos(int err, const std::string& host_path) {
  int16_t code = MapErrno(err, host_path);
  g_staged_errno = err;
  g_staged_code = code;
  return code;
}

}  // namespace detail

std::string_view DosErrorName(int code) {
  // The latest failure of a host call is said in the host's words, which
  // tell "Permission denied" from "Read-only file system"; DOS has one
  // number for both.
  // "File not found" and "path not found" say more than the host's one
  // "No such file or directory", and keep their DOS words.
  if (code != kNoError && code != kFileNotFound && code != kPathNotFound && code == g_last_error &&
      g_last_errno != 0)
    return std::strerror(g_last_errno);
  switch (code) {
    case kNoError:
      return "no error";
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid file handle";
    case kInvalidAccess:
      return "invalid file access code";
    case kNotSameDevice:
      return "not same device";
    case kNoMoreFiles:
      return "no more files";
    case kReadPastEnd:
      return "read past end of file";
    case kDiskFull:
      return "disk full";
    case kFileNotOpen:
      return "file not open";
    default:
      return "I/O error";
  }
}

int16_t LastDosError() { return g_last_error; }

Refusal LastRefusal() { return g_refusal; }

std::string_view RefusalWords(Refusal refusal) {
  switch (refusal) {
    case Refusal::kSymbolicLink:
      return "is a symbolic link";
    case Refusal::kNotRegular:
      return "is not an ordinary file";
    case Refusal::kNone:
      break;
  }
  return "";
}

std::string LastErrorWords(int code) {
  if (code == kAccessDenied && g_refusal != Refusal::kNone)
    return std::string(RefusalWords(g_refusal)) + "; not opened";
  return std::string(DosErrorName(code));
}

PendingIoResults::PendingIoResults() : outer_pending_(g_pending) {
  ++g_pending_scopes;
  g_pending = 0;
}

PendingIoResults::~PendingIoResults() {
  --g_pending_scopes;
  g_pending = outer_pending_;
}

int16_t TakeIoResult() { return std::exchange(g_pending, int16_t{0}); }

void DiscardIoResult() { g_pending = 0; }

void SetIoResult(int16_t code) {
  g_last_error = code;
  g_last_errno = 0;
  g_refusal = Refusal::kNone;
  if (code != 0 && g_pending_scopes > 0) g_pending = code;
}

}  // namespace dos
