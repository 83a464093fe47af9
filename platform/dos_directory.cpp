// Directory operations (delete, rename, replace, the read-only bit, making
// and flushing directories) and the wildcard search of a directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/ascii.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "platform/testhooks.h"

namespace dos {

// What the parts of the file layer share (dosfile_internal.h).
using namespace detail;

namespace {

#if QVN_TEST_HOOKS
bool g_cross_device = false;
#else
constexpr bool g_cross_device = false;  // the switch is in test builds only
#endif

}  // namespace

bool DeleteFile(std::string_view dos_path) {
  std::string host = ResolvePath(dos_path);
  struct stat st;
  if (host.empty() || ::lstat(host.c_str(), &st) != 0) return Fail(ErrnoToDos(ENOENT, host));
  // A link or anything else planted where a file was expected is left alone.
  if (Refusal r = detail::RefusalOfStatus(st); r != Refusal::kNone) return detail::Refuse(r);
  if ((st.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  if (::unlink(host.c_str()) != 0) return Fail(ErrnoToDos(errno, host));
  NoteChange(host, false);
  return Ok();
}

namespace {
// The first step of both renames: resolves both names (`host_from`,
// `host_to`) and gives the source's status in `st`; fails when the source is
// missing or is not an ordinary file. The target is looked at by each rename
// itself.
bool PrepareRename(std::string_view from, std::string_view to, std::string& host_from,
                   std::string& host_to, struct stat& st) {
  host_from = ResolvePath(from);
  host_to = ResolvePath(to);
  if (host_from.empty() || ::lstat(host_from.c_str(), &st) != 0)
    return Fail(ErrnoToDos(ENOENT, host_from));
  // Only an ordinary file is ever put in place: never a link.
  if (Refusal r = detail::RefusalOfStatus(st); r != Refusal::kNone) return detail::Refuse(r);
  return true;
}

bool CrossesDevice(const std::string& host_from, const std::string& host_to) {
  return g_cross_device && !SameDirectory(SplitDir(host_from).first, SplitDir(host_to).first);
}

bool Renamed(const std::string& host_from, const std::string& host_to) {
  NoteChange(host_from, false);
  NoteChange(host_to, true);
  return Ok();
}
}  // namespace

namespace {
// Gives the file at `host` the owner and group of `like` where this user may
// (root may; others may give a group they are in); else it stays theirs.
void KeepOwner(const std::string& host, const struct stat& like) {
  if (::lchown(host.c_str(), like.st_uid, like.st_gid) == 0) return;
  if (::lchown(host.c_str(), static_cast<uid_t>(-1), like.st_gid) == 0) return;
}
}  // namespace

bool CopyModeAndOwner(std::string_view original, std::string_view copy) {
  std::string from = ResolvePath(original), to = ResolvePath(copy);
  struct stat like, st;
  if (from.empty() || ::lstat(from.c_str(), &like) != 0) return Fail(ErrnoToDos(ENOENT, from));
  if (to.empty() || ::lstat(to.c_str(), &st) != 0) return Fail(ErrnoToDos(ENOENT, to));
  if (Refusal r = detail::RefusalOfStatus(st); r != Refusal::kNone) return detail::Refuse(r);
  if (st.st_uid != like.st_uid || st.st_gid != like.st_gid) KeepOwner(to, like);
  if (::chmod(to.c_str(), like.st_mode & 07777) != 0) return Fail(ErrnoToDos(errno, to));
  return Ok();
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::string host_from, host_to;
  struct stat st;
  if (!PrepareRename(from, to, host_from, host_to, st)) return false;
  // As on DOS, an existing target (in any letter case) is never replaced: the
  // rename fails with 5 and both files stay. Naming the file itself in another
  // case changes nothing and succeeds.
  struct stat ts;
  if (::lstat(host_to.c_str(), &ts) == 0) {
    if (ts.st_dev == st.st_dev && ts.st_ino == st.st_ino) return Ok();
    return Fail(kAccessDenied);
  }
  if (CrossesDevice(host_from, host_to)) return Fail(kNotSameDevice);
  // RENAME_NOREPLACE closes the window between the test above and the rename.
  if (::renameat2(AT_FDCWD, host_from.c_str(), AT_FDCWD, host_to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return Fail(kAccessDenied);
    if (errno != EINVAL && errno != ENOSYS) return Fail(ErrnoToDos(errno, host_to));
    // A file system without RENAME_NOREPLACE: the plain rename.
    if (::rename(host_from.c_str(), host_to.c_str()) != 0) return Fail(ErrnoToDos(errno, host_to));
  }
  return Renamed(host_from, host_to);
}

bool ReplaceFile(std::string_view from, std::string_view to) {
  std::string host_from, host_to;
  struct stat st;
  if (!PrepareRename(from, to, host_from, host_to, st)) return false;
  struct stat ts;
  bool replacing = ::lstat(host_to.c_str(), &ts) == 0;
  // A link or other thing where the file was expected is not replaced: it
  // was planted, and the sysop is told instead.
  if (replacing) {
    if (Refusal r = detail::RefusalOfStatus(ts); r != Refusal::kNone) return detail::Refuse(r);
  }
  if (replacing && (ts.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  if (CrossesDevice(host_from, host_to)) return Fail(kNotSameDevice);
  // The new file takes the place of the old one with the old one's
  // permissions, owner and group (where this user may set them), so a table
  // the sysop keeps private stays private and a run as root leaves the file
  // to the board's user.
  if (replacing) {
    if (st.st_uid != ts.st_uid || st.st_gid != ts.st_gid) KeepOwner(host_from, ts);
    if (::chmod(host_from.c_str(), ts.st_mode & 07777) != 0)
      return Fail(ErrnoToDos(errno, host_from));
  }
  if (::rename(host_from.c_str(), host_to.c_str()) != 0) return Fail(ErrnoToDos(errno, host_to));
  return Renamed(host_from, host_to);
}

bool IsReadOnly(std::string_view dos_path) {
  struct stat st;
  std::string host = ResolvePath(dos_path);
  return !host.empty() && ::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(std::string_view dos_path, bool read_only) {
  std::string host = ResolvePath(dos_path);
  struct stat st;
  if (host.empty() || ::lstat(host.c_str(), &st) != 0) return Fail(ErrnoToDos(ENOENT, host));
  if (Refusal r = detail::RefusalOfStatus(st); r != Refusal::kNone) return detail::Refuse(r);
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (::chmod(host.c_str(), mode) != 0) return Fail(ErrnoToDos(errno, host));
  return Ok();
}

bool MakeDirectory(std::string_view dos_path) {
  std::string host = ResolvePath(dos_path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) return Fail(kPathNotFound);
  if (::mkdir(host.c_str(), detail::kNewDirectoryMode) != 0) {
    int err = errno;
    struct stat st;
    // A directory the programs make is their own: one that is a link to
    // somewhere else is refused, not written into.
    if (err == EEXIST && ::lstat(host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Ok();
      return detail::Refuse(S_ISLNK(st.st_mode) ? Refusal::kSymbolicLink : Refusal::kNotRegular);
    }
    return Fail(ErrnoToDos(err, host));
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    detail::TakeDirectoryGroup(fd, host);
    ::close(fd);
  }
  NoteChange(host, true);
  return Ok();
}

bool SyncDirectory(std::string_view dos_dir) {
  std::string host = ResolvePath(dos_dir);
  int fd = ::open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoToDos(errno, host));
  int r = ::fsync(fd);
  ::close(fd);
  if (r != 0) return Fail(ErrnoToDos(errno, host));
  return Ok();
}

bool SameDirectory(std::string_view dos_dir_a, std::string_view dos_dir_b) {
  struct stat a, b;
  if (!StatPath(ResolvePath(dos_dir_a), a) || !StatPath(ResolvePath(dos_dir_b), b)) return false;
  return S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative glob with one backtrack point: linear in practice.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // DOS: "NAME.*" also matches a name without an extension.
  if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') p = pattern.size();
  return p == pattern.size();
}

bool ForEachFileName(std::string_view dos_dir, const std::function<void(std::string_view)>& visit) {
  return ForEachEntry(dos_dir, [&](std::string_view name, EntryKind kind) {
    if (kind == EntryKind::kFile) visit(name);
  });
}

bool ForEachEntry(std::string_view dos_dir,
                  const std::function<void(std::string_view, EntryKind)>& visit) {
  std::string host_dir = dos_dir.empty() ? std::string() : ResolvePath(dos_dir);
  if (!host_dir.empty() && host_dir.back() != '/') host_dir += '/';
  int fd = ::open(host_dir.empty() ? "." : host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoToDos(errno == ENOENT ? ENOTDIR : errno, host_dir));
  // Entries come in batches of up to 128 KB, some 4,000 names a request.
  constexpr size_t kBatch = 128 * 1024;
  std::unique_ptr<char[]> batch(new char[kBatch]);
  for (;;) {
    ssize_t got = ::getdents64(fd, batch.get(), kBatch);
    if (got < 0) {
      int error = errno;
      ::close(fd);
      return Fail(ErrnoToDos(error, host_dir));
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(batch.get() + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name.empty() || name[0] == '.') continue;  // dot files are hidden
      // A link is never followed: it is a link, whatever it points to.
      unsigned type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_DIR;
      }
      visit(name, type == DT_REG   ? EntryKind::kFile
                  : type == DT_LNK ? EntryKind::kLink
                                   : EntryKind::kOther);
    }
  }
  ::close(fd);
  return Ok();
}

std::vector<std::string> FindFiles(std::string_view dos_pattern) {
  std::string pattern = detail::ToHostSeparators(dos_pattern);
  auto [dir, mask] = SplitDir(pattern);
  std::vector<std::string> names;
  if (!ForEachFileName(dir, [&, mask = mask](std::string_view name) {
        if (WildcardMatch(mask, name)) names.emplace_back(name);
      }))
    return names;
  if (names.empty())
    Fail(kNoMoreFiles);
  else
    Ok();
  return names;
}

#if QVN_TEST_HOOKS
void SimulateCrossDeviceRename(bool on) { g_cross_device = on; }
#endif

Directory::~Directory() { Close(); }

bool Directory::Open(std::string_view dos_dir) {
  Close();
  std::string host = ResolvePath(dos_dir);
  if (!host.empty() && host.back() != '/') host += '/';
  int fd = ::open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return Fail(errno == ENOENT || errno == ENOTDIR ? int16_t{kPathNotFound}
                                                    : ErrnoToDos(errno, host));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(ErrnoToDos(err, host));
  }
  fd_ = fd;
  host_path_ = std::move(host);
  dev_ = static_cast<uint64_t>(st.st_dev);
  ino_ = static_cast<uint64_t>(st.st_ino);
  gid_ = static_cast<uint32_t>(st.st_gid);
  pending_way_ = PendingWay::kUndecided;
  link_by_descriptor_ = true;
  return Ok();
}

void Directory::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  host_path_.clear();
}

void Directory::TakeGroup(int fd) const {
  // As detail::TakeDirectoryGroup, from the status taken when it was opened.
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_gid == static_cast<gid_t>(gid_)) return;
  if (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(gid_)) != 0) return;
}

void Directory::Note(std::string_view name, bool present) {
  detail::NoteChangeIn(dev_, ino_, name, present);
}

bool Directory::CreateNew(std::string_view name, File& file) {
  if (fd_ < 0) return Fail(kInvalidHandle);
  if (file.IsOpen()) file.Close();
  std::string n(name);
  int fd = ::openat(fd_, n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    detail::kNewFileMode);
  if (fd < 0)
    return Fail(errno == EEXIST ? int16_t{kAccessDenied} : ErrnoToDos(errno, host_path_ + n));
  TakeGroup(fd);
  file.fd_ = fd;
  file.host_path_ = host_path_ + n;
  Note(n, true);
  return Ok();
}

bool Directory::RenameNoReplace(std::string_view from, std::string_view to) {
  if (fd_ < 0) return Fail(kInvalidHandle);
  std::string f(from), t(to);
  if (::renameat2(fd_, f.c_str(), fd_, t.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return Fail(kAccessDenied);
    if (errno != EINVAL && errno != ENOSYS) return Fail(ErrnoToDos(errno, host_path_ + t));
    // A file system without RENAME_NOREPLACE: test, then the plain rename.
    struct stat ts;
    if (::fstatat(fd_, t.c_str(), &ts, AT_SYMLINK_NOFOLLOW) == 0) return Fail(kAccessDenied);
    if (::renameat(fd_, f.c_str(), fd_, t.c_str()) != 0)
      return Fail(ErrnoToDos(errno, host_path_ + t));
  }
  Note(f, false);
  Note(t, true);
  return Ok();
}

bool Directory::CreateUnnamed(File& file) {
  if (fd_ < 0) return Fail(kInvalidHandle);
  if (file.IsOpen()) file.Close();
  if (pending_way_ == PendingWay::kUndecided) {
    // Naming an unnamed file needs /proc (or, without it, the rights of root).
    const bool can_link = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
    pending_way_ =
        NamedTemporariesOnly() || !can_link ? PendingWay::kTemporaryName : PendingWay::kUnnamed;
  }
  if (pending_way_ == PendingWay::kTemporaryName) return Fail(kAccessDenied);
  int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, detail::kNewFileMode);
  if (fd < 0) {
    // EOPNOTSUPP, or EISDIR/EINVAL from a kernel that does not know the
    // flag: this file system has no unnamed files. Neither are they made
    // after a refusal (5).
    int16_t code = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL
                       ? int16_t{kAccessDenied}
                       : ErrnoToDos(errno, host_path_);
    if (code == kAccessDenied) pending_way_ = PendingWay::kTemporaryName;
    return Fail(code);
  }
  TakeGroup(fd);
  file.fd_ = fd;
  file.host_path_ = host_path_ + "(unnamed)";
  return Ok();
}

bool Directory::LinkUnnamed(File& file, std::string_view name, bool& refused) {
  refused = false;
  if (fd_ < 0 || !file.IsOpen()) return Fail(kInvalidHandle);
  std::string leaf(name);
  int linked = -1;
  if (UnnamedLinksRefused()) {
    errno = EOPNOTSUPP;
  } else {
    if (link_by_descriptor_) {
      linked = ::linkat(file.fd_, "", fd_, leaf.c_str(), AT_EMPTY_PATH);
      if (linked != 0 && (errno == EPERM || errno == ENOENT || errno == EINVAL))
        link_by_descriptor_ = false;
    }
    if (!link_by_descriptor_) {
      std::string self = "/proc/self/fd/" + std::to_string(file.fd_);
      linked = ::linkat(AT_FDCWD, self.c_str(), fd_, leaf.c_str(), AT_SYMLINK_FOLLOW);
    }
  }
  if (linked != 0) {
    int error = errno;
    // Not a name taken, a full disk or a failed device: this file system
    // does not name unnamed files.
    refused = error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EINVAL ||
              error == ENOENT || error == EACCES || error == ENOSYS;
    if (refused) pending_way_ = PendingWay::kTemporaryName;
    return Fail(error == EEXIST ? int16_t{kAccessDenied} : ErrnoToDos(error, host_path_ + leaf));
  }
  file.host_path_ = host_path_ + leaf;
  Note(leaf, true);
  return Ok();
}

bool PendingFile::Write(Directory& dir, std::string_view temporary,
                        std::span<const uint8_t> bytes) {
  dir_ = &dir;
  temporary_ = temporary;
  refused_ = false;
  unnamed_ = dir.CreateUnnamed(file_);
  // A directory whose files are made under temporary names says 5.
  if (!unnamed_ && !dir.MakesTemporaries()) return false;
  const bool created = unnamed_ || dir.CreateNew(temporary_, file_);
  bool ok = created && file_.Write(bytes);
  int16_t error = detail::LatestError();
  if (!unnamed_ && file_.IsOpen()) {
    const bool closed = file_.Close();
    if (ok && !closed) error = detail::LatestError();
    ok = closed && ok;
  }
  if (!ok) {
    if (unnamed_)
      file_.Close();
    else if (created)
      dir.Delete(temporary_);
    return Fail(error);
  }
  return true;
}

bool PendingFile::Name(std::string_view name) {
  refused_ = false;
  if (!unnamed_) return dir_->RenameNoReplace(temporary_, name);
  const bool named = dir_->LinkUnnamed(file_, name, refused_);
  // Closing the file afterwards must not hide why it has no name.
  const int16_t error = detail::LatestError();
  file_.Close();
  return named || Fail(error);
}

void PendingFile::Abandon() {
  if (unnamed_) {
    if (file_.IsOpen()) file_.Close();
  } else {
    dir_->Delete(temporary_);
  }
}

bool Directory::Delete(std::string_view name) {
  if (fd_ < 0) return Fail(kInvalidHandle);
  std::string n(name);
  if (::unlinkat(fd_, n.c_str(), 0) != 0) return Fail(ErrnoToDos(errno, host_path_ + n));
  Note(n, false);
  return Ok();
}

bool Directory::SyncFileSystem() {
  if (fd_ < 0) return Fail(kInvalidHandle);
  if (::syncfs(fd_) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

size_t RaiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(limit.rlim_cur);
}

bool Directory::Sync() {
  if (fd_ < 0) return Fail(kInvalidHandle);
  if (::fsync(fd_) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

}  // namespace dos
