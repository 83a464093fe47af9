// MouseClick: left mouse clicks on the console become typed keystrokes.
//
// With no argument it installs: the user's shell (the program that SHELL
// names, "/bin/sh" without it) runs on a console session of its own, and
// every left click types the clicked cell's report into it until the shell
// ends. With any argument it resets the mouse driver of the session it runs
// in, which then types no more reports; outside a session that is a no-op.
// Exit code 0 in both cases; nothing is printed unless the session cannot run.
#pragma once

#include <string>
#include <vector>

#include "platform/program.h"

namespace qvn::mouseclick {

dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::mouseclick
