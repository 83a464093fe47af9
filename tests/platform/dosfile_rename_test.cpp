// The file layer's directory comparison and its cross-device rename hook.
#include <gtest/gtest.h>

#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace {

// An empty path stands for the current directory, so it equals both itself and "OLD\..\". A
// directory that cannot be found matches nothing, not even its own spelling, which is why the GONE
// pair expects false.
TEST(SameDirectory, ComparesTheDirectoriesNotTheirSpelling) {
  qvntest::TempDir dir;
  dir.MakeDir("Old/Sub");
  dir.MakeDir("New");
  dir.Enter();
  dos::ForgetDirectoryCache();
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"OLD\\", "old\\", true},    {"Old\\", "NEW\\", false},       {"", "", true},
      {"", "OLD\\..\\", true},     {"OLD\\SUB\\..\\", "Old", true}, {"Old\\", "Old\\Sub\\", false},
      {"GONE\\", "GONE\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(dos::SameDirectory(c.a, c.b), c.same);
  }
}

// The hook compares directories, not names: ONE\A to TWO\A fails with kNotSameDevice while ONE\A
// to ONE\C goes through. The setting outlasts the call, so it is switched off before the last move
// and before other tests run.
TEST(SimulateCrossDeviceRename, FailsOnlyRenamesBetweenDirectories) {
  qvntest::TempDir dir;
  dir.Write("One/A", "a");
  dir.Write("Two/B", "b");
  dir.Enter();
  dos::ForgetDirectoryCache();
  dos::SimulateCrossDeviceRename(true);
  EXPECT_FALSE(dos::RenameFile("ONE\\A", "TWO\\A"));
  EXPECT_EQ(dos::LastDosError(), dos::kNotSameDevice);
  EXPECT_TRUE(dos::RenameFile("ONE\\A", "ONE\\C"));
  dos::SimulateCrossDeviceRename(false);
  EXPECT_TRUE(dos::RenameFile("ONE\\C", "TWO\\C"));
  EXPECT_EQ(dir.List("One"), std::vector<std::string>{});
  EXPECT_EQ(dir.List("Two"), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(dir.ReadText("Two/C"), "a");
}

}  // namespace
