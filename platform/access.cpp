/*
 * Explains in words why a DOS path cannot be used, by probing the host file system; an empty
 * string means no problem was found. The path is first resolved to an absolute host path, then
 * lstat, stat, open or access supply the facts, and the wording adds owner, mode or a shell
 * command where that helps. No state is kept between calls, and the probes neither create nor
 * truncate anything.
 */
#include "platform/access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dosfile.h"

namespace dos {

namespace {

// The mask drops the file type bits and keeps permissions with setuid, setgid and sticky: st_mode
// 0100644 prints as mode 0644.
std::string OwnerAndMode(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "owner uid %lu, mode %04o",
                static_cast<unsigned long>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

// The owner bits a file lacks for the access asked: "w", "rw", "r" or "".
std::string MissingOwnerBits(const struct stat& st, bool for_writing) {
  std::string bits;
  if ((st.st_mode & S_IRUSR) == 0) bits += 'r';
  if (for_writing && (st.st_mode & S_IWUSR) == 0) bits += 'w';
  return bits;
}

}  // namespace

// With current directory /home/u, a resolved "./Text" or "Text" becomes /home/u/Text. If the
// current directory cannot be found, the result stays relative, starting with "./".
std::string HostPathOf(std::string_view dos_path) {
  std::string host = ResolvePath(dos_path);
  if (!host.empty() && host.front() == '/') return host;
  std::string here = CurrentDirectory();
  if (host.empty() || host == ".") return here;
  if (host.starts_with("./")) host.erase(0, 2);
  return here == "/" ? "/" + host : here + "/" + host;
}

std::string PathForMessage(std::string_view dos_path) {
  std::string host = HostPathOf(dos_path);
  if (host == dos_path) return host;
  return std::string(dos_path) + " (" + host + ")";
}

// Inside single quotes the shell takes every character literally except the quote itself, so that
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(std::string_view host_path) {
  std::string quoted = "'";
  for (char c : host_path) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string AccessProblem(std::string_view dos_path, bool for_writing) {
  std::string host = HostPathOf(dos_path);
  struct stat st;
  // An absent file gives the empty answer too, so this result alone does not prove the file can be
  // opened.
  if (::lstat(host.c_str(), &st) != 0) return {};
  std::string name = PathForMessage(dos_path);
  if (S_ISLNK(st.st_mode)) return name + " is a symbolic link; the programs never follow one";
  if (S_ISDIR(st.st_mode)) return name + " is a directory, not a file";
  if (!S_ISREG(st.st_mode)) return name + " is not an ordinary file";
  // With no owner bit missing this would be an incomplete "chmod u+"; both uses below therefore
  // depend on a missing bit.
  const std::string chmod =
      "chmod u+" + MissingOwnerBits(st, for_writing) + " " + ShellQuoted(host);
  // As on DOS, a file without its write bit is read-only for everybody, root
  // included: it cannot be opened for writing. The command gives every owner
  // bit that is missing, so that at mode 0000 it helps too.
  if (for_writing && (st.st_mode & S_IWUSR) == 0) {
    const char* state =
        (st.st_mode & S_IRUSR) == 0 ? " can be neither read nor written (" : " is read-only (";
    return name + state + OwnerAndMode(st) + "); it is opened for reading and writing: " + chmod;
  }
  int fd = ::open(host.c_str(), (for_writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // Saved at once, since later library calls may overwrite errno.
  int err = errno;
  const unsigned long uid = static_cast<unsigned long>(::geteuid());
  std::string advice;
  if (err == EACCES || err == EPERM) {
    // Owner bits decide only for the owner; another user is pointed to the owner's uid or chown
    // instead.
    if (uid == st.st_uid && !MissingOwnerBits(st, for_writing).empty())
      advice = ": " + chmod;
    else if (uid != st.st_uid)
      advice = ": run it as the file's owner (uid " + std::to_string(st.st_uid) +
               "), or give the file to this user: chown " + std::to_string(uid) + " " +
               ShellQuoted(host);
  }
  return name + " cannot be opened (" + std::string(std::strerror(err)) + "; " + OwnerAndMode(st) +
         ", this run is uid " + std::to_string(uid) + ")" + advice;
}

std::string MissingProblem(std::string_view dos_path) {
  std::string host = HostPathOf(dos_path);
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0) return {};
  int err = errno;
  std::string name = PathForMessage(dos_path);
  // The deepest directory on the way that is there tells what is missing.
  std::string dir = host;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  for (;;) {
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) break;
    dir.resize(slash == 0 ? 1 : slash);
    if (::stat(dir.c_str(), &st) == 0) break;
  }
  // Takes one component beyond the existing directory: for /a/b/c/Text with only /a present, the
  // search starts at 3 and yields /a/b. When just the last name is absent, this is the whole host
  // path.
  std::string missing = host.substr(0, host.find('/', dir.size() + (dir == "/" ? 0 : 1)));
  if (err == ENOENT && missing != host && !missing.empty())
    return name + " is not there: the directory " + missing + " does not exist";
  if (err == ENOENT) return name + " is not there";
  return name + " cannot be used (" + std::string(std::strerror(err)) + ")";
}

// Absence must be ruled out first, because AccessProblem is silent about it.
std::string FileProblem(std::string_view dos_path, bool for_writing) {
  std::string missing = MissingProblem(dos_path);
  return missing.empty() ? AccessProblem(dos_path, for_writing) : missing;
}

std::string DirectoryWriteProblem(std::string_view dos_dir) {
  std::string host = dos_dir.empty() ? std::string(".") : ResolvePath(dos_dir);
  struct stat st;
  // A path that is absent or no directory is not reported here.
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::string name = dos_dir.empty() ? std::string("the current directory") : std::string(dos_dir);
  if ((st.st_mode & S_IWUSR) == 0)
    return name + " cannot be written into (its write bit is not set; " + OwnerAndMode(st) + ")";
  // Creating an entry needs search permission on the directory as well as write permission.
  if (::access(host.c_str(), W_OK | X_OK) != 0) {
    int err = errno;
    return name + " cannot be written into (" + std::string(std::strerror(err)) + "; " +
           OwnerAndMode(st) + ", this run is uid " +
           std::to_string(static_cast<unsigned long>(::geteuid())) + ")";
  }
  return {};
}

}  // namespace dos
