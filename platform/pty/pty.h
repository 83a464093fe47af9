// A program running on a pseudo-terminal of its own.
//
// The program gets a new session whose controlling terminal, standard input,
// output and error are the pseudo-terminal; we hold the other end (the
// master), write what it should read and read what it writes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A terminal's line settings.
struct TerminalSettings {
  termios values{};
  // The same modes and control characters (the speeds are not compared).
  bool operator==(const TerminalSettings& other) const;
};

struct WindowSize {
  uint16_t rows = 24;
  uint16_t columns = 80;
};

enum class ReadStatus { kData, kTimeout, kClosed };

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Opens a pseudo-terminal with the given settings and size (the system's
  // defaults where null) and starts `argv` on it with `environment` ("NAME=value"
  // entries) as its environment. argv[0] is searched in PATH unless it holds
  // a "/". False, with `Error()` telling why, when the terminal cannot be
  // opened or the program cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const TerminalSettings* settings, const WindowSize* size);
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }

  // Appends what the program wrote, waiting up to `timeout_ms` (-1: no limit)
  // for something to arrive. kClosed once no process holds the program's end.
  ReadStatus Read(std::string& out, int timeout_ms);
  // Writes what it can without waiting; the count written, or -1 when the
  // program's end is gone.
  long WriteSome(std::string_view bytes);
  // Writes everything, waiting for room; false when the program's end is gone.
  bool WriteAll(std::string_view bytes);

  bool SetWindowSize(const WindowSize& size);
  // The settings of the program's end of the terminal.
  TerminalSettings Settings() const;
  // Bytes written to the program that it has not read yet (in canonical mode
  // only complete lines count).
  std::size_t PendingInput() const;

  // The program's exit code once it has ended (128 + n after signal n);
  // `WaitExit` waits up to `timeout_ms` (-1: no limit).
  std::optional<int> TryWait();
  std::optional<int> WaitExit(int timeout_ms);

  // Closes our end: the program's terminal hangs up.
  void Close();

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::string slave_name_;
  std::string error_;
};

}  // namespace dos
