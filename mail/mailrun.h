// Pieces that Toss and Scan share: the conference file read entry by entry,
// the text store opened for the mode, the header file of a linked board.
#pragma once

#include <string>
#include <string_view>

#include "common/fidoconf.h"
#include "msgbase/textstore.h"
#include "platform/dosfile.h"
#include "platform/result.h"

namespace qvn {

// The conference file, read one 378-byte entry at a time in file order.
class ConferenceFile {
 public:
  // Writes "Conference File Not Found" when the file cannot be opened.
  bool Open();
  bool Next(FidoConfEntry& entry);
  void Close();

 private:
  dos::File file_;
};

// Opens MessageTextPath + "Text" and "BlockMap". When either cannot be
// opened nothing can be stored or read: a console line names the store and
// the error is the stop, with the DOS error number as exit code.
[[nodiscard]] dos::Result<void> OpenTextStoreForMode(TextStore& store);

// BoardPath + ShortName + ".BUL" for conference 1, ".BU" + n otherwise; the
// conference number is the low byte of the entry's Conference.
std::string LinkedHeaderFileName(const FidoConfEntry& entry);

// Writes a failure of a board or state file as a console line and once on
// stderr, so that a run whose output goes nowhere still shows it.
void ReportFailure(std::string_view what);

// The largest message number a directory can hold.
inline constexpr int kHighestMessageNumber = 32767;

}  // namespace qvn
