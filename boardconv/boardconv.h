// BoardConv: the one-shot converter that rewrites every conference's board
// directory from the previous record layout into the current one.
#pragma once

#include "platform/program.h"

namespace qvn::boardconv {
dos::Result<void> Run(const dos::Args& args);
}  // namespace qvn::boardconv
