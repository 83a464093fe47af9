#include "platform/program.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>

#include "platform/console.h"
#include "platform/exitcodes.h"
#include "platform/version.h"

namespace dos {

Args CollectArgs(int argc, char** argv) {
  // A reader that goes away early ("QvnMail toss | head -1") must not kill
  // the run halfway, nor before its log's end line: its lines are lost, the
  // run is not.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 1) return {};
  return Args(argv + 1, argv + argc);
}

std::string UsageText(std::string_view about, std::string_view own_options,
                      std::string_view exit_codes) {
  std::string text(about);
  text += "\n";
  text += own_options;
  text +=
      "  --help     this text\n"
      "  --version  the program's version\n"
      "\n"
      "Exit codes:\n";
  text += exit_codes;
  return text;
}

void ShowUsage(std::string_view usage) {
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  std::fflush(stdout);
}

void ShowVersion(std::string_view name) {
  std::string_view version = VersionText();
  std::printf("%.*s %.*s\n", static_cast<int>(name.size()), name.data(),
              static_cast<int>(version.size()), version.data());
  std::fflush(stdout);
}

Error UsageError(std::string what, std::string_view usage) {
  while (!usage.empty() && usage.back() == '\n') usage.remove_suffix(1);
  what += "\n";
  what += usage;
  return Error::Stop(kExitUsage, std::move(what));
}

Result<Next> StandardOptions(const Args& args, const CommandLine& line) {
  // These two answer whatever else the line holds: a sysop who asks for help
  // gets it, and nothing runs.
  for (const std::string& a : args) {
    if (a == "--help") {
      ShowUsage(line.usage);
      return Next::Done;
    }
    if (a == "--version") {
      ShowVersion(line.name);
      return Next::Done;
    }
  }
  for (const std::string& a : args) {
    bool option = a.starts_with("-");
    if (option && std::find(line.options.begin(), line.options.end(), a) != line.options.end())
      continue;
    if (!option && line.takes_words) continue;
    return UsageError(
        std::string(line.name) + ": " + a + ": " + (option ? "unknown option" : "no such argument"),
        line.usage);
  }
  return Next::Run;
}

int ExitCodeOf(const Result<void>& result) {
  if (result.ok()) return 0;
  const Error& error = result.error();
  if (error.exit_code != 0) return error.exit_code;
  if (error.code != 0) return error.code;
  return 1;
}

int FinishProgram(const Result<void>& result) {
  ConsoleFinish();
  // The reason may name a board file's text (a path from FIDOCONFS.DAT):
  // it goes out made safe, as every console line.
  if (!result.ok() && !result.error().reason.empty()) ConsoleErrorLine(result.error().reason);
  return ExitCodeOf(result);
}

}  // namespace dos
