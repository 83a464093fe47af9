/*
 * Gives the mail modes their shared access to the conference file, the text store and the linked
 * header files. Failures to open are shown on the console here, so callers only need to stop.
 * ConferenceFile must be opened before Next, which decodes one entry per call until it returns
 * false.
 */
#include "mail/mailrun.h"

#include <array>

#include "common/config.h"
#include "common/util.h"
#include "platform/console.h"

namespace qvn {

bool ConferenceFile::Open() {
  if (!file_.Open(kFidoConfFileName, dos::OpenMode::ReadOnly)) {
    dos::DiscardIoResult();
    dos::ConsoleStartLine();
    dos::ConsoleWriteLine("Conference File Not Found");
    return false;
  }
  return true;
}

bool ConferenceFile::Next(FidoConfEntry& entry) {
  std::array<uint8_t, kFidoConfEntrySize> record;
  // A file that is not open, the end of the file and a failed read all end the caller's loop
  // alike.
  if (!file_.IsOpen() || !file_.ReadExact(record)) {
    dos::DiscardIoResult();
    return false;  // a trailing part shorter than an entry is no entry
  }
  entry = DecodeFidoConfEntry(record);
  return true;
}

void ConferenceFile::Close() { CloseAndClear(file_); }

dos::Result<void> OpenTextStoreForMode(TextStore& store) {
  std::string path = TheSystemConfig().MessageTextPath();
  if (store.Open(path)) return {};
  // Without a DOS error to report, file-not-found stands in, so the exit code is never 0.
  int16_t code = dos::LastDosError() != 0 ? dos::LastDosError() : int16_t{dos::kFileNotFound};
  dos::DiscardIoResult();
  dos::ConsoleStartLine();
  dos::ConsoleWriteLine("Message text store " + path + "Text / " + path +
                        "BlockMap cannot be opened; nothing done.");
  return dos::Error::Stop(code, "", code);
}

void ReportFailure(std::string_view what) {
  dos::ConsoleStartLine();
  dos::ConsoleWriteLine(std::string(what));
  dos::ConsoleErrorLine("QvnMail: " + std::string(what));
}

std::string LinkedHeaderFileName(const FidoConfEntry& entry) {
  // Conference 0x0102 gives 2 and so ".BU2"; 0x0101 gives 1 and ".BUL".
  int conference = entry.Conference & 0xFF;
  std::string extension = conference == 1 ? ".BUL" : ".BU" + std::to_string(conference);
  return TheSystemConfig().BoardPath() + entry.ShortName + extension;
}

}  // namespace qvn
