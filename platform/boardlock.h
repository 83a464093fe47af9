// One run at a time: every program that writes board files holds an advisory
// lock (flock) on "QVNMAIL.LCK" in the board's home while it works. The lock
// ends with the process, so a killed run never leaves the board locked.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace dos {

// The lock, held for as long as the object lives.
class BoardLock {
 public:
  BoardLock() = default;
  ~BoardLock();
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  BoardLock(BoardLock&& other) noexcept;
  BoardLock& operator=(BoardLock&& other) noexcept;

  bool Held() const { return fd_ >= 0; }
  // Lets go of the lock before the object ends.
  void Release();

 private:
  friend Result<BoardLock> TakeBoardLock(std::string_view program);
  friend Result<BoardLock> TryBoardLock();
  explicit BoardLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The name of the lock file in the board's home.
inline constexpr std::string_view kBoardLockName = "QVNMAIL.LCK";

// Takes the board's lock in the current directory (the board's home). When
// another run holds it, says once on stderr that `program` waits and for which
// process, and waits up to QVN_LOCK_WAIT seconds (default 600; 0 does not
// wait). The error after the wait, or when the lock file cannot be made, has
// exit code 75 (locked) or 3 (the file cannot be made: its reason names the
// directory and the failed call's reason); a wrong QVN_LOCK_WAIT gives 2.
Result<BoardLock> TakeBoardLock(std::string_view program);

// Takes the lock only if it is free at once, without waiting and without a
// word on stderr: for a program on a full screen whose user tries again. The
// error (exit code 75, or 3 when the lock file cannot be made) says who holds
// the lock: "the board is in use by process 1234 (QVNMAIL.LCK)".
Result<BoardLock> TryBoardLock();

// The longest wait, in seconds, from QVN_LOCK_WAIT (600 when it is unset).
int LockWaitSeconds();
// QVN_LOCK_WAIT that is not a whole number of seconds, 0 or more ("abc",
// "-1", "1.5") is an error naming it, with exit code 2: a typing slip must
// not silently mean ten minutes. TakeBoardLock and TryBoardLock check it
// before they make anything.
Result<void> CheckLockWait();

}  // namespace dos
