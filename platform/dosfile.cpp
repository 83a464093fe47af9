#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/drives.h"

namespace dos {
namespace {

int16_t g_last_error = 0;
int16_t g_pending = 0;
int64_t g_disk_limit = -1;
int64_t g_disk_written = 0;
bool g_cross_device = false;

bool Fail(int16_t code) {
  g_last_error = code;
  g_pending = code;
  return false;
}

bool Ok() {
  g_last_error = 0;
  return true;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// A drive path ("C:\QVN\MSGS\") is mapped through the drive table first.
std::string ToHostSeparators(std::string_view dos_path) {
  std::string out = MapDrive(dos_path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool StatPath(const std::string& path, struct stat& st) {
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Cached listing of one directory: upper-cased name to the name on disk.
//
// Listings are kept per directory identity (device and inode), not per path
// text, so "." means the right directory after the program or a test changes
// its current directory. A listing is used while the directory's modification
// time is the one it was read at (or the one our own last create, rename or
// delete left), so a directory of 30,000 files is listed once, not per file.
//
// A modification time only moves when the clock has moved: an outside change
// within the same clock tick (or, on FAT, the same two seconds) as the listing
// leaves it unchanged. Such a listing is "racy": a name it lacks may have been
// added since, so a miss lists the directory afresh; so does a name it has
// that is gone from the disk. To keep the cost linear while our own creates
// keep the directory racy, a large listing is re-read only after a number of
// lookups in proportion to its size.
struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId& o) const { return dev == o.dev && ino == o.ino; }
};
struct DirIdHash {
  size_t operator()(const DirId& d) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(d.ino) * 31u + static_cast<uint64_t>(d.dev));
  }
};

struct Listing {
  timespec mtime{};      // the directory's modification time the listing matches
  timespec listed_at{};  // when the directory was last read
  size_t lookups = 0;    // lookups since then
  std::unordered_map<std::string, std::string> by_upper;
};

constexpr int64_t kRacyWindowNs = 2'000'000'000;  // FAT keeps times in 2-second steps
constexpr size_t kSmallListing = 64;              // always cheap to read again

std::unordered_map<DirId, Listing, DirIdHash>& Cache() {
  static std::unordered_map<DirId, Listing, DirIdHash> cache;
  return cache;
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<int64_t>(t.tv_nsec);
}

bool IsRacy(const Listing& l) {
  return Nanoseconds(l.listed_at) - Nanoseconds(l.mtime) < kRacyWindowNs;
}

bool MayRelist(const Listing& l) {
  return l.by_upper.size() <= kSmallListing || l.lookups * 16 >= l.by_upper.size();
}

// Splits a host path into its directory (with trailing '/', or empty) and name.
std::pair<std::string, std::string> SplitDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string DirKey(const std::string& dir) {
  if (dir.empty()) return ".";
  if (dir.size() > 1 && dir.back() == '/') return dir.substr(0, dir.size() - 1);
  return dir;
}

bool ReadListing(const std::string& dir_path, const struct stat& st, Listing& listing) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  DIR* d = ::opendir(dir_path.c_str());
  if (d == nullptr) return false;
  listing.by_upper.clear();
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.by_upper.emplace(UpperName(name), name);
  }
  ::closedir(d);
  listing.mtime = st.st_mtim;
  listing.listed_at = now;
  listing.lookups = 0;
  return true;
}

// The name on disk of the entry of directory `dir` (a host path with trailing
// '/', or empty for the current directory) that matches `name` in any letter
// case; empty when there is none.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  std::string dir_path = DirKey(dir);
  struct stat st;
  if (::stat(dir_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  auto [it, inserted] = Cache().try_emplace(DirId{st.st_dev, st.st_ino});
  Listing& listing = it->second;
  bool fresh = false;
  if (inserted || !SameTime(listing.mtime, st.st_mtim)) {
    if (!ReadListing(dir_path, st, listing)) {
      Cache().erase(it);
      return {};
    }
    fresh = true;
  }
  ++listing.lookups;
  std::string upper = UpperName(name);
  for (;;) {
    auto found = listing.by_upper.find(upper);
    if (found != listing.by_upper.end()) {
      struct stat es;
      if (::lstat((dir + found->second).c_str(), &es) == 0) return found->second;
    } else if (!IsRacy(listing)) {
      return {};
    }
    if (fresh || !MayRelist(listing) || !ReadListing(dir_path, st, listing)) return {};
    fresh = true;
  }
}

// After a change of our own in the directory of `host_path`: record it in the
// cached listing and take the directory's new modification time, so no
// relisting follows.
void NoteChange(const std::string& host_path, bool present) {
  auto [dir, name] = SplitDir(host_path);
  struct stat st;
  if (::stat(DirKey(dir).c_str(), &st) != 0) return;
  auto it = Cache().find(DirId{st.st_dev, st.st_ino});
  if (it == Cache().end()) return;
  if (present)
    it->second.by_upper[UpperName(name)] = name;
  else
    it->second.by_upper.erase(UpperName(name));
  it->second.mtime = st.st_mtim;
}

int16_t ErrnoToDos(int err, const std::string& host_path) {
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

std::string_view DosErrorName(int code) {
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

int16_t TakeIoResult() {
  int16_t r = g_pending;
  g_pending = 0;
  return r;
}

void DiscardIoResult() { g_pending = 0; }

void SetIoResult(int16_t code) {
  g_last_error = code;
  if (code != 0) g_pending = code;
}

std::string ResolvePath(std::string_view dos_path) {
  std::string path = ToHostSeparators(dos_path);
  if (path.empty()) return path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return path;  // the exact name: the common case

  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool missing = false;  // once a component is missing, the rest cannot exist
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos;
    std::string comp = path.substr(pos, last ? std::string::npos : slash - pos);
    pos = last ? path.size() + 1 : slash + 1;
    if (comp.empty()) {
      if (!last && !out.empty() && out.back() != '/') out += '/';
      continue;
    }
    std::string candidate = out + comp;
    if (!missing && comp != "." && comp != "..") {
      struct stat cs;
      if (::lstat(candidate.c_str(), &cs) != 0) {
        std::string on_disk = FindInDirectory(out, comp);
        if (!on_disk.empty()) candidate = out + on_disk;
        missing = on_disk.empty();
      }
    }
    out = candidate;
    if (!last) out += '/';
  }
  return out;
}

bool PathExists(std::string_view dos_path) {
  struct stat st;
  return StatPath(ResolvePath(dos_path), st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view dos_path) {
  struct stat st;
  return StatPath(ResolvePath(dos_path), st) && S_ISDIR(st.st_mode);
}

void ForgetDirectoryCache() { Cache().clear(); }

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

bool File::Open(std::string_view dos_path, OpenMode mode) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kFileNotFound);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return Fail(ErrnoToDos(errno, host));
  if (!S_ISREG(st.st_mode)) return Fail(kAccessDenied);
  // DOS refuses to open a read-only file for writing, whoever asks.
  if (mode == OpenMode::ReadWrite && (st.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  int fd = ::open(host.c_str(), (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoToDos(errno, host));
  fd_ = fd;
  host_path_ = std::move(host);
  return Ok();
}

bool File::Create(std::string_view dos_path) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kPathNotFound);
  struct stat st;
  bool existed = ::stat(host.c_str(), &st) == 0;
  if (existed && (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) return Fail(kAccessDenied);
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(ErrnoToDos(errno, host));
  fd_ = fd;
  host_path_ = std::move(host);
  if (!existed) NoteChange(host_path_, true);
  return Ok();
}

bool File::Close() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

size_t File::Read(std::span<uint8_t> out) {
  if (fd_ < 0) {
    Fail(kFileNotOpen);
    return 0;
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ErrnoToDos(errno, host_path_));
      return done;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  Ok();
  return done;
}

bool File::ReadExact(std::span<uint8_t> out) {
  size_t n = Read(out);
  if (g_last_error != 0) return false;
  if (n < out.size()) return Fail(kReadPastEnd);
  return true;
}

bool File::Write(std::span<const uint8_t> data) { return WriteFrom(-1, data); }

bool File::WriteAt(int64_t position, std::span<const uint8_t> data) {
  if (position < 0) return Fail(kReadPastEnd);
  return WriteFrom(position, data);
}

// Writes at `position`, or at the current position when it is -1.
bool File::WriteFrom(int64_t position, std::span<const uint8_t> data) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  size_t want = data.size();
  bool simulated_full = false;
  size_t in_place = want;  // bytes that overwrite the file without growing it
  if (g_disk_limit >= 0) {
    // As on a real full disk, only bytes that grow a file need room.
    int64_t end = Size() - (position < 0 ? Position() : position);
    in_place = end <= 0 ? 0 : std::min(want, static_cast<size_t>(end));
    int64_t room = std::max<int64_t>(0, g_disk_limit - g_disk_written);
    if (static_cast<int64_t>(want - in_place) > room) {
      want = in_place + static_cast<size_t>(room);
      simulated_full = true;
    }
  }
  size_t done = 0;
  while (done < want) {
    ssize_t n = position < 0 ? ::write(fd_, data.data() + done, want - done)
                             : ::pwrite(fd_, data.data() + done, want - done,
                                        static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > in_place) g_disk_written += static_cast<int64_t>(done - in_place);
      // A handle opened for reading only: DOS answers "access denied".
      return Fail(errno == EBADF ? int16_t{kAccessDenied} : ErrnoToDos(errno, host_path_));
    }
    done += static_cast<size_t>(n);
  }
  if (done > in_place) g_disk_written += static_cast<int64_t>(done - in_place);
  if (simulated_full) return Fail(kDiskFull);
  return Ok();
}

bool File::ReadAt(int64_t position, std::span<uint8_t> out) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (position < 0) return Fail(kReadPastEnd);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoToDos(errno, host_path_));
    }
    if (n == 0) return Fail(kReadPastEnd);
    done += static_cast<size_t>(n);
  }
  return Ok();
}

bool File::Write(std::string_view data) {
  return Write(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool File::Seek(int64_t position) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (position < 0) return Fail(kReadPastEnd);
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
    return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

bool File::SeekToEnd() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (::lseek(fd_, 0, SEEK_END) < 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

int64_t File::Position() const {
  if (fd_ < 0) return 0;
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  return p < 0 ? 0 : static_cast<int64_t>(p);
}

int64_t File::Size() const {
  if (fd_ < 0) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool File::Truncate() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  if (p < 0 || ::ftruncate(fd_, p) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

bool File::Sync() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (::fsync(fd_) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

bool DeleteFile(std::string_view dos_path) {
  std::string host = ResolvePath(dos_path);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return Fail(ErrnoToDos(ENOENT, host));
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  if (::unlink(host.c_str()) != 0) return Fail(ErrnoToDos(errno, host));
  NoteChange(host, false);
  return Ok();
}

namespace {
// The checks both renames make first: the source exists (`st` is its status)
// and, under the cross-device test hook, the two lie in one directory.
bool PrepareRename(std::string_view from, std::string_view to, std::string& host_from,
                   std::string& host_to, struct stat& st) {
  host_from = ResolvePath(from);
  host_to = ResolvePath(to);
  if (host_from.empty() || ::stat(host_from.c_str(), &st) != 0)
    return Fail(ErrnoToDos(ENOENT, host_from));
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
  bool replacing = ::stat(host_to.c_str(), &ts) == 0;
  if (replacing && (ts.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  if (CrossesDevice(host_from, host_to)) return Fail(kNotSameDevice);
  // The new file takes the place of the old one with the old one's
  // permissions, so a table the sysop keeps private stays private.
  if (replacing && S_ISREG(ts.st_mode) && ::chmod(host_from.c_str(), ts.st_mode & 07777) != 0)
    return Fail(ErrnoToDos(errno, host_from));
  if (::rename(host_from.c_str(), host_to.c_str()) != 0) return Fail(ErrnoToDos(errno, host_to));
  return Renamed(host_from, host_to);
}

bool IsReadOnly(std::string_view dos_path) {
  struct stat st;
  return StatPath(ResolvePath(dos_path), st) && (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(std::string_view dos_path, bool read_only) {
  std::string host = ResolvePath(dos_path);
  struct stat st;
  if (!StatPath(host, st)) return Fail(ErrnoToDos(ENOENT, host));
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (::chmod(host.c_str(), mode) != 0) return Fail(ErrnoToDos(errno, host));
  return Ok();
}

bool MakeDirectory(std::string_view dos_path) {
  std::string host = ResolvePath(dos_path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) return Fail(kPathNotFound);
  if (::mkdir(host.c_str(), 0777) != 0) {
    int err = errno;
    struct stat st;
    if (err == EEXIST && StatPath(host, st) && S_ISDIR(st.st_mode)) return Ok();
    return Fail(ErrnoToDos(err, host));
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
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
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

std::vector<std::string> FindFiles(std::string_view dos_pattern) {
  std::string pattern = ToHostSeparators(dos_pattern);
  auto [dir, mask] = SplitDir(pattern);
  std::vector<std::string> names;
  std::string host_dir = dir.empty() ? std::string() : ResolvePath(dir);
  if (!host_dir.empty() && host_dir.back() != '/') host_dir += '/';
  DIR* d = ::opendir(host_dir.empty() ? "." : host_dir.c_str());
  if (d == nullptr) {
    Fail(ErrnoToDos(errno == ENOENT ? ENOTDIR : errno, host_dir));
    return names;
  }
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;  // dot files are hidden
    if (!WildcardMatch(mask, name)) continue;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      regular = ::stat((host_dir + std::string(name)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(name);
  }
  ::closedir(d);
  if (names.empty())
    Fail(kNoMoreFiles);
  else
    Ok();
  return names;
}

void SimulateDiskFullAfter(int64_t limit_bytes) {
  g_disk_limit = limit_bytes;
  g_disk_written = 0;
}

void SimulateCrossDeviceRename(bool on) { g_cross_device = on; }

}  // namespace dos
