// What the parts of the file layer share among themselves (dos_error.cpp,
// dos_path.cpp, dosfile.cpp, dos_directory.cpp, readonce.cpp); not for use
// outside platform/.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dos::detail {

// Records a failure as the latest error (and as the pending result where
// pending results are on); gives false so that a call can `return Fail(5)`.
bool Fail(int16_t code);
// Records success as the latest error (0).
bool Ok();
// Records a refusal (error 5 with its reason); gives false.
bool Refuse(Refusal refusal);
// The refusal for what lstat said of a name (kNone for an ordinary file).
Refusal RefusalOfStatus(const struct stat& st);

// Opens a file of the board's tree the one safe way: `flags` as for open(2)
// (O_CREAT allowed, then the file is made with kNewFileMode and the group of
// its directory), never through a symbolic link (O_NOFOLLOW) and only when
// what was opened is an ordinary file: a FIFO or device is opened without
// blocking and refused. `dir_fd` is AT_FDCWD or an open directory. Gives the
// descriptor, `st` its status and `created` whether this call made it; -1
// with the error (or the refusal) recorded.
int OpenInTree(int dir_fd, const std::string& path, int flags, struct stat& st, bool& created);

// How a read of many bytes ended: the bytes it gave and, where a read failed,
// that read's errno (0 when none failed).
struct ReadOutcome {
  size_t done = 0;
  int err = 0;
};
// Reads into `out` until it is full, the file ends or a read fails; a read a
// signal interrupted is repeated. `position` -1 reads at the descriptor's
// position and moves it, any other reads from that offset and leaves it.
// Stops as well once `enough` bytes are in (a caller that knows the file's
// size saves the read that would only find its end).
ReadOutcome ReadFully(int fd, int64_t position, std::span<uint8_t> out, size_t enough);
inline ReadOutcome ReadFully(int fd, int64_t position, std::span<uint8_t> out) {
  return ReadFully(fd, position, out, out.size());
}

// The mode of a new board file before the umask: the board's group shares
// its files (board program, mailer and these programs often run as
// different members of it); others get nothing.
inline constexpr mode_t kNewFileMode = 0660;
inline constexpr mode_t kNewDirectoryMode = 0770;
// A new file takes the group of the directory it was made in (as under a
// set-group-id directory), so that a run as root leaves files the board's
// own user can still write. Where the user may not give it that group, the
// file keeps the process's.
void TakeDirectoryGroup(int fd, const std::string& host_path);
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
