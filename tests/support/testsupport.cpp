/*
 * Gives tests a throwaway directory and ways to run built programs and capture what they print.
 * The run functions build a shell command, send its output to files in a scratch TempDir of their
 * own, and read those files back before the scratch directory is removed on return. Captures
 * therefore add nothing to the directory under test.
 */
#include "tests/support/testsupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qvntest {

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
// template.
TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "qvntest.XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

TempDir::~TempDir() {
  // Leaves the directory before it is removed, so the process is not left with a deleted current
  // directory.
  if (!previous_cwd_.empty()) {
    std::error_code ec;
    fs::current_path(previous_cwd_, ec);
  }
  // Make everything writable again so removal works whatever a test did.
  std::error_code ec;
  // An entry gets its permissions before increment descends into it, so a subdirectory that a test
  // locked is opened before the walk enters it.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::Enter() {
  // Only the first call records the old directory; a second one would otherwise record path_
  // itself, and the destructor would return there.
  if (previous_cwd_.empty()) previous_cwd_ = fs::current_path().string();
  fs::current_path(path_);
}

void TempDir::Write(const std::string& rel, const std::string& bytes) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(const std::string& rel, const Bytes& bytes) const {
  Write(rel, ToString(bytes));
}

void TempDir::MakeDir(const std::string& rel) const {
  fs::create_directories(fs::path(path_) / rel);
}

bool TempDir::Exists(const std::string& rel) const { return fs::exists(fs::path(path_) / rel); }

// A file that cannot be opened reads as empty, the same as an empty file; Exists tells the two
// apart.
Bytes TempDir::Read(const std::string& rel) const {
  std::ifstream in(fs::path(path_) / rel, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempDir::ReadText(const std::string& rel) const { return ToString(Read(rel)); }

// A directory that cannot be opened gives an empty list, since the error goes to ec. Sorting is
// needed because directory order is unspecified.
std::vector<std::string> TempDir::List(const std::string& rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(path_) / rel, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProgramPath(const std::string& name) { return std::string(QVN_BIN_DIR) + "/" + name; }

// args and env go into the command unquoted for the shell to split, so special words need Quoted
// first; cwd must hold no single quote. If cd fails, the program does not run and output is empty.
RunResult RunProgram(const std::string& cwd, const std::string& name, const std::string& args,
                     const std::string& env) {
  TempDir scratch;
  std::string out_file = scratch / "output";
  // 2>&1 must follow the file redirection; the other way round, standard error would go to the
  // caller's standard output.
  std::string command = "cd '" + cwd + "' && env " + env + " '" + ProgramPath(name) + "' " + args +
                        " </dev/null >'" + out_file + "' 2>&1";
  int status = std::system(command.c_str());
  RunResult result;
  // exit_code stays -1 when the shell could not be started or did not exit normally.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = scratch.ReadText("output");
  return result;
}

RunResult RunProgramStderr(const std::string& cwd, const std::string& name, const std::string& args,
                           const std::string& env) {
  TempDir scratch;
  std::string err_file = scratch / "errors";
  std::string command = "cd '" + cwd + "' && env " + env + " '" + ProgramPath(name) + "' " + args +
                        " </dev/null >/dev/null 2>'" + err_file + "'";
  int status = std::system(command.c_str());
  RunResult result;
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = scratch.ReadText("errors");
  return result;
}

ApartResult RunProgramApart(const std::string& cwd, const std::string& name,
                            const std::string& args, const std::string& env,
                            const std::string& input) {
  TempDir scratch;
  std::string stdin_from = "/dev/null";
  if (!input.empty()) {
    scratch.Write("in", input);
    stdin_from = scratch / "in";
  }
  // timeout stands after env, so the program still inherits the settings through it. A run ended
  // for time gives exit code 124, timeout's own status.
  std::string command = "cd '" + cwd + "' && env " + env + " timeout 30 '" + ProgramPath(name) +
                        "' " + args + " <'" + stdin_from + "' >'" + (scratch / "out") + "' 2>'" +
                        (scratch / "err") + "'";
  int status = std::system(command.c_str());
  ApartResult result;
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = scratch.ReadText("out");
  result.err = scratch.ReadText("err");
  return result;
}

// Closes the quotes around each inner quote: it's becomes 'it'\''s'. An empty word becomes '',
// which still counts as one argument.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The path is fixed at build time, but its presence is checked on each call.
std::string CorpusDir() {
  std::string dir = QVN_CORPUS_DIR;
  return fs::is_directory(dir) ? dir : std::string();
}

// link_target matters only for kLink and need not exist. A name already present at `at` makes the
// call fail, and the umask can narrow the modes given here.
bool Plant(Planted kind, const std::string& at, const std::string& link_target) {
  switch (kind) {
    case Planted::kLink:
      return ::symlink(link_target.c_str(), at.c_str()) == 0;
    case Planted::kFifo:
      return ::mkfifo(at.c_str(), 0660) == 0;
    case Planted::kDirectory:
      return ::mkdir(at.c_str(), 0770) == 0;
  }
  return false;
}

std::string PlantedName(Planted kind) {
  switch (kind) {
    case Planted::kLink:
      return "LinkToOutside";
    case Planted::kFifo:
      return "Fifo";
    case Planted::kDirectory:
      return "Directory";
  }
  return "";
}

}  // namespace qvntest
