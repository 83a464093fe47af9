// Building the files of a board for tests, the sample board and benchmarks:
// CONFIG.BBS, FIDOCONFS.DAT entries and FidoNet stored messages, as the board
// program and the mail software write them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boardkit/bytes.h"

namespace boardkit {

struct ConfigFields {
  uint8_t VersionCode = 1;
  std::string AreaListPath;
  std::string MessageTextPath;
  std::string BoardPath;
  std::string DataPath;
  int16_t ConferenceCount = 1;
  uint8_t ComPort = 1;
  uint8_t KeepFossil = 0;
};
// A 5440-byte CONFIG.BBS.
Bytes MakeConfig(const ConfigFields& fields);

struct ConfEntry {
  int16_t Conference = 1;
  std::string ShortName;
  std::string BaseName;
  std::string TearLine;
  std::string Origin;
  std::string FidoNode;
  std::string MessageDirectory;
};
// One 378-byte FIDOCONFS.DAT record; several are simply concatenated.
Bytes MakeConfEntry(const ConfEntry& entry);
Bytes MakeConfTable(const std::vector<ConfEntry>& entries);

// Every field has its default, so that a message is written with the fields
// it names alone: MakeStoredMessage({.From = "Jane", .Text = "Hello\r"}).
struct StoredMessage {
  std::string From{}, To{}, Subject{};
  std::string DateTime = "01 Jan 26  12:00:00";
  uint16_t TimesRead = 0, DestNode = 0, OrigNode = 0, Cost = 0, OrigNet = 0, DestNet = 0;
  std::string Fill{};  // 8 bytes, NUL-filled
  uint16_t ReplyTo = 0, Attribute = 0, NextReply = 0;
  std::string Text{};       // the body bytes as they stand
  bool TrailingNul = true;  // other software sometimes leaves it off
};
// An FTS-0001 stored-message file: 190-byte header and the text.
Bytes MakeStoredMessage(const StoredMessage& message);

// A 340-byte message header as the board program writes it; the fields not
// named here are zero.
struct Header {
  std::string From, To, Subject;
  uint32_t Written = 0;
  int16_t TextStart = -1;
  uint16_t Number = 1;
  uint8_t FromNetwork = 0;
  std::string UserNote = {};
};
Bytes MakeHeader(const Header& header);
// `count` local messages without text, one header after the other: from
// "The Sysop" to "All", subjects "Local 1", "Local 2" ..., numbered from 1,
// message i written at written(i).
Bytes LocalHeaders(int count, const std::function<uint32_t(int)>& written);
// A DOS packed date and time (date in the high word, seconds in steps of 2).
uint32_t PackedDateTime(int year, int month, int day, int hour, int minute, int second);
// A BlockMap of `entries` free blocks (-2 each); the store's full size by
// default.
Bytes FreeBlockMap(int entries = 10001);
// A 265-byte board directory record naming the board's header file.
Bytes MakeBoardRecord(const std::string& file_name, int16_t message_limit = 100);

}  // namespace boardkit
