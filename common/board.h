// The board a run works on: its configuration, read from CONFIG.BBS once at
// the start of the run, and its status record, which only Toss loads and
// saves. The program's Run loads it and hands it to the mode, which passes
// it on; nothing reads either file behind its back.
#pragma once

#include "common/config.h"
#include "common/status.h"

namespace qvn {

struct Board {
  SystemConfig Config;
  StatusRecord Status;  // all zero until the mode loads it
};

}  // namespace qvn
