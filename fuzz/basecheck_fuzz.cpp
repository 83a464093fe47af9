// The message-base checker on a whole base as input: BlockMap, Text and two
// boards' header files, split at the part marker. Whatever the bytes, the
// check ends with counts that add up, the repair it plans changes only what
// it reported, and after the repair nothing is left that it could mend.
#include <cstdint>
#include <string>

#include "basecheck/basecheck.h"
#include "fuzz/fuzzboard.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view part) { return {part.begin(), part.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> parts = qvnfuzz::SplitParts(qvnfuzz::AsText(data, size), 4);
  qvn::basecheck::LoadedBase base;
  base.Map = Bytes(parts[0]);
  base.Text = Bytes(parts[1]);
  for (int board = 0; board < 2; ++board) {
    qvn::basecheck::HeaderFileData f;
    f.Conference = board + 1;
    f.Name = board == 0 ? "GENERAL.BUL" : "GENERAL.BU2";
    f.Path = "MSGS\\" + f.Name;
    f.Bytes = Bytes(parts[2 + board]);
    base.Boards.push_back(std::move(f));
  }

  qvn::basecheck::CheckReport report = qvn::basecheck::CheckBase(base);
  const int entries = static_cast<int>(std::min<size_t>(base.Map.size() / 2, 10001));
  FUZZ_CHECK(report.InUse + report.Free == entries, qvn::basecheck::SummaryLine(report));
  FUZZ_CHECK(report.Leaked <= report.InUse, qvn::basecheck::SummaryLine(report));
  FUZZ_CHECK(report.FindingCount() > 0 || !report.HasChanges(),
             "a base without findings must not be written");

  qvn::basecheck::RepairPlan plan = qvn::basecheck::PlanRepair(base, report, "MSGS\\");
  FUZZ_CHECK(report.HasChanges() || plan.Files.empty(), "a plan without changes writes files");
  for (const qvn::basecheck::ChangedFile& f : plan.Files)
    FUZZ_CHECK(!f.Lines.empty() || f.Name == "Text", f.Name + " changes without a line");
  qvn::basecheck::ApplyPlanInMemory(base, plan);

  qvn::basecheck::CheckReport after = qvn::basecheck::CheckBase(base);
  for (const qvn::basecheck::Finding& f : after.Findings)
    FUZZ_CHECK(!f.Mendable, "still mendable after the repair: " + f.Line);
  FUZZ_CHECK(!after.HasChanges(), "a second repair would change more");
  FUZZ_CHECK(after.Leaked == 0, qvn::basecheck::SummaryLine(after));
  return 0;
}
