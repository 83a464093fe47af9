#include "qvnmail/statefiles.h"

#include <array>
#include <string>
#include <vector>

#include "common/boardfiles.h"
#include "common/fidoconf.h"
#include "platform/dosfile.h"
#include "qvnmail/scanmark.h"
#include "qvnmail/storedmsg.h"

namespace qvn::qvnmail {

dos::Result<void> RefuseUnsafeModeFiles() {
  std::vector<std::string> paths = {std::string(kFidoConfFileName),
                                    std::string(kLastRunTimeName),
                                    std::string(kScanMarkName),
                                    std::string(kScanDateName),
                                    "Status",
                                    "ErrLog"};
  QVN_TRY(RefuseUnsafeStateFiles("QvnMail", paths));
  // Each entry's directory, read as the modes read the table; a table that
  // cannot be read is for the mode to report.
  dos::File table;
  if (!table.Open(kFidoConfFileName, dos::OpenMode::ReadOnly)) return {};
  std::array<uint8_t, kFidoConfEntrySize> record;
  paths.clear();
  while (table.ReadExact(record)) {
    std::string directory = DecodeFidoConfEntry(record).MessageDirectory;
    if (directory.empty()) continue;
    paths.push_back(HighWaterMarkFileName(directory));
    paths.push_back(directory + "1.MSG");
  }
  table.Close();
  return RefuseUnsafeStateFiles("QvnMail", paths);
}

}  // namespace qvn::qvnmail
