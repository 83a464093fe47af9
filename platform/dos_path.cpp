// Path resolution: a configured DOS-style path is matched against the
// directories here without regard to letter case, component by component,
// through a cache of directory listings.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/ascii.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "platform/drives.h"

namespace dos {

namespace detail {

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

}  // namespace detail

namespace {

using detail::DirKey;
using detail::SplitDir;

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
  // Never taken apart at exit: freeing a listing of thousands names is work
  // for nothing as the program ends.
  static auto& cache = *new std::unordered_map<DirId, Listing, DirIdHash>;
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

bool ReadListing(const std::string& dir_path, const struct stat& st, Listing& listing) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  DIR* d = ::opendir(dir_path.c_str());
  if (d == nullptr) return false;
  listing.by_upper.clear();
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.by_upper.emplace(AsciiUpper(name), name);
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
    // Before a directory of thousands is read: the name in all capitals or
    // all small letters, the way DOS and Linux programs write them.
    for (const std::string& spelling : {AsciiUpper(name), AsciiLower(name)}) {
      struct stat es;
      if (spelling == name || ::lstat((dir + spelling).c_str(), &es) != 0) continue;
      if (inserted) Cache().erase(it);
      return spelling;
    }
    if (!ReadListing(dir_path, st, listing)) {
      Cache().erase(it);
      return {};
    }
    fresh = true;
  }
  ++listing.lookups;
  std::string upper = AsciiUpper(name);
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

}  // namespace

namespace detail {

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
    it->second.by_upper[AsciiUpper(name)] = name;
  else
    it->second.by_upper.erase(AsciiUpper(name));
  it->second.mtime = st.st_mtim;
}

void NoteChangeIn(uint64_t dev, uint64_t ino, std::string_view name, bool present) {
  auto it = Cache().find(DirId{static_cast<dev_t>(dev), static_cast<ino_t>(ino)});
  if (it == Cache().end()) return;
  if (present)
    it->second.by_upper[AsciiUpper(name)] = std::string(name);
  else
    it->second.by_upper.erase(AsciiUpper(name));
}

}  // namespace detail

using detail::StatPath;

std::string ResolvePath(std::string_view dos_path) {
  std::string path = detail::ToHostSeparators(dos_path);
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

bool RegularFileExists(std::string_view dos_path) {
  struct stat st;
  return StatPath(ResolvePath(dos_path), st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view dos_path) {
  struct stat st;
  return StatPath(ResolvePath(dos_path), st) && S_ISDIR(st.st_mode);
}

void ForgetDirectoryCache() { Cache().clear(); }

}  // namespace dos
