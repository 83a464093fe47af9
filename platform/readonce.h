// Reading a small file whose name a directory listing gave: one open for
// reading only, one status call for its permission bits, one read, one close.
// Toss reads every stored message this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dosfile.h"
#include "platform/result.h"

namespace dos {

struct FileRead {
  size_t size = 0;         // bytes read into the buffer (the file's first bytes)
  int64_t file_size = 0;   // the whole file's size
  bool read_only = false;  // the owner write bit is clear (the DOS read-only attribute)
};

// Reads the first buffer.size() bytes of the file at `host_path` (a host path
// as ResolvePath gives it, or a listed directory plus a listed name). A read-only
// file is read all the same; the caller decides. Errors: 2 when it is gone,
// 5 when it cannot be opened or read.
Result<FileRead> ReadFileOnce(const std::string& host_path, std::span<uint8_t> buffer);
// The same for the file `name` (as listed) of an open directory: the name is
// looked up in the directory alone, not along the whole path.
Result<FileRead> ReadFileOnce(const Directory& dir, const std::string& name,
                              std::span<uint8_t> buffer);

}  // namespace dos
