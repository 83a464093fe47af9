// The error log: entries appended to the text file "ErrLog" with date, time
// and an expanded message; I/O error codes turned into words through
// "IOERROR.LST"; the stop that asks for FILES=30.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qvn {

// Appends an entry to ErrLog. Placeholders: %1 the one-text, %P the p-text,
// %I the words for the I/O error code `io_error`; any other "%x" is removed. The message is cut
// to 80 characters after every insertion. Also shows the message on the console.
// The result is the stop that asks for FILES=30 when %I meets code 243; a
// message without %I always succeeds.
[[nodiscard]] dos::Result<void> LogError(std::string_view message, std::string_view p_text,
                                         std::string_view one_text, int16_t io_error = 0);

// Takes the pending result of the latest file operation: 4 gives the stop
// that asks for FILES=30 (FilesStop), any other error is logged as
// "Unexpected I/O error %I". The value is the code taken (0: none).
[[nodiscard]] dos::Result<int16_t> CheckIo();

// The text for an I/O error code from IOERROR.LST; 243 gives the stop.
dos::Result<std::string> IoErrorText(int16_t code);

// Writes "You MUST put FILES=30 in your CONFIG.SYS!"; the result is the stop, which the program's
// main ends with: exit code 4.
dos::Error FilesStop();

// Expands the placeholders of a log message (exposed for tests).
dos::Result<std::string> ExpandLogMessage(std::string_view message, std::string_view p_text,
                                          std::string_view one_text, int16_t io_error = 0);

}  // namespace qvn
