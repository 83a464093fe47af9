// Reading and writing at a position in one call, as the message base does.
#include <gtest/gtest.h>

#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace {

TEST(FileAtTest, ReadsAndWritesAtAPositionWithoutMovingTheFile) {
  qvntest::TempDir dir;
  dos::PendingIoResults pending;  // the failures below are taken as CheckIo takes them
  dir.Write("data.bin", std::string("0123456789"));
  dos::File f;
  ASSERT_TRUE(f.Open(dir / "DATA.BIN", dos::OpenMode::ReadWrite));
  ASSERT_TRUE(f.Seek(2));
  std::array<uint8_t, 3> got{};
  ASSERT_TRUE(f.ReadAt(5, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "567");
  const uint8_t ab[] = {'a', 'b'};
  ASSERT_TRUE(f.WriteAt(12, ab));
  EXPECT_EQ(f.Position(), 2);
  EXPECT_EQ(dir.ReadText("data.bin"), std::string("0123456789\0\0ab", 14));

  EXPECT_FALSE(f.ReadAt(13, got));
  EXPECT_EQ(dos::TakeIoResult(), dos::kReadPastEnd);
  EXPECT_EQ(got[0], 'b') << "the bytes that were there are read";
  EXPECT_FALSE(f.ReadAt(-1, got));
  EXPECT_FALSE(f.WriteAt(-1, ab));
  dos::DiscardIoResult();

  // On a full disk bytes inside the file are still written, growth is not.
  dos::SimulateDiskFullAfter(1);
  const uint8_t xyz[] = {'x', 'y', 'z'};
  EXPECT_TRUE(f.WriteAt(0, ab));
  EXPECT_FALSE(f.WriteAt(13, xyz));
  dos::SimulateDiskFullAfter(-1);
  EXPECT_EQ(dos::TakeIoResult(), dos::kDiskFull);
  EXPECT_EQ(dir.ReadText("data.bin"), std::string("ab23456789\0\0axy", 15));
}

}  // namespace
