/*
 * Plays both ends of the reset socket: the fixture opens a SessionControl under a temporary
 * directory and takes requests as the session, while SendResetRequest runs on a second thread or
 * in a child process. The two have to run side by side, because the requester waits for an answer
 * that only the session end gives. A request succeeds when its connection is taken and then
 * confirmed; closing it, sending other words or coming from another user makes it fail.
 * IsPrivateControlPath is checked separately, against paths that resemble the real one.
 */
#include "platform/pty/control.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "tests/support/testsupport.h"

namespace dos {
namespace {

// Makes the session's directory under a temporary directory of the test.
class SessionControlTest : public testing::Test {
 protected:
  // Open picks its place from the environment, so TMPDIR is pointed at the test's directory and
  // XDG_RUNTIME_DIR removed before it is called.
  void SetUp() override {
    ::setenv("TMPDIR", temp.Path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(control.Open()) << control.Error();
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  // Waits for a connection and takes it as the session does.
  int TakeRequest() {
    pollfd pfd{control.ListenFd(), POLLIN, 0};
    // Gives -2 when no connection came within 10 seconds, so that the tests can tell this from the
    // -1 of a request that was dropped.
    if (::poll(&pfd, 1, 10000) != 1) return -2;
    return control.TakeResetRequest();
  }

  qvntest::TempDir temp;
  SessionControl control;
};

TEST_F(SessionControlTest, TheDirectoryIsPrivateAndGoesAway) {
  struct stat st {};
  // Uses lstat so that a symbolic link in the directory's place would not pass for a directory.
  ASSERT_EQ(::lstat(control.Directory().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(control.Directory().rfind(temp.Path() + "/mouseclick.", 0), 0u);
  EXPECT_TRUE(IsPrivateControlPath(control.Path()));
  // Copied while the session is still open, because the path is needed after Close to show that
  // the directory is gone.
  std::string directory = control.Directory();
  control.Close();
  EXPECT_NE(::lstat(directory.c_str(), &st), 0);
}

TEST_F(SessionControlTest, ResetIsAskedAndConfirmed) {
  auto asked =
      std::async(std::launch::async, [&] { return SendResetRequest(control.Path(), 10000); });
  int connection = TakeRequest();
  ASSERT_GE(connection, 0);
  // The requester gets true only from this answer; having its connection accepted is not enough.
  SessionControl::Confirm(connection);
  EXPECT_TRUE(asked.get());
}

TEST_F(SessionControlTest, AnUnansweredRequestIsNoSuccess) {
  auto asked =
      std::async(std::launch::async, [&] { return SendResetRequest(control.Path(), 10000); });
  int connection = TakeRequest();
  ASSERT_GE(connection, 0);
  ::close(connection);  // the session went away without confirming
  // The end of the connection counts as an answer of no, so the result does not depend on the
  // 10-second limit running out.
  EXPECT_FALSE(asked.get());
}

TEST_F(SessionControlTest, AnythingButTheResetWordIsDropped) {
  // Talks to the socket directly, because SendResetRequest cannot send any other word.
  auto sent = std::async(std::launch::async, [&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", control.Path().c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      (void)!::write(fd, "rm -rf /\n", 9);
    char reply[8];
    ssize_t got = ::read(fd, reply, sizeof reply);
    ::close(fd);
    return got;
  });
  EXPECT_EQ(TakeRequest(), -1);
  // The read gives 0 at a plain close, or -1 if the connection was reset with unread data; a
  // positive count would mean a reply was sent.
  EXPECT_LE(sent.get(), 0);  // closed unanswered
}

struct PathCase {
  const char* name;
  std::string path;
  bool private_path;
};

TEST_F(SessionControlTest, OnlyOurOwnPrivateSocketCounts) {
  temp.Write("open/file", "x");
  ::chmod((temp / "open").c_str(), 0755);
  // A socket of ours in a directory that others may enter.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (temp / "open/sock").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink(control.Path().c_str(), (temp / "open/link").c_str()), 0);
  const std::string dir = control.Directory();
  // Write takes a path relative to `temp`, so the leading part and its slash are cut off the
  // session's directory.
  temp.Write(dir.substr(temp.Path().size() + 1) + "/plain", "x");

  const PathCase cases[] = {
      {"the session's socket", control.Path(), true},
      {"relative path", "control", false},
      {"empty", "", false},
      {"missing", dir + "/gone", false},
      {"not a socket", dir + "/plain", false},
      {"directory open to others", temp / "open/sock", false},
      {"symbolic link to the socket", temp / "open/link", false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPrivateControlPath(c.path), c.private_path);
  }
  ::close(fd);
}

// Starts `body` as another user (nobody) in a child process, whose exit code
// `ChildResult` gives: 1 when the body returned true.
pid_t StartAsOtherUser(const std::function<bool()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group is changed first, since after setuid the process no longer has the right to do it.
    // Exit code 2 keeps a failed change of user apart from a body that returned false.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 1 : 0);
  }
  return pid;
}

int ChildResult(pid_t pid) {
  int status = 0;
  // Gives -1 when the fork failed or the child did not exit normally, so a crash never looks like
  // an answer of 0 or 1.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SessionControlTest, AnotherUserCannotReset) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(temp.Path().c_str(), 0755);
  const std::string path = control.Path();
  // The directory keeps the other user out, and the path does not pass as ours.
  EXPECT_EQ(ChildResult(StartAsOtherUser([&] { return IsPrivateControlPath(path); })), 0);
  // A result of 0 means that the child did become the other user and its request then failed.
  EXPECT_EQ(ChildResult(StartAsOtherUser([&] { return SendResetRequest(path, 2000); })), 0);

  // Even with the directory opened up, the session drops the stranger unheard.
  ::chmod(control.Directory().c_str(), 0711);
  ::chmod(path.c_str(), 0777);
  // Not waited for at once: the child's request is pending until this process takes the
  // connection.
  pid_t stranger = StartAsOtherUser([&] { return SendResetRequest(path, 10000); });
  // The -1, not -2, shows that the connection did arrive and was turned away because of its user,
  // as the modes no longer keep it out.
  EXPECT_EQ(TakeRequest(), -1);
  EXPECT_EQ(ChildResult(stranger), 0);
}

}  // namespace
}  // namespace dos
