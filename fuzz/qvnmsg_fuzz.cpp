// A text and a field to post as QvnMsg reads them, in a UTF-8 locale and in
// the C locale, and stored text as it shows it: a text taken gives lines of
// at most 79 characters without a control byte, holding every character but
// the blanks wrapped at; a refused one says why with exit code 1; what is
// shown on a terminal or as JSON is well-formed UTF-8 without a control byte.
#include <cstdint>
#include <string>

#include "fuzz/fuzzboard.h"
#include "platform/cp437.h"
#include "qvnmsg/qvnmsg.h"

namespace {

using qvn::qvnmsg::InputForm;

bool NoControlByte(std::string_view text) {
  for (char c : text)
    if (dos::IsControlByte(static_cast<uint8_t>(c))) return false;
  return true;
}

bool WellFormedUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t cp;
    if (!dos::ReadUtf8(text, at, cp)) return false;
  }
  return true;
}

size_t NonBlanks(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c != ' ' ? 1 : 0;
  return n;
}

void CheckPosted(std::string_view input, const InputForm& form) {
  int replaced = 0;
  auto lines = qvn::qvnmsg::InputLines(input, form, replaced);
  if (!lines.ok()) {
    FUZZ_CHECK(lines.error().exit_code == 1, lines.error().reason);
    FUZZ_CHECK(lines.error().reason.find("nothing posted") != std::string::npos,
               lines.error().reason);
    return;
  }
  FUZZ_CHECK(form.replace || replaced == 0, "replaced without --replace");
  size_t before = 0;
  for (const std::string& line : *lines) {
    FUZZ_CHECK(NoControlByte(line), "a control byte in a line to store");
    before += NonBlanks(line);
  }
  size_t after = 0;
  for (const std::string& line : qvn::qvnmsg::WrapLines(*lines)) {
    FUZZ_CHECK(line.size() < 80, "a stored line of " + std::to_string(line.size()));
    after += NonBlanks(line);
  }
  FUZZ_CHECK(before == after, "wrapping lost or made a character");

  auto field = qvn::qvnmsg::InputField(input, "--subject", form, replaced);
  if (field.ok()) FUZZ_CHECK(NoControlByte(*field), "a control byte in a field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = qvnfuzz::AsText(data, size);
  for (bool utf8 : {true, false})
    for (bool replace : {false, true}) CheckPosted(input, InputForm{utf8, replace});

  // The input as stored text.
  std::string shown = qvn::qvnmsg::ShowText(input, {true, false, true});
  FUZZ_CHECK(WellFormedUtf8(shown) && NoControlByte(shown), "UTF-8 shown text");
  FUZZ_CHECK(NoControlByte(qvn::qvnmsg::ShowText(input, {false, false, true})),
             "a control byte to a terminal");
  for (bool raw : {false, true}) {
    std::string json = qvn::qvnmsg::JsonString(input, raw);
    FUZZ_CHECK(WellFormedUtf8(json), "JSON is not UTF-8");
    // JSON allows 0x7F as it stands; no other control byte goes out raw.
    bool raw_control = false;
    for (char c : json) raw_control |= static_cast<uint8_t>(c) < 0x20;
    FUZZ_CHECK(!raw_control, "a raw control byte in JSON");
  }
  return 0;
}
