// Old- and new-layout file-area and board records for the converter tests,
// written field by field from the record tables, and small board layouts
// built on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boardkit/bytes.h"
#include "tests/support/testsupport.h"

namespace qvntest::convert {

using qvntest::Bytes;

// Strings are stored uncut, so that a test can write a length byte above the
// maximum; the room behind them keeps what was there.
inline void PutText(Bytes& b, size_t at, const std::string& s) {
  boardkit::PutUncutString(b, at, s);
}
using boardkit::PutWord;

struct BoardFields {
  std::string name;  // up to 35
  std::string text;  // up to 34
  uint8_t b71 = 0, b72 = 0;
  uint16_t w73 = 0;
  int16_t limit = 0;
  std::string file_name;  // up to 15
  uint8_t b93 = 0, b94 = 0;
};

// A 95-byte old board record; the room behind every string holds `junk`.
inline Bytes OldBoard(const BoardFields& f, uint8_t junk = 0xA5) {
  Bytes b(95, junk);
  PutText(b, 0, f.name);
  PutText(b, 36, f.text);
  b[71] = f.b71;
  b[72] = f.b72;
  PutWord(b, 73, f.w73);
  PutWord(b, 75, static_cast<uint16_t>(f.limit));
  PutText(b, 77, f.file_name);
  b[93] = f.b93;
  b[94] = f.b94;
  return b;
}

// The 265-byte record the conversion of OldBoard(f) must give (f's strings
// within their maximums).
inline Bytes NewBoard(const BoardFields& f) {
  // Every old field keeps its offset; nothing but the name copy follows.
  Bytes b = OldBoard(f, 0);
  b.resize(265, 0);
  PutText(b, 167, f.name.substr(0, 15));
  return b;
}

struct AreaFields {
  std::string path1, path2;  // up to 80
  std::string name1, name2;  // up to 35
  uint8_t b234 = 0, b235 = 0, b236 = 0;
  uint16_t w237 = 0;
};

// A 239-byte old file-area record; the room behind every string holds `junk`.
inline Bytes OldArea(const AreaFields& f, uint8_t junk = 0x5A) {
  Bytes b(239, junk);
  PutText(b, 0, f.path1);
  PutText(b, 81, f.path2);
  PutText(b, 162, f.name1);
  PutText(b, 198, f.name2);
  b[234] = f.b234;
  b[235] = f.b235;
  b[236] = f.b236;
  PutWord(b, 237, f.w237);
  return b;
}

// The 399-byte record the conversion of OldArea(f) must give.
inline Bytes NewArea(const AreaFields& f) {
  // Every old field but the byte at 234 keeps its offset; zeros follow.
  Bytes b = OldArea(f, 0);
  b[234] = 0;
  b.resize(399, 0);
  return b;
}

inline Bytes Join(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The records `make` gives for each of `all`, one after the other.
template <class Fields, class Make>
Bytes JoinEach(const std::vector<Fields>& all, Make make) {
  Bytes out;
  for (const Fields& f : all) {
    Bytes r = make(f);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// `count` distinct boards of conference `conference`.
inline std::vector<BoardFields> SampleBoards(int count, int conference) {
  std::vector<BoardFields> boards;
  for (int i = 1; i <= count; ++i) {
    BoardFields f;
    f.name = "Conference " + std::to_string(conference) + " board number " + std::to_string(i);
    f.text = "Sysop " + std::to_string(i);
    f.b71 = static_cast<uint8_t>(i);
    f.b72 = static_cast<uint8_t>(200 + conference);
    f.w73 = static_cast<uint16_t>(0x1234 + i);
    f.limit = static_cast<int16_t>(100 * i);
    f.file_name = "C" + std::to_string(conference) + "B" + std::to_string(i);
    f.b93 = 0xFE;
    f.b94 = static_cast<uint8_t>(i * 3);
    boards.push_back(f);
  }
  return boards;
}

inline Bytes OldBoards(const std::vector<BoardFields>& boards) {
  return JoinEach(boards, [](const BoardFields& f) { return OldBoard(f); });
}
inline Bytes NewBoards(const std::vector<BoardFields>& boards) {
  return JoinEach(boards, NewBoard);
}

// `count` distinct file areas of conference `conference`.
inline std::vector<AreaFields> SampleAreas(int count, int conference) {
  std::vector<AreaFields> areas;
  for (int i = 1; i <= count; ++i) {
    AreaFields f;
    f.path1 = "C:\\FILES\\CONF" + std::to_string(conference) + "\\AREA" + std::to_string(i) + "\\";
    f.path2 = "D:\\UPLOAD\\" + std::to_string(i) + "\\";
    f.name1 = "Area " + std::to_string(i) + " of conference " + std::to_string(conference);
    f.name2 = "Files";
    f.b234 = 0x77;
    f.b235 = static_cast<uint8_t>(i);
    f.b236 = static_cast<uint8_t>(conference);
    f.w237 = static_cast<uint16_t>(0xBEEF + i);
    areas.push_back(f);
  }
  return areas;
}

inline Bytes OldAreas(const std::vector<AreaFields>& areas) {
  return JoinEach(areas, [](const AreaFields& f) { return OldArea(f); });
}
inline Bytes NewAreas(const std::vector<AreaFields>& areas) { return JoinEach(areas, NewArea); }

}  // namespace qvntest::convert
