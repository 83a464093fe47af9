// AreaConv: the one-shot converter that rewrites every conference's file-area
// directory from the previous record layout into the current one.
#pragma once

#include "platform/program.h"

namespace qvn::areaconv {
dos::Result<void> Run(const dos::Args& args);
}  // namespace qvn::areaconv
