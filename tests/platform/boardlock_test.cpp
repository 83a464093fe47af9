// The board's lock: one holder at a time, a waiting run gives up after
// QVN_LOCK_WAIT seconds with exit code 75, and a lock ends with its process.
#include "platform/boardlock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/exitcodes.h"
#include "tests/support/testsupport.h"

namespace {

// Runs TakeBoardLock in a child process and gives the child's exit status:
// 0 when it got the lock, else the error's exit code.
int TakeInChild(const char* wait_seconds) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QVN_LOCK_WAIT", wait_seconds, 1);
    auto lock = dos::TakeBoardLock("test");
    ::_exit(lock.ok() ? 0 : lock.error().exit_code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BoardLock, SecondHolderWaitsThenGivesUpWithLockedCode) {
  qvntest::TempDir dir;
  dir.Enter();
  auto lock = dos::TakeBoardLock("test");
  ASSERT_TRUE(lock.ok()) << lock.error().reason;
  EXPECT_TRUE(dir.Exists("QVNMAIL.LCK"));
  EXPECT_EQ(TakeInChild("0"), dos::kExitLocked);
  lock->Release();
  EXPECT_EQ(TakeInChild("0"), 0);
}

TEST(BoardLock, LockOfAKilledProcessNeverBlocks) {
  qvntest::TempDir dir;
  dir.Enter();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto lock = dos::TakeBoardLock("holder");
    char c = lock.ok() ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(TakeInChild("0"), dos::kExitLocked);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(TakeInChild("0"), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(BoardLock, WaitingRunGetsTheLockWhenItIsReleased) {
  qvntest::TempDir dir;
  dir.Enter();
  // The holder is a process of its own, so that no copy of its descriptor
  // stays with the waiter.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto lock = dos::TakeBoardLock("holder");
    char c = lock.ok() ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::usleep(300 * 1000);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(TakeInChild("5"), 0);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
