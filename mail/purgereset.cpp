// Purge and Reset: they look after the FidoNet message directories of every
// conference entry, never the board's own files.
#include <vector>

#include "common/fidoconf.h"
#include "common/util.h"
#include "mail/mailrun.h"
#include "mail/qvnmail.h"
#include "mail/storedmsg.h"
#include "platform/console.h"
#include "platform/dosfile.h"

namespace qvn {
namespace {

// Reads the whole conference table before any directory is touched. The
// table grows with the file: ConfEdit writes up to 100 entries, and every
// one of them is handled, not only the first 30.
bool LoadConferenceTable(std::vector<FidoConfEntry>& table) {
  dos::File file;
  if (!file.Open(kFidoConfFileName, dos::OpenMode::ReadWrite)) {
    dos::DiscardIoResult();
    dos::ConsoleWriteLine("Conference File Not Found");
    return false;
  }
  std::array<uint8_t, kFidoConfEntrySize> record;
  while (file.ReadExact(record)) table.push_back(DecodeFidoConfEntry(record));
  CloseAndClear(file);
  return true;
}

}  // namespace

dos::Result<void> Purge() {
  std::vector<FidoConfEntry> table;
  if (!LoadConferenceTable(table)) return {};
  for (const FidoConfEntry& entry : table) {
    const std::string& directory = entry.MessageDirectory;
    for (const std::string& name : dos::FindFiles(directory + "*.MSG")) {
      if (SameText(name, "1.MSG")) continue;
      dos::DeleteFile(directory + name);  // a file that cannot go stays, silently
    }
    dos::DiscardIoResult();
    if (auto written = WriteHighWaterMark(directory, 1); !written.ok())
      ReportFailure(written.error().reason);
    WriteMarker(directory, "The Purging Operation", 1);
  }
  return {};
}

dos::Result<void> Reset() {
  std::vector<FidoConfEntry> table;
  if (!LoadConferenceTable(table)) return {};
  for (const FidoConfEntry& entry : table) {
    const std::string& directory = entry.MessageDirectory;
    int16_t mark = FindHighestNumber(directory);
    if (auto written = WriteHighWaterMark(directory, mark); !written.ok())
      ReportFailure(written.error().reason);
    WriteMarker(directory, "The Reset Operation", mark);
  }
  return {};
}

}  // namespace qvn
