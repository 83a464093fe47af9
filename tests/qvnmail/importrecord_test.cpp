// TOSSED.DAT: its bytes, its bound, and what a message's identity takes in.
#include "qvnmail/importrecord.h"

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace qvn::qvnmail {
namespace {

using qvntest::TempDir;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ImportRecordFile, BytesReadBackAndAnythingElseIsRefused) {
  const std::vector<uint64_t> ids = {0x0102030405060708ull, 42};
  const std::vector<ImportInFlight> in_flight = {{7, 0xAABBCCDDEEFF0011ull, 12, -1},
                                                 {8, 9, 13, 300, 0xCAFEF00Du}};
  std::vector<uint8_t> b = EncodeImportRecord(ids, in_flight, 345, {17, 0x1122334455667788ull});
  ASSERT_EQ(b.size(), 32u + 2 * 24 + 2 * 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "QVNTOSS1");
  EXPECT_EQ(b[8], 2);   // N
  EXPECT_EQ(b[12], 2);  // P
  EXPECT_EQ(b[16], 345 & 0xFF);
  EXPECT_EQ(b[17], 345 >> 8);
  EXPECT_EQ(b[20], 17);                    // the anchor's number
  EXPECT_EQ(b[24], 0x88);                  // and identity
  EXPECT_EQ(b[32 + 16], 12);               // the first one's number
  EXPECT_EQ(b[32 + 18], 0xFF);             // no text: -1
  EXPECT_EQ(b[32 + 24 + 18], 300 & 0xFF);  // the second one's first block
  EXPECT_EQ(b[32 + 20], 0);                // no digest of its text
  EXPECT_EQ(b[32 + 24 + 20], 0x0D);        // the second one's text digest
  EXPECT_EQ(b[32 + 48], 0x08);             // identities, low byte first
  std::vector<uint64_t> read_ids;
  std::vector<ImportInFlight> read_flight;
  uint32_t base = 0;
  ImportAnchor anchor;
  ASSERT_TRUE(DecodeImportRecord(b, read_ids, read_flight, base, anchor));
  EXPECT_EQ(anchor.number, 17);
  EXPECT_EQ(anchor.identity, 0x1122334455667788ull);
  EXPECT_EQ(read_ids, ids);
  ASSERT_EQ(read_flight.size(), 2u);
  EXPECT_EQ(read_flight[0].header_digest, in_flight[0].header_digest);
  EXPECT_EQ(read_flight[0].text_start, -1);
  EXPECT_EQ(read_flight[1].text_start, 300);
  EXPECT_EQ(read_flight[1].text_digest, 0xCAFEF00Du);
  EXPECT_EQ(base, 345u);

  std::vector<uint8_t> shorter(b.begin(), b.end() - 1), other = b;
  other[0] = 'X';
  for (const std::vector<uint8_t>& bad : {shorter, other, std::vector<uint8_t>{}})
    EXPECT_FALSE(DecodeImportRecord(bad, read_ids, read_flight, base, anchor)) << bad.size();
}

TEST(ImportRecordFile, KeepsTheNewestTenThousandAndRefusesADamagedFile) {
  TempDir dir;
  dir.Enter();
  dos::ForgetDirectoryCache();
  ImportRecord record;
  ASSERT_TRUE(record.Load("").ok());
  EXPECT_FALSE(record.Existed());
  for (uint64_t id = 1; id <= kImportRecordLimit + 5; ++id) record.Add(id);
  record.Add(3);  // known already: not added twice
  ASSERT_TRUE(record.Save().ok());
  EXPECT_EQ(dir.Read("TOSSED.DAT").size(), 32 + 8 * kImportRecordLimit);
  ImportRecord again;
  ASSERT_TRUE(again.Load("").ok());
  EXPECT_FALSE(again.Has(5));
  EXPECT_TRUE(again.Has(6));
  EXPECT_TRUE(again.Has(kImportRecordLimit + 5));

  dir.Write("TOSSED.DAT", std::string("QVNTOSS1 short"));
  auto damaged = again.Load("");
  ASSERT_FALSE(damaged.ok());
  EXPECT_NE(damaged.error().reason.find("TOSSED.DAT"), std::string::npos);
}

// Two messages that differ in any field or byte are two messages; the ones
// the mail software changes in place, and everything but the MSGID where
// there is one, do not count.
TEST(MessageIdentity, WhatMakesTwoMessagesOne) {
  StoredMessageHeader h;
  h.FromUserName = "A";
  h.ToUserName = "B";
  h.Subject = "S";
  h.DateTime = "01 Jan 26  12:00:00";
  const std::string body = "text\r";
  const uint64_t id = MessageIdentity(h, Bytes(body));
  StoredMessageHeader changed = h;
  changed.TimesRead = 3;
  changed.Attribute = 0x0400;
  changed.ReplyTo = 9;
  changed.NextReply = 8;
  changed.Cost = 1;
  EXPECT_EQ(MessageIdentity(changed, Bytes(body)), id);
  EXPECT_NE(MessageIdentity(h, Bytes("text \r")), id);
  for (std::string StoredMessageHeader::*field :
       {&StoredMessageHeader::FromUserName, &StoredMessageHeader::ToUserName,
        &StoredMessageHeader::Subject, &StoredMessageHeader::DateTime}) {
    StoredMessageHeader other = h;
    other.*field += "x";
    EXPECT_NE(MessageIdentity(other, Bytes(body)), id);
  }
  StoredMessageHeader moved = h;
  moved.OrigNode = 5;
  EXPECT_NE(MessageIdentity(moved, Bytes(body)), id);

  const std::string with_id = "\x01MSGID: 2:5020/1 0000abcd\rtext\r";
  const uint64_t by_msgid = MessageIdentity(h, Bytes(with_id));
  EXPECT_EQ(MessageIdentity(moved, Bytes(with_id + "\x01PATH: 5020/1\r")), by_msgid);
  EXPECT_NE(MessageIdentity(h, Bytes("\x01MSGID: 2:5020/1 0000abce\rtext\r")), by_msgid);
  // "MSGID:" inside a line is no MSGID line.
  EXPECT_NE(MessageIdentity(h, Bytes("see \x01MSGID: 2:5020/1 0000abcd\r")), by_msgid);
}

}  // namespace
}  // namespace qvn::qvnmail
