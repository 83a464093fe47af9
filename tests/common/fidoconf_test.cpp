// FIDOCONFS.DAT entries and the zone:net/node rules.
#include "common/fidoconf.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qvn {
namespace {

// One row serves both directions: the parse test reads text and expects the three numbers, the
// format test turns the numbers into text.
struct NodeCase {
  std::string text;
  int16_t zone, net, node;
};

// The zone is the text before the first colon, the net runs from there to the slash, the node is
// what follows the slash. Each part is converted separately, so one that is no number gives 0 and
// leaves the others intact: "2:250/17/3" has the node text "17/3" and yields 2, 250, 0.
TEST(ParseFidoNode, SplitsAtTheColonAndTheSlash) {
  const NodeCase cases[] = {
      {"2:250/17", 2, 250, 17},
      {"2:250", 2, 250, 0},
      {"250/17", 0, 0, 0},  // no colon: the whole text is the zone, and no number
      {"2:250/17/3", 2, 250, 0},
      {"", 0, 0, 0},
      {"2", 2, 0, 0},
      {"2:", 2, 0, 0},
      {":250/17", 0, 250, 17},
      {"2:/17", 2, 0, 17},
      {"0:0/0", 0, 0, 0},
      {"999:32767/9999", 999, 32767, 9999},
      {"1:2:3/4", 1, 0, 4},        // the net part runs to the slash: "2:3"
      {"2:250/17.1", 2, 250, 17},  // 17.1 reads as a number and rounds
      {"2:250/123456", 2, 250, 0},
      {"-1:-2/-3", -1, -2, -3},
      {" 2:250/17", 0, 250, 17},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.text);
    FidoNodeNumbers n = ParseFidoNode(c.text);
    EXPECT_EQ(n.Zone, c.zone);
    EXPECT_EQ(n.Net, c.net);
    EXPECT_EQ(n.Node, c.node);
  }
}

TEST(FormatFidoNode, ZoneColonNetSlashNode) {
  const NodeCase cases[] = {
      {"0:0/0", 0, 0, 0},
      {"2:250/17", 2, 250, 17},
      {"999:32767/9999", 999, 32767, 9999},
      {"-32768:-32768/-32768", -32768, -32768, -32768},  // the longest text: 20 characters
  };
  for (const NodeCase& c : cases) {
    EXPECT_EQ(FormatFidoNode(c.zone, c.net, c.node), c.text);
    // The row with -32768 is only formatted. TextToInt's own tests turn the text "-32768" into 0,
    // so a round trip can't be expected of it.
    if (c.zone != -32768) {
      FidoNodeNumbers n = ParseFidoNode(c.text);
      EXPECT_EQ(FormatFidoNode(n.Zone, n.Net, n.Node), c.text);
    }
  }
}

using Record = std::array<uint8_t, kFidoConfEntrySize>;

// Writes a length byte at `at` and the characters behind it, so "GENERAL" at 2 fills bytes 2 to 9.
// Bytes further on keep their content, and the caller must see that the text fits the field.
void PutText(Record& r, size_t at, const std::string& s) {
  r[at] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) r[at + 1 + i] = static_cast<uint8_t>(s[i]);
}

// Each text takes one length byte plus its room: 15 characters from 2, 80 from 18, 99 and 180, 35
// from 261 and 80 from 297, which ends the record at 378 bytes.
TEST(FidoConfEntry, FieldsLieAtTheirOffsets) {
  Record r{};
  r[0] = 0xFE;  // Conference -2, little-endian
  r[1] = 0xFF;
  PutText(r, 2, "GENERAL");
  PutText(r, 18, "General Chat \xC4 Caf\x82");
  PutText(r, 99, "QvnMail 1.0");
  PutText(r, 180, "The Board");
  PutText(r, 261, "2:250/17");
  PutText(r, 297, "FIDO\\GEN\\");
  FidoConfEntry e = DecodeFidoConfEntry(r);
  EXPECT_EQ(e.Conference, -2);
  EXPECT_EQ(e.ShortName, "GENERAL");
  EXPECT_EQ(e.BaseName, "General Chat \xC4 Caf\x82");
  EXPECT_EQ(e.TearLine, "QvnMail 1.0");
  EXPECT_EQ(e.Origin, "The Board");
  EXPECT_EQ(e.FidoNode, "2:250/17");
  EXPECT_EQ(e.MessageDirectory, "FIDO\\GEN\\");
  Record again{};
  EncodeFidoConfEntry(e, again);
  EXPECT_EQ(again, r);
}

TEST(FidoConfEntry, AZeroRecordIsABlankEntry) {
  Record r{};
  FidoConfEntry e = DecodeFidoConfEntry(r);
  EXPECT_EQ(e.Conference, 0);
  for (const std::string* s :
       {&e.ShortName, &e.BaseName, &e.TearLine, &e.Origin, &e.FidoNode, &e.MessageDirectory})
    EXPECT_TRUE(s->empty());
  FidoNodeNumbers n = ParseFidoNode(e.FidoNode);
  EXPECT_EQ(n.Zone, 0);
  EXPECT_EQ(n.Net, 0);
  EXPECT_EQ(n.Node, 0);
}

TEST(FidoConfEntry, LeftoversBehindALengthAreIgnoredAndSurviveAnEncodeOverThem) {
  Record r{};
  PutText(r, 2, "LONGERNAME");
  r[2] = 4;  // now "LONG", the rest is a leftover
  PutText(r, 297, "C:\\FIDO\\OLDNAME\\");
  r[297] = 8;
  r[18] = 200;  // a corrupt length is cut to the field's 80 characters
  FidoConfEntry e = DecodeFidoConfEntry(r);
  EXPECT_EQ(e.ShortName, "LONG");
  EXPECT_EQ(e.MessageDirectory, "C:\\FIDO\\");
  EXPECT_EQ(e.BaseName.size(), 80u);
  // The decoded name holds 80 characters. Left in place it would be encoded with length 80, and
  // the comparison below expects 0.
  e.BaseName.clear();
  Record original = r;
  original[18] = 0;
  EncodeFidoConfEntry(e, r, /*clear_room=*/false);
  EXPECT_EQ(r, original);  // every leftover byte stays
  EncodeFidoConfEntry(e, r, /*clear_room=*/true);
  // Byte 7 held the E of "LONGERNAME" until this encode.
  EXPECT_EQ(r[2 + 1 + 4], 0);  // the room behind "LONG" is cleared
  EXPECT_EQ(r[297 + 1 + 8], 0);
  EXPECT_EQ(DecodeFidoConfEntry(r).ShortName, "LONG");
}

// The record starts full of 0xEE, so a length byte the encoder failed to write would show up as a
// wrong text.
TEST(FidoConfEntry, LongTextsAreCutToTheirFields) {
  FidoConfEntry e;
  e.ShortName = std::string(20, 'S');
  e.FidoNode = std::string(40, '1');
  e.MessageDirectory = std::string(90, 'D');
  Record r;
  r.fill(0xEE);
  EncodeFidoConfEntry(e, r);
  FidoConfEntry d = DecodeFidoConfEntry(r);
  EXPECT_EQ(d.ShortName, std::string(15, 'S'));
  EXPECT_EQ(d.FidoNode, std::string(35, '1'));
  EXPECT_EQ(d.MessageDirectory, std::string(80, 'D'));
  EXPECT_EQ(r[18], 0);  // the next field starts right after the short name's room
}

}  // namespace
}  // namespace qvn
