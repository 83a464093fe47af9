// The board a run works on: its configuration, read from CONFIG.BBS once at
// the start of the run, its status record, which only Toss loads and saves,
// and the run's report. The program's Run loads it and hands it to the mode,
// which passes it on; nothing reads either file behind its back.
#pragma once

#include "common/config.h"
#include "common/report.h"
#include "common/status.h"

namespace qvn {

struct Board {
  SystemConfig Config;
  StatusRecord Status;  // all zero until the mode loads it
  RunReport Report;     // what the run left and the outcome it has earned
};

}  // namespace qvn
