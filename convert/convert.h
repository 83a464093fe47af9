// AreaConv and BoardConv: the one-shot converters that rewrite every
// conference's file-area directory and board directory from the previous
// record layout into the current one.
//
// They run once, on the sysop's only copy of the board, so no record may be
// lost: an old file is replaced only after its converted file is written in
// full and flushed to disk, a file that already holds the new layout is left
// alone, and every step that did not work is reported on one console line
// naming the file. A clean conversion prints nothing.
#pragma once

#include "platform/exitcodes.h"
#include "platform/program.h"

namespace qvn {

// Exit code when some conference was left unconverted (or a step after the
// conversion failed); the old files of such a conference are still there.
inline constexpr int kConversionIncomplete = kExitIncomplete;

}  // namespace qvn

// The whole AreaConv run in the current directory (the board's home);
// arguments are ignored. Ends with the exit codes of every board program:
// 0 all converted; 1 something left (each named on the console, on stderr
// and in the run log); 5 or 4 the loader's stop (CONFIG.BBS cannot be opened,
// another version code); 75 another run holds the board's lock. The run takes
// the lock once CONFIG.BBS is loaded and checked, before it touches a file;
// a run stopped before that touches nothing, not even the run log.
namespace qvn::areaconv {
dos::Result<void> Run(const dos::Args& args);
}  // namespace qvn::areaconv

// The whole BoardConv run in the current directory, as AreaConv.
namespace qvn::boardconv {
dos::Result<void> Run(const dos::Args& args);
}  // namespace qvn::boardconv
