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
std::string OwnerAndMode(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "owner uid %lu, mode %04o",
                static_cast<unsigned long>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
  return text;
}
}  // namespace

std::string AccessProblem(std::string_view dos_path, bool for_writing) {
  std::string host = ResolvePath(dos_path);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return {};
  std::string name(dos_path);
  if (S_ISDIR(st.st_mode)) return name + " is a directory, not a file";
  if (!S_ISREG(st.st_mode)) return name + " is not an ordinary file";
  // As on DOS, a file without its write bit is read-only for everybody, root
  // included: it cannot be opened for writing.
  if (for_writing && (st.st_mode & S_IWUSR) == 0) {
    return name + " is there but read-only (" + OwnerAndMode(st) +
           "); it must be opened for reading and writing: give it its write bit (chmod u+w " +
           name + ")";
  }
  int fd = ::open(host.c_str(), (for_writing ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  int err = errno;
  return name + " is there but cannot be opened (" + std::string(std::strerror(err)) + "; " +
         OwnerAndMode(st) + ", this run is uid " +
         std::to_string(static_cast<unsigned long>(::geteuid())) + ")";
}

std::string DirectoryWriteProblem(std::string_view dos_dir) {
  std::string host = dos_dir.empty() ? std::string(".") : ResolvePath(dos_dir);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::string name = dos_dir.empty() ? std::string("the current directory") : std::string(dos_dir);
  if ((st.st_mode & S_IWUSR) == 0)
    return name + " cannot be written into (its write bit is not set; " + OwnerAndMode(st) + ")";
  if (::access(host.c_str(), W_OK | X_OK) != 0) {
    int err = errno;
    return name + " cannot be written into (" + std::string(std::strerror(err)) + "; " +
           OwnerAndMode(st) + ", this run is uid " +
           std::to_string(static_cast<unsigned long>(::geteuid())) + ")";
  }
  return {};
}

}  // namespace dos
