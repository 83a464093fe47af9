// Control lines of FidoNet echo-mail texts: removed on import (kludges,
// AREA:, SEEN-BY: ...), with the user note kept and the tear and origin lines
// marked for the board's display; written on export.
#pragma once

#include <string>
#include <string_view>

#include "common/fidoconf.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"

namespace qvn::qvnmail {

// Marker bytes put in front of kept tear and origin lines (the prompt
// compiler's U3 and U5 colours).
inline constexpr char kTearLineMarker = '\x10';
inline constexpr char kOriginLineMarker = '\x0F';

bool IsControlLine(std::string_view line, bool is_last_line);

// Drops the control lines of `text` (lines 1 to LineCount), keeps the rest in
// order with the tear and origin markers, and returns the user note: the text
// after the first ":" of the last "USERNOTE:" control line.
std::string FilterControlLines(MessageText& text);

// The export lines around a message's text.
std::string UserNoteLine(const MessageHeader& header);
std::string TearAndOriginLines(const FidoConfEntry& entry);

}  // namespace qvn::qvnmail
