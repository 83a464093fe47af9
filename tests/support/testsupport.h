// Helpers for the tests: a temporary board directory, whole-file reads and
// writes, and running a built program in a directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvntest {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s);
std::string ToString(const Bytes& b);

// A fresh directory under the system's temporary directory, removed with all
// its contents when the object goes. `Enter` makes it the current directory
// until the object goes (the previous one is restored).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  void Enter();

  // Paths are relative to the directory; missing parent directories are made.
  void Write(const std::string& rel, const std::string& bytes) const;
  void Write(const std::string& rel, const Bytes& bytes) const;
  void MakeDir(const std::string& rel) const;
  bool Exists(const std::string& rel) const;
  Bytes Read(const std::string& rel) const;
  std::string ReadText(const std::string& rel) const;
  // Names in one directory (relative), sorted.
  std::vector<std::string> List(const std::string& rel = ".") const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program from the build's bin folder (`name` plus arguments, already
// quoted as a shell would need) in directory `cwd`, with standard input empty.
// `env` holds extra NAME=value settings for the program ("LC_ALL=C").
RunResult RunProgram(const std::string& cwd, const std::string& name, const std::string& args = "",
                     const std::string& env = "");

// The same with standard output thrown away: `output` is standard error alone,
// what a run from cron mails to the sysop.
RunResult RunProgramStderr(const std::string& cwd, const std::string& name,
                           const std::string& args = "", const std::string& env = "");

// The same with standard output and standard error kept apart, and `input`
// on standard input; a run that takes longer than 30 seconds (one that hangs,
// on a FIFO say) is ended.
struct ApartResult {
  int exit_code = -1;
  std::string out, err;
};
ApartResult RunProgramApart(const std::string& cwd, const std::string& name,
                            const std::string& args = "", const std::string& env = "",
                            const std::string& input = "");

// `word` quoted for the shell: in single quotes, each single quote of its own
// written as '\''.
std::string Quoted(const std::string& word);

// The path of a built program.
std::string ProgramPath(const std::string& name);

// The shared corpus of real files, or "" when it is absent (a user's clone).
std::string CorpusDir();

// What a hostile user may plant where a program expects an ordinary file.
enum class Planted { kLink, kFifo, kDirectory };
// Makes `kind` at `at` (a link pointing at `link_target`); false when the
// call failed.
bool Plant(Planted kind, const std::string& at, const std::string& link_target);
// "LinkToOutside", "Fifo" or "Directory", for the names of parameterised tests.
std::string PlantedName(Planted kind);

}  // namespace qvntest
