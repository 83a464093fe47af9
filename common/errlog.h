// The error log: entries appended to the text file "ErrLog" with date, time
// and an expanded message; I/O error codes turned into words through
// "IOERROR.LST"; the stop that asks for FILES=30.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/devices.h"

namespace qvn {

// The last I/O error code recorded by CheckIo or by the text store's reads.
int16_t& LastIoError();

// The printer "LPT1", opened at start-up by the programs that echo activity.
dos::Printer& ThePrinter();

// Appends an entry to ErrLog. Placeholders: %1 the one-text, %P the p-text,
// %I the words for LastIoError; any other "%x" is removed. The message is cut
// to 80 characters after every insertion. Also shows the message on the console.
void LogError(std::string_view message, std::string_view p_text, std::string_view one_text);

// Takes the pending result of the latest file operation: 4 stops the program
// (FilesStop), any other error is logged as "Unexpected I/O error %I".
void CheckIo();

// The text for an I/O error code from IOERROR.LST; 243 stops the program.
std::string IoErrorText(int16_t code);

// "You MUST put FILES=30 in your CONFIG.SYS!", the FOSSIL release unless
// KeepFossil, exit code 4.
[[noreturn]] void FilesStop();

// The hand-off to the board's activity log. None of these programs keeps the
// log open or loads its description table, so nothing is stored or printed.
void LogActivity(int16_t code1, int16_t code2, std::string_view text);
// Index 1 to 150 of the first description entry with the two codes, 0 if none.
int FindActivity(int16_t code1, int16_t code2);

// Expands the placeholders of a log message (exposed for tests).
std::string ExpandLogMessage(std::string_view message, std::string_view p_text,
                             std::string_view one_text);

}  // namespace qvn
