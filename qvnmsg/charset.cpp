// Board text in and out: CP437 to UTF-8 for what is shown, UTF-8 (or bytes)
// to CP437 for what is posted, and the store's line shape.
#include <cstdio>

#include "platform/cp437.h"
#include "platform/exitcodes.h"
#include "qvnmsg/qvnmsg.h"

namespace qvn::qvnmsg {

namespace {

constexpr size_t kWrapWidth = 79;  // a stored line stays below 80 characters
constexpr int kTabWidth = 8;

// Pads with zeros to at least the given digits and cuts nothing, so 0x1F600 with 4 digits gives
// 1F600.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Where the input's characters come from and what is said about one.
struct Reader {
  // The view and both references belong to the caller, so a Reader must not outlive them; replaced
  // keeps counting across the fields and the text of one post.
  std::string_view text;
  const InputForm& form;
  int& replaced;
  std::string where;  // "line 3", "--subject"

  dos::Error Refused(const std::string& what, bool can_replace) const {
    std::string hint = can_replace ? " (--replace posts \"?\" in its place)" : "";
    return dos::Error::Stop(dos::kExitIncomplete, where + ": " + what + "; nothing posted" + hint);
  }
};

// Appends one input character to `out` as CP437; a tab (only where `tabs`)
// moves to the next multiple of 8 columns.
dos::Result<void> TakeCharacter(Reader& in, size_t& at, std::string& out, bool tabs) {
  char32_t cp;
  if (in.form.utf8) {
    // After a failed decode the message reads the byte at the current position, so this relies on
    // ReadUtf8 leaving it inside the input. The column counts CP437 characters already put out,
    // with tabs expanded, not input bytes.
    if (!dos::ReadUtf8(in.text, at, cp)) {
      return in.Refused("not valid UTF-8 (byte 0x" + Hex(static_cast<uint8_t>(in.text[at]), 2) +
                            " at column " + std::to_string(out.size() + 1) +
                            "); in the C locale, or with --raw, the bytes are taken as code "
                            "page 437",
                        false);
    }
  } else {
    cp = static_cast<uint8_t>(in.text[at++]);
  }
  if (cp == '\t' && tabs) {
    // At least one space is added even on a tab stop: 3 characters grow to 8, and 8 grow to 16.
    do out += ' ';
    while (out.size() % kTabWidth != 0);
    return {};
  }
  std::optional<uint8_t> b;
  // 0x80 to 0x9F are control characters only as Unicode; as code page 437 bytes they are
  // printable. A tab in a field also ends up here, since only text lines expand it.
  bool control = cp < 0x20 || cp == 0x7F || (in.form.utf8 && cp >= 0x80 && cp < 0xA0);
  if (!control) b = in.form.utf8 ? dos::Cp437ByteFor(cp) : std::optional<uint8_t>(cp);
  if (!b.has_value()) {
    if (!in.form.replace) {
      std::string what = control ? "the control character 0x" + Hex(static_cast<unsigned>(cp), 2)
                                 : "the character U+" + Hex(static_cast<unsigned>(cp), 4) +
                                       " is not in code page 437";
      return in.Refused(what, true);
    }
    ++in.replaced;
    b = '?';
  }
  out += static_cast<char>(*b);
  return {};
}

}  // namespace

std::string ShowText(std::string_view cp437, const OutputForm& form) {
  if (form.raw || (!form.utf8 && !form.terminal)) return std::string(cp437);
  return dos::TerminalSafe(cp437, form.utf8);
}

std::string JsonString(std::string_view cp437, bool raw) {
  std::string out = "\"";
  for (char ch : cp437) {
    uint8_t b = static_cast<uint8_t>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (dos::IsControlByte(b) && b != 0x7F) {
      // 0x7F passes unescaped, because JSON demands escapes only below 0x20.
      out += "\\u00" + Hex(b, 2);
    } else if (b < 0x80) {
      out += ch;
    } else {
      // With raw the byte value itself is the code point, so a reader can get the stored byte
      // back: 0x81 gives U+0081, otherwise its glyph U+00FC.
      dos::AppendUtf8(out, raw ? char32_t{b} : dos::Cp437Glyph(b));
    }
  }
  return out + "\"";
}

dos::Result<std::vector<std::string>> InputLines(std::string_view input, const InputForm& form,
                                                 int& replaced) {
  std::vector<std::string> lines;
  size_t at = 0;
  // Code page 437 has no byte order mark, so one left in would be refused or posted as a question
  // mark.
  if (form.utf8 && input.starts_with("\xEF\xBB\xBF")) at = 3;
  Reader in{input, form, replaced, ""};
  // A final line end adds no empty line after it, while a blank line inside the text is kept;
  // empty input gives no lines.
  while (at < input.size()) {
    in.where = "line " + std::to_string(lines.size() + 1);
    std::string line;
    while (at < input.size() && input[at] != '\n' && input[at] != '\r')
      QVN_TRY(TakeCharacter(in, at, line, true));
    // The line's end: CR LF, LF or CR.
    if (at < input.size() && input[at] == '\r') {
      ++at;
      if (at < input.size() && input[at] == '\n') ++at;
    } else if (at < input.size()) {
      ++at;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

dos::Result<std::string> InputField(std::string_view input, std::string_view option,
                                    const InputForm& form, int& replaced) {
  Reader in{input, form, replaced, std::string(option)};
  std::string out;
  // Line ends are not split here: they count as control characters and are refused or replaced.
  for (size_t at = 0; at < input.size();) QVN_TRY(TakeCharacter(in, at, out, false));
  return out;
}

std::vector<std::string> WrapLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& whole : lines) {
    std::string_view rest = whole;
    while (rest.size() > kWrapWidth) {
      // 80 characters are searched, so that a blank right after a full 79 still serves as the
      // break.
      size_t blank = rest.substr(0, kWrapWidth + 1).rfind(' ');
      // Breaking at a blank in position 0 would put out an empty line, so the text is cut hard at
      // 79, as it is when there is no blank.
      if (blank == std::string_view::npos || blank == 0) {
        out.emplace_back(rest.substr(0, kWrapWidth));
        rest.remove_prefix(kWrapWidth);
      } else {
        out.emplace_back(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
      }
    }
    out.emplace_back(rest);
  }
  return out;
}

}  // namespace qvn::qvnmsg
