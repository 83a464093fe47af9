// What the parts of the file layer share among themselves (dos_error.cpp,
// dos_path.cpp, dosfile.cpp, dos_directory.cpp); not for use outside platform/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace dos::detail {

// Records a failure as the latest error (and as the pending result where
// pending results are on); gives false so that a call can `return Fail(5)`.
bool Fail(int16_t code);
// Records success as the latest error (0).
bool Ok();
// The latest error, as LastDosError gives it.
int16_t LatestError();
// The DOS error number for a host errno; ENOENT gives 3 when the directory of
// `host_path` is missing, 2 otherwise.
int16_t ErrnoToDos(int err, const std::string& host_path);

// A configured path with its drive mapped through the drive table and
// backslashes turned into slashes.
std::string ToHostSeparators(std::string_view dos_path);
bool StatPath(const std::string& path, struct stat& st);
// Splits a host path into its directory (with trailing '/', or empty) and name.
std::pair<std::string, std::string> SplitDir(const std::string& path);
// The directory of SplitDir as a path to stat ("." for empty).
std::string DirKey(const std::string& dir);
// After a change of our own in the directory of `host_path`: records it in the
// cached listing, so that no relisting follows.
void NoteChange(const std::string& host_path, bool present);
// The same for the directory of identity (dev, ino), without a status call:
// the name is recorded, the directory's new modification time is not, so
// the next lookup there through the cache lists it afresh once.
void NoteChangeIn(uint64_t dev, uint64_t ino, std::string_view name, bool present);

}  // namespace dos::detail
