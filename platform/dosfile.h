// DOS-style file services for a board directory copied from DOS onto Linux.
//
// The board's programs were written against DOS: names match without regard to
// letter case, a backslash separates path components, a file whose read-only
// attribute is set cannot be opened for writing, and every failed call leaves a
// DOS error number that the program may test. This layer gives the same
// behaviour on Linux. Every call returns a flag (or a count) and records the
// DOS error number of a failure as `LastDosError()`; inside a
// `PendingIoResults` scope it is also the pending I/O result that
// `TakeIoResult()` hands out once, like Turbo Pascal's IOResult.
//
// The layer lives in four files, by concern: DOS errors and the pending result
// (dos_error.cpp), the directory cache and path resolution (dos_path.cpp), the
// File object (dosfile.cpp), directory operations and wildcard search
// (dos_directory.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// DOS error numbers, as the programs test them (DOS function codes and the
// run-time codes 100 to 106 of the board's compiler).
enum DosError : int16_t {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kReadPastEnd = 100,
  kDiskFull = 101,
  kFileNotOpen = 103,
};

// Short description of a DOS error number, for our own messages: the host's
// own words (strerror) when the number is the latest failure's and a system
// call gave it ("Permission denied"), else the DOS meaning ("access
// denied", "disk full"). The text is to be copied before the next call.
std::string_view DosErrorName(int code);

// The error number of the latest failed call (0 after a call that worked).
int16_t LastDosError();

// Nothing inside the board's tree is opened through a symbolic link, nor as
// anything but an ordinary file: a link planted where a board file is
// expected would read a file from outside into the board (a secret, then
// published by Scan) or write through to one. Directories on the way may be
// links (a sysop links FIDO to a disk of its own); the file itself may not.
// Such a call fails with 5 (access denied), and the refusal says why.
enum class Refusal { kNone, kSymbolicLink, kNotRegular };
// What the latest failed call refused (kNone after any other outcome).
Refusal LastRefusal();
// "is a symbolic link", "is not an ordinary file".
std::string_view RefusalWords(Refusal refusal);
// What a call would refuse about `dos_path` as it is now (kNone when it is
// an ordinary file or not there), without opening it: for the checks a run
// makes before it writes anything.
Refusal RefusalOf(std::string_view dos_path);
// The words for a failure's code: the refusal's words when the latest call
// refused a link or a non-ordinary file, else DosErrorName.
std::string LastErrorWords(int code);

// The pending I/O result, for the board's CheckIo: the error of the latest
// failed call that nobody took yet. Failures are pending only while a
// PendingIoResults scope is open, so that code which handles a failure from
// the flag it got never leaves a result behind for a later check. Opening the
// scope starts with nothing pending; closing it gives back what was pending
// outside (nothing, outside every scope).
class PendingIoResults {
 public:
  PendingIoResults();
  ~PendingIoResults();
  PendingIoResults(const PendingIoResults&) = delete;
  PendingIoResults& operator=(const PendingIoResults&) = delete;

 private:
  int16_t outer_pending_;
};
// Taking the pending result clears it. `DiscardIoResult` is `TakeIoResult`
// ignoring the value.
int16_t TakeIoResult();
void DiscardIoResult();
// Records a failure as the latest error, and as the pending result inside a
// PendingIoResults scope.
void SetIoResult(int16_t code);

// Turns a configured DOS-style path (backslashes, any letter case) into the
// path of an existing file or directory here, matching every component
// without regard to case. A component that exists in no case keeps the
// spelling given (so the result can be used to create it).
std::string ResolvePath(std::string_view dos_path);

// True when the file exists as an ordinary file (any case), whatever its
// permission bits (compare qvn::WritableFileExists, the board's test).
bool RegularFileExists(std::string_view dos_path);
// True when the path names an existing directory (any case).
bool DirectoryExists(std::string_view dos_path);

// Drops every cached directory listing; the next lookup lists afresh. Tests
// call this after changing a directory behind the layer's back.
void ForgetDirectoryCache();

enum class OpenMode { ReadOnly, ReadWrite };

// One open DOS file handle. Not copyable; moving transfers the handle.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing file. ReadWrite fails with 5 when the file has no owner
  // write bit (a read-only file on DOS), also for root.
  bool Open(std::string_view dos_path, OpenMode mode);
  // Creates the file, or empties it when it exists (in any letter case), and
  // opens it for reading and writing. Fails with 5 on a read-only file.
  bool Create(std::string_view dos_path);
  // Creates a work file of a run (OUTF.!!!, a temporary beside a file to be
  // replaced): always a new file, created exclusively. An ordinary file of
  // the name (left by a killed run) is removed first; a link or anything
  // else there is refused (5) and left alone.
  bool CreateWorkFile(std::string_view dos_path);
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `out.size()` bytes; the count read is returned (0 at the end).
  // A failure returns 0 and records the error.
  size_t Read(std::span<uint8_t> out);
  // Reads exactly `out.size()` bytes, or fails with 100 (read past end); the
  // bytes that were there are still in `out`, the rest left as they were.
  bool ReadExact(std::span<uint8_t> out);
  // Writes all bytes, or fails with 101 (disk full) or another error.
  bool Write(std::span<const uint8_t> data);
  bool Write(std::string_view data);
  // ReadExact and Write at `position` in one call, leaving the current
  // position where it was.
  bool ReadAt(int64_t position, std::span<uint8_t> out);
  // Reads up to `out.size()` bytes at `position`, fewer where the file ends
  // first; the count read is returned (a failure records the error).
  size_t ReadSomeAt(int64_t position, std::span<uint8_t> out);
  bool WriteAt(int64_t position, std::span<const uint8_t> data);
  bool Seek(int64_t position);
  bool SeekToEnd();
  int64_t Position() const;
  int64_t Size() const;
  // Cuts the file at the current position.
  bool Truncate();
  // Flushes the file's data to the disk, with its size (not its times).
  bool Sync();

  const std::string& HostPath() const { return host_path_; }

 private:
  friend class Directory;
  bool WriteFrom(int64_t position, std::span<const uint8_t> data);
  int fd_ = -1;
  std::string host_path_;
};

// One directory kept open while a run writes many files into it (Scan's
// exports). Its path is resolved once, when it is opened; after that every
// name is taken exactly as given, relative to the directory, and every step
// is one system call: the caller's own listing chose the names, so there is
// nothing to look up. The layer's cached listing of the directory is kept in
// step with what changes here.
class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Opens a configured directory (any case). Fails with 3 when it is not
  // there.
  bool Open(std::string_view dos_dir);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Creates the file `name`, which must not exist yet in exactly this
  // spelling (5 when it does), and opens it for writing.
  bool CreateNew(std::string_view name, File& file);
  // Gives `from` the name `to`, never replacing a file (5 when `to` exists
  // in exactly this spelling).
  bool RenameNoReplace(std::string_view from, std::string_view to);
  // Deletes `name`, a file the run wrote itself (2 when it is not there).
  bool Delete(std::string_view name);
  // Flushes to the disk everything written so far on the directory's file
  // system (the files written into it and its entries), in one call.
  bool SyncFileSystem();
  // Flushes the directory's own entries (the names given since) to the disk.
  bool Sync();

  // The host path, with a trailing '/' (empty for the current directory).
  const std::string& HostPath() const { return host_path_; }
  // The host descriptor, for the platform layer's own services (-1 when
  // closed).
  int NativeHandle() const { return fd_; }

 private:
  friend class PendingFile;
  // How the files written to be named later (PendingFile) are made in this
  // directory: decided by the first of them, and only ever falling back from
  // there. Unnamed, where the file system has such files and they can be
  // linked (through /proc, or with the rights of root); else under a
  // temporary name that a rename gives up, also from the first link the file
  // system refuses on.
  enum class PendingWay : uint8_t { kUndecided, kUnnamed, kTemporaryName };
  // A file of the directory without a name yet, open for writing: nobody
  // sees it, and a kill or a failure before LinkUnnamed leaves nothing
  // behind. Fails with 5 where the directory's files are made under
  // temporary names (then they are, from then on).
  bool CreateUnnamed(File& file);
  // Gives the file of CreateUnnamed the name `name`, whole, in one step,
  // never replacing a file (5 when `name` exists in exactly this spelling).
  // The file stays open. `refused` says that the file system will not link
  // unnamed files; the directory's files are made under temporary names from
  // then on.
  bool LinkUnnamed(File& file, std::string_view name, bool& refused);
  bool MakesTemporaries() const { return pending_way_ == PendingWay::kTemporaryName; }
  void Note(std::string_view name, bool present);
  void TakeGroup(int fd) const;
  int fd_ = -1;
  std::string host_path_;
  uint64_t dev_ = 0, ino_ = 0;
  uint32_t gid_ = 0;
  PendingWay pending_way_ = PendingWay::kUndecided;
  // An unnamed file is linked by its descriptor (root, or a kernel that lets
  // the opener) until the kernel says no; then through its entry in /proc,
  // which costs a walk of that path each time.
  bool link_by_descriptor_ = true;
};

// One file written whole into an open Directory and named later, many of
// them at a time (Scan's exports): nothing of it shows under its final name
// before Name, and a kill before that leaves at most a temporary. The
// directory decides how: without a name where its file system has such
// files, else under a temporary name that Name renames.
class PendingFile {
 public:
  // Writes `bytes` as a new file of `dir`: unnamed, or as the new file
  // `temporary` (5 when that exists). On failure nothing of it is left and
  // the error is that of the step that failed. Nothing is flushed here: the
  // caller flushes many at once (Directory::SyncFileSystem).
  bool Write(Directory& dir, std::string_view temporary, std::span<const uint8_t> bytes);
  // Gives the file its final name `name`, never replacing a file (5 when
  // `name` exists in exactly this spelling); the error, when it fails, is
  // that of the naming. An unnamed file is closed either way.
  bool Name(std::string_view name);
  // True when the last Name failed because the directory's file system will
  // not link unnamed files: the directory writes temporaries from then on,
  // and the same bytes can be written again.
  bool NameRefused() const { return refused_; }
  // Leaves nothing of the file behind.
  void Abandon();

 private:
  Directory* dir_ = nullptr;
  File file_;
  std::string temporary_;
  bool unnamed_ = false;
  bool refused_ = false;
};

// Raises this process's limit of open descriptors as far as the system lets
// it, and returns the limit now in force: a run that keeps many files open
// at once (Scan's unnamed exports until they are named) sizes its batches by
// it.
size_t RaiseOpenFileLimit();

// Deletes a file (any case). Fails with 2, 3 or 5 (read-only).
bool DeleteFile(std::string_view dos_path);
// Renames within one file system (any case for both names). Fails with 5
// when the target exists in any letter case (nothing is replaced, as on DOS)
// and with 17 when it lies on another device.
bool RenameFile(std::string_view from, std::string_view to);
// Puts `from` in place of `to` in one step, replacing `to` (in any letter
// case) if it exists: the way to install a file written in full under a
// temporary name, so that a crash leaves either the old or the new file.
// Fails with 17 when the two lie on different devices, and with 5 when `to`
// is read-only.
bool ReplaceFile(std::string_view from, std::string_view to);
// Gives the file `copy` the permission bits of `original` and, where this
// user may set them, its owner and group: a backup is as private as what it
// keeps.
bool CopyModeAndOwner(std::string_view original, std::string_view copy);
// True when the file exists and lacks its owner write bit.
bool IsReadOnly(std::string_view dos_path);
// Sets or clears the owner write bit (the DOS read-only attribute).
bool SetReadOnly(std::string_view dos_path, bool read_only);
// Makes a directory (its parent must exist); true also when it is there
// already. Fails with 3 when the parent is missing, 5 when a file has the name.
bool MakeDirectory(std::string_view dos_path);
// Flushes a directory's entries to disk (after a rename into it).
bool SyncDirectory(std::string_view dos_dir);
// True when both configured directories (plain prefixes, "" for the current
// directory) exist and are one and the same directory, however spelt.
bool SameDirectory(std::string_view dos_dir_a, std::string_view dos_dir_b);

// Directory search: the names of the ordinary files in the pattern's
// directory that match its last component (wildcards * and ?, without regard
// to case, DOS style: "*.MSG"). Names are returned as they are on disk, in
// directory order. The directory part is a plain prefix like every configured
// directory ("FIDO\GEN\*.MSG"; "*.MSG" for the current directory).
std::vector<std::string> FindFiles(std::string_view dos_pattern);

// The same walk without a pattern or a copy of any name: `visit` is given
// the name of every ordinary file of the directory (a symbolic link is none,
// whatever it points to) (a plain prefix, "" for
// the current one) as it is on disk, in directory order, and may keep what
// it needs of it. The directory is read in a few large requests, so that a
// directory of 30,000 files costs its entries and not 30,000 string copies.
// False (the error set) when the directory cannot be listed.
bool ForEachFileName(std::string_view dos_dir, const std::function<void(std::string_view)>& visit);

// The same walk with every entry but the hidden ones, each with its kind: a
// listing that must name what it will not touch (a link where a message file
// is expected) sees it here.
enum class EntryKind { kFile, kLink, kOther };
bool ForEachEntry(std::string_view dos_dir,
                  const std::function<void(std::string_view, EntryKind)>& visit);

// Matches a file name against a DOS wildcard pattern, without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

#if QVN_TEST_HOOKS
// The fault switches below exist only in a test build (the CMake option
// QVN_TEST_HOOKS, which `make test` turns on): the installed programs have
// none of them on their read and write paths.
//
// Test hook: once files have grown by `limit_bytes` bytes in all (over every
// file, counted from the moment the hook is set), writes that would grow a
// file further fail as on a full disk (error 101; the bytes up to the limit
// are written). Overwriting bytes a file already holds still works, as on a
// real full disk. A limit below 0 turns it off.
void SimulateDiskFullAfter(int64_t limit_bytes);
// Test hook: makes every rename between two different directories fail as
// across devices (error 17, EXDEV). A rename inside one directory still works,
// as it does on any real file system.
void SimulateCrossDeviceRename(bool on);
// Test hook: every read of a file whose name (the last component of its path,
// any letter case) is `name` fails as on a bad sector (EIO). "" turns it off.
void SimulateReadFailure(std::string_view name);
#endif

}  // namespace dos
