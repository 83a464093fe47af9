/*
 * Asks the file layer about each path and turns the first refusal into a stop; the run log check
 * is the same loop over a single path.
 */
#include "common/boardfiles.h"

#include "common/runlog.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"

namespace qvn {

dos::Result<void> RefuseUnsafeStateFiles(std::string_view program,
                                         const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    dos::Refusal refusal = dos::RefusalOf(path);
    if (refusal == dos::Refusal::kNone) continue;
    // Returning here leaves later paths unlooked at, so with two refused files only the first is
    // named.
    return dos::Error::Stop(dos::kExitMissingFile,
                            std::string(program) + ": " + path + " " +
                                std::string(dos::RefusalWords(refusal)) +
                                "; the programs never follow one, and nothing was done "
                                "(put the file itself in its place)",
                            dos::kAccessDenied);
  }
  return {};
}

dos::Result<void> CheckRunLog(std::string_view program) {
  return RefuseUnsafeStateFiles(program, {RunLogPath()});
}

}  // namespace qvn
