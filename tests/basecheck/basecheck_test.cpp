// The checker's one entry point on loaded files: whatever their bytes, it
// ends, and the repair it plans leaves nothing it could mend a second time.
#include "basecheck/basecheck.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using qvn::basecheck::CheckBase;
using qvn::basecheck::LoadedBase;

// A base of random bytes with a bias towards small block numbers, -1 and -2,
// so that chains meet, loop, break and run through free blocks.
LoadedBase RandomBase(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 99);
  LoadedBase base;
  // About one base in five gets a short map of 0 to 99 * 37 = 3663 entries; the others get 10001,
  // a tenth of them with up to 99 more.
  int entries = pick(rng) < 20 ? pick(rng) * 37 : 10001 + (pick(rng) < 10 ? pick(rng) : 0);
  int blocks = pick(rng) * 3;
  // In percent: 40 for -2, 20 for -1, 35 for a small block number and 5 for any 16-bit value. The
  // block number stays below the count: with 297 blocks the largest is 99 * 297 / 100 = 294.
  auto value = [&]() -> int16_t {
    int p = pick(rng);
    if (p < 40) return -2;
    if (p < 60) return -1;
    if (p < 95) return static_cast<int16_t>(pick(rng) * blocks / 100);
    return static_cast<int16_t>(rng());
  };
  for (int n = 0; n < entries; ++n) {
    int16_t v = value();
    base.Map.push_back(static_cast<uint8_t>(v & 0xFF));
    base.Map.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  // Half an entry at the end: the count expected in the test divides the size by 2 and so drops
  // it.
  if (pick(rng) < 10) base.Map.push_back(1);
  base.Text.resize(static_cast<size_t>(blocks) * 512 + (pick(rng) < 10 ? 7 : 0));
  for (uint8_t& byte : base.Text)
    byte = static_cast<uint8_t>(pick(rng) < 2 ? 0 : pick(rng) < 5 ? 13 : 'a');
  for (int board = 0; board < 3; ++board) {
    qvn::basecheck::HeaderFileData f;
    f.Name = "B" + std::to_string(board) + ".BUL";
    f.Path = "Boards\\" + f.Name;
    int headers = pick(rng) / 4;
    // A whole header takes 340 bytes, so 50 more leave one that is cut off.
    f.Bytes.resize(static_cast<size_t>(headers) * 340 + (pick(rng) < 15 ? 50 : 0));
    for (int k = 0; k < headers; ++k) {
      // The start is stored low byte first, as in the map. Two headers may draw the same one, and
      // then their chains share blocks.
      int16_t start = value();
      f.Bytes[k * 340 + 293] = static_cast<uint8_t>(start & 0xFF);
      f.Bytes[k * 340 + 294] = static_cast<uint8_t>((start >> 8) & 0xFF);
      f.Bytes[k * 340 + 297] = static_cast<uint8_t>(k + 1);
    }
    base.Boards.push_back(std::move(f));
  }
  return base;
}

TEST(CheckBase, RepairOfAnyBaseLeavesNothingToMend) {
  // The fixed seed gives the same bases on every run, so a trial number from a failure can be
  // found again.
  std::mt19937 rng(20261221);
  for (int trial = 0; trial < 300; ++trial) {
    LoadedBase base = RandomBase(rng);
    qvn::basecheck::CheckReport report = CheckBase(base);
    // Entries past 10001 belong to neither count, hence the min.
    EXPECT_EQ(report.InUse + report.Free,
              static_cast<int>(std::min<size_t>(base.Map.size() / 2, 10001)));
    qvn::basecheck::ApplyPlanInMemory(base, qvn::basecheck::PlanRepair(base, report, "MsgText\\"));
    // The plan has changed the base in place, so this second check judges the repaired bytes.
    qvn::basecheck::CheckReport after = CheckBase(base);
    for (const qvn::basecheck::Finding& f : after.Findings)
      EXPECT_FALSE(f.Mendable) << "trial " << trial << ": " << f.Line;
    EXPECT_FALSE(after.HasChanges()) << "trial " << trial;
    EXPECT_EQ(after.Leaked, 0) << "trial " << trial;
  }
}

TEST(CheckBase, EmptyBaseIsAShortMapAndNothingElse) {
  LoadedBase base;
  qvn::basecheck::CheckReport report = CheckBase(base);
  ASSERT_EQ(report.FindingCount(), 1u);
  EXPECT_EQ(report.Findings[0].Kind, qvn::basecheck::Fault::MapShort);
  EXPECT_EQ(qvn::basecheck::SummaryLine(report),
            "Summary: 0 boards, 0 headers (0 without text), 0 blocks in use, 0 free, 0 leaked, 1 "
            "findings");
}

}  // namespace
