// The files a run keeps its state in, looked at before the run writes
// anything: a symbolic link or anything but an ordinary file where one of
// them is expected was planted there (the file layer would never follow it
// anyway), and the run stops with 3 before it has done half its work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qvn {

// An error with exit code 3 naming the first of `paths` (configured paths,
// any letter case) that is a link or not an ordinary file; nothing when
// each is an ordinary file or absent.
dos::Result<void> RefuseUnsafeStateFiles(std::string_view program,
                                         const std::vector<std::string>& paths);

// The same for the run log (QVNMAIL.LOG or QVN_LOG), before its first line.
dos::Result<void> CheckRunLog(std::string_view program);

}  // namespace qvn
