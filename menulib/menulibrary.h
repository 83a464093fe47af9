// The menu library: the compiled screens of the board's 24 menus.
//
// A file of 6018-byte records, no header, two records per menu in the fixed
// order of kMenuNames: the ANSI screen (index 2k) and then the ASCII screen
// (index 2k + 1) of menu k counted from 0. The board finds a menu by its index.
//
// MenuRecord:
//   OFFSET  SIZE  DESCRIPTION
//        0    16  ScreenName: length byte and up to 15 characters, the source
//                 file's name with its extension ("MAINM.ans"); bytes behind
//                 the length are not significant
//       16     2  CodeLength: number of screen-code bytes in Code, 0 to 6000
//       18  6000  Code: the screen code; the bytes behind CodeLength are 0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace qvn {

inline constexpr size_t kMenuRecordSize = 6018;
namespace menu_fields {
inline constexpr PStringField<15> kScreenName{0};
inline constexpr U16Field kCodeLength{16};
inline constexpr size_t kCode = 18;
}  // namespace menu_fields
inline constexpr size_t kMaxCodeLength = 6000;
static_assert(menu_fields::kCodeLength.at == menu_fields::kScreenName.End());
static_assert(menu_fields::kCode == menu_fields::kCodeLength.End());
static_assert(menu_fields::kCode + kMaxCodeLength == kMenuRecordSize);

inline constexpr size_t kMenuCount = 24;
inline constexpr std::array<std::string_view, kMenuCount> kMenuNames = {
    "MAINM",   "RUMORM", "BBSLISTM", "SDOORSM",  "BULLETM", "DOORSM", "EMAILM",    "VOTINGM",
    "FILEM",   "GROUPM", "SPONSORM", "SYSOPM",   "NEWSM",   "FEEDM",  "ESYSOPM",   "VSYSOPM",
    "FSYSOPM", "UEDITM", "NEWSCANM", "CONFIGLM", "SYSBULM", "ESCANM", "SMENUSELM", "QWKMAILM"};

// The source file extensions, in lower case exactly as the board's files are
// named: the ANSI screen and the plain screen.
inline constexpr std::string_view kAnsiExtension = ".ans";
inline constexpr std::string_view kAsciiExtension = ".asc";

struct MenuRecord {
  std::string screen_name;
  std::string code;
};

using MenuRecordBytes = std::array<uint8_t, kMenuRecordSize>;

// Encodes a record: the name kept to 15 characters, the code (at most 6000
// bytes; the caller checks) followed by zeros.
MenuRecordBytes EncodeMenuRecord(std::string_view screen_name, std::string_view code);

// Decodes one record. A CodeLength above 6000 (a damaged record) is taken as
// 6000 and reported through `length_ok`.
MenuRecord DecodeMenuRecord(std::span<const uint8_t> bytes, bool* length_ok = nullptr);

}  // namespace qvn
