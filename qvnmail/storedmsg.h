// FidoNet stored-message directories: the numbered *.MSG files, the marker
// message 1.MSG, HIGHMARK.DAT and FIDODATE.DAT.
//
// Stored message (FTS-0001), 16-bit integers little-endian, texts NUL-filled:
//   OFFSET SIZE DESCRIPTION
//        0   36 fromUserName
//       36   36 toUserName
//       72   72 subject
//      144   20 DateTime, "DD Mon YY  HH:MM:SS" and a NUL
//      164    2 timesRead
//      166    2 destNode
//      168    2 origNode
//      170    2 cost
//      172    2 origNet
//      174    2 destNet
//      176    8 fill ("Filled!!" when we write it)
//      184    2 replyTo (the high-water mark in 1.MSG)
//      186    2 Attribute (0x0100 local on export)
//      188    2 nextReply
//      190    . text, ending with a NUL
//
// HIGHMARK.DAT: one signed 16-bit integer, the last message number dealt with.
// FIDODATE.DAT (current directory): one signed 32-bit packed DOS date and
// time, the end of the last Toss or Scan.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/fidoconf.h"
#include "msgbase/messagefiles.h"
#include "platform/dosfile.h"
#include "platform/result.h"
#include "platform/wholefile.h"

namespace qvn::qvnmail {

inline constexpr size_t kStoredHeaderSize = 190;
inline constexpr size_t kMaxBodyBytes = 16384;

namespace stored_fields {
inline constexpr FixedTextField<36> kFromUserName{0};
inline constexpr FixedTextField<36> kToUserName{36};
inline constexpr FixedTextField<72> kSubject{72};
inline constexpr FixedTextField<20> kDateTime{144};
inline constexpr U16Field kTimesRead{164};
inline constexpr U16Field kDestNode{166};
inline constexpr U16Field kOrigNode{168};
inline constexpr U16Field kCost{170};
inline constexpr U16Field kOrigNet{172};
inline constexpr U16Field kDestNet{174};
inline constexpr FixedTextField<8> kFill{176};
inline constexpr U16Field kReplyTo{184};
inline constexpr U16Field kAttribute{186};
inline constexpr U16Field kNextReply{188};
}  // namespace stored_fields
static_assert(stored_fields::kToUserName.at == stored_fields::kFromUserName.End());
static_assert(stored_fields::kSubject.at == stored_fields::kToUserName.End());
static_assert(stored_fields::kDateTime.at == stored_fields::kSubject.End());
static_assert(stored_fields::kTimesRead.at == stored_fields::kDateTime.End());
static_assert(stored_fields::kFill.at == stored_fields::kDestNet.End());
static_assert(stored_fields::kReplyTo.at == stored_fields::kFill.End());
static_assert(stored_fields::kNextReply.End() == kStoredHeaderSize);

// The header of a stored message. Texts are as stored, up to the first NUL
// of their room (a tosser may leave bytes behind it).
struct StoredMessageHeader {
  std::string FromUserName, ToUserName, Subject, DateTime;
  uint16_t TimesRead = 0, DestNode = 0, OrigNode = 0, Cost = 0, OrigNet = 0, DestNet = 0;
  std::string Fill;
  uint16_t ReplyTo = 0, Attribute = 0, NextReply = 0;
};
// The attribute bit of a local message (Scan sets it on every export).
inline constexpr uint16_t kLocalAttribute = 0x0100;
// What we write into the fill field.
inline constexpr std::string_view kStoredFill = "Filled!!";
using StoredHeaderBytes = std::array<uint8_t, kStoredHeaderSize>;
StoredMessageHeader DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize> bytes);
// Texts longer than their room are cut; shorter ones are NUL-filled.
StoredHeaderBytes EncodeStoredHeader(const StoredMessageHeader& header);
// The same bytes into `out`.
void EncodeStoredHeader(const StoredMessageHeader& header,
                        std::span<uint8_t, kStoredHeaderSize> out);
// A stored message as read into `buffer` (at least its header's size), of
// which the file gave the first `size` bytes: its header, the bytes the file
// lacks of it read as NULs (written into the buffer), and its text.
struct StoredMessageParts {
  StoredMessageHeader header;
  std::span<const uint8_t> body;
};
StoredMessageParts DecodeStoredMessage(std::span<uint8_t> buffer, size_t size);

inline constexpr std::string_view kHighWaterMarkName = "HIGHMARK.DAT";
inline constexpr std::string_view kLastRunTimeName = "FIDODATE.DAT";

// directory + "HIGHMARK.DAT".
std::string HighWaterMarkFileName(std::string_view directory);

// The state files are read whole and replaced whole (a kill or a full disk
// leaves the old value or the new one). Absent gives nothing (the mark) or 0
// (the last-run time); a file that is there but cannot be read, or does not
// hold exactly its value, is an error naming it.
dos::Result<std::optional<int16_t>> ReadHighWaterMark(std::string_view directory);
dos::Result<void> WriteHighWaterMark(std::string_view directory, int16_t mark);
dos::Result<int32_t> ReadLastRunTime();
dos::Result<void> WriteLastRunTime(int32_t now);

// Scan's own last-run time, "SCANDATE.DAT" in the board's home (the format of
// FIDODATE.DAT): where a board without a mark of its own in SCANMARK.DAT
// starts. Toss stamps FIDODATE.DAT as the board expects, which must not move
// that start: so Toss keeps FIDODATE.DAT's old value here first, when the file
// is not there yet, and Scan writes it with FIDODATE.DAT at its end.
inline constexpr std::string_view kScanDateName = "SCANDATE.DAT";
// SCANDATE.DAT, or FIDODATE.DAT where it is not there yet.
dos::Result<int32_t> ReadScanStart();
dos::Result<void> WriteScanDate(int32_t now);
// For Toss, before it stamps FIDODATE.DAT: SCANDATE.DAT takes FIDODATE.DAT's
// value unless it is there already.
dos::Result<void> KeepScanStart();
// An error when the state file is there and read-only (so that a run can stop
// before doing work whose mark it could not keep).
dos::Result<void> CheckStateFileWritable(std::string_view path);

// The marker message 1.MSG with `from_text` and the mark as replyTo, 228 bytes.
std::vector<uint8_t> MarkerBytes(std::string_view from_text, int16_t mark);
// Writes it whole as `marker_path` (directory + "1.MSG" or "1.msg"; an
// existing marker in any case is replaced under its own name).
dos::Result<void> WriteMarker(std::string_view marker_path, std::string_view from_text,
                              int16_t mark);
inline constexpr std::string_view kPurgeMarkerFrom = "The Purging Operation";
inline constexpr std::string_view kResetMarkerFrom = "The Reset Operation";
// True when the marker at `marker_path` was written by Purge or Reset (its
// from field is one of theirs); a peer's own 1.msg (the Husky library keeps
// its high-water mark there) is not.
bool IsOurMarker(std::string_view marker_path);

// "DD Mon YY  HH:MM:SS" to a packed DOS date and time. Two-digit years below
// 80 are taken as 20YY: 19YY would lie before 1980, which the packed form
// cannot hold.
int32_t ParseDateText(std::string_view text);
std::string FormatDateText(int32_t packed);
// The same text into `out` (whose room is kept).
void FormatDateText(int32_t packed, std::string& out);

}  // namespace qvn::qvnmail
