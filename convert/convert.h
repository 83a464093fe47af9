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

#include "platform/program.h"

namespace qvn {

// Exit code when some conference was left unconverted (or a step after the
// conversion failed); the old files of such a conference are still there.
inline constexpr int kConversionIncomplete = 1;
// The run's end then: every report line is on the console already.
inline const dos::Error kConversionLeftIncomplete = dos::Error::Stop(kConversionIncomplete, "");

}  // namespace qvn

// The whole AreaConv run in the current directory; arguments are ignored.
// Fails with the loader's stop (exit code 5 or 4) or with
// kConversionLeftIncomplete.
namespace areaconv {
dos::Result<void> Run(const dos::Args& args);
}  // namespace areaconv

// The whole BoardConv run in the current directory, as AreaConv.
namespace boardconv {
dos::Result<void> Run(const dos::Args& args);
}  // namespace boardconv
