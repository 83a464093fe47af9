// The plainest way to write a set of files, the yardstick of Scan: for each
// file one open, one write of all its bytes and one close, nothing else.
// With --unnamed each file is written without a name and then linked under
// it (the platform layer's unnamed files, as Scan writes its exports): one
// open, one write, one link and one close, nothing flushed.
//
//   plainwriter [--unnamed] INDEX BLOB
//
// INDEX holds one line "NAME SIZE" per file; BLOB holds the files' bytes one
// after the other in the same order. The files are written into the current
// directory. Both inputs are read whole before the first file is written, so
// the writing itself makes exactly three system calls per file.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dosfile.h"

int main(int argc, char** argv) {
  const bool unnamed = argc == 4 && std::string(argv[1]) == "--unnamed";
  if (unnamed) ++argv;
  if (argc != (unnamed ? 4 : 3)) {
    std::fprintf(stderr, "usage: plainwriter [--unnamed] INDEX BLOB\n");
    return 2;
  }
  dos::Directory here;
  if (unnamed && !here.Open("")) {
    std::fprintf(stderr, "plainwriter: cannot open the current directory\n");
    return 1;
  }
  std::vector<std::pair<std::string, size_t>> files;
  {
    std::ifstream index(argv[1]);
    std::string name;
    size_t size = 0;
    while (index >> name >> size) files.emplace_back(name, size);
  }
  // One read for the whole blob.
  std::ifstream blob_in(argv[2], std::ios::binary | std::ios::ate);
  std::vector<char> blob(static_cast<size_t>(std::max<std::streamoff>(blob_in.tellg(), 0)));
  blob_in.seekg(0);
  blob_in.read(blob.data(), static_cast<std::streamsize>(blob.size()));
  if (!blob_in) {
    std::fprintf(stderr, "plainwriter: cannot read %s\n", argv[2]);
    return 1;
  }
  size_t at = 0;
  for (const auto& [name, size] : files) {
    if (at + size > blob.size()) {
      std::fprintf(stderr, "plainwriter: %s runs past the end of the blob\n", argv[2]);
      return 1;
    }
    if (unnamed) {
      dos::PendingFile file;
      bool ok = file.Write(here, name + ".$$$",
                           std::span<const uint8_t>(
                               reinterpret_cast<const uint8_t*>(blob.data() + at), size)) &&
                file.Name(name);
      if (!ok) {
        std::fprintf(stderr, "plainwriter: %s: cannot be written unnamed and linked\n",
                     name.c_str());
        return 1;
      }
      at += size;
      continue;
    }
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) {
      std::perror(name.c_str());
      return 1;
    }
    // Unbuffered: the one fwrite below goes out as one write.
    std::setvbuf(f, nullptr, _IONBF, 0);
    bool ok = std::fwrite(blob.data() + at, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::perror(name.c_str());
      return 1;
    }
    at += size;
  }
  return 0;
}
