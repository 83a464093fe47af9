// Writing a whole buffer to a descriptor from code a signal handler runs
// (the terminal given back on a fatal signal): only write(2) and errno, no
// allocation, no locks. For the terminal and pseudo-terminal parts of
// platform/; not for use outside it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace dos::detail {

// Writes all `size` bytes, repeating a write a signal interrupted. False when
// a write fails, or writes nothing for bytes it was given (a descriptor that
// takes no more is given up on, never waited on in a loop).
inline bool WriteAllSignalSafe(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace dos::detail
