// Real grids of the shared test data through whole runs: each accepted grid to a node
// table and to a result grid, the result grid read back by our own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "airyroot/AiryModel.h"
#include "gridimport/TGridImport.h"
#include "tests/support/SharedGrids.h"

namespace palvick {
namespace {

using namespace testing;


TEST(RealGrids, NodeTableAndResultGrid) {
  if (!SharedGridsPresent()) {
    GTEST_SKIP() << "no shared grid files at " << kSharedGrids;
  }
  const std::vector<ManifestEntry> grids = ReadManifest();
  ASSERT_FALSE(grids.empty());
  const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);
  for (const ManifestEntry& entry : grids) {
    if (!entry.accept) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const int blanks = std::stoi(entry.blank);
    const std::string name = (kSharedGrids / entry.file).string();
    RecordedMessages messages;
    TGridImport input(messages);
    ASSERT_TRUE(input.ReadGrid(name, 0, 0, 0, 0, 0));
    ASSERT_EQ(input.loaded, 1);
    ASSERT_EQ(input.nblank, blanks);
    TempDir dir;

    // The table: a header and a line per node, blank nodes with blank results.
    CalcMembers members;
    EventLog log;
    ASSERT_TRUE(RunGridCalc(GridRequest(name, dir.File("out.dat"), 0), members, log));
    std::ifstream table(dir.File("out.dat"), std::ios::binary);
    std::string line;
    std::size_t lines = 0;
    int blankLines = 0;
    while (std::getline(table, line)) {
      ++lines;
      blankLines += line.ends_with(
          " 170141000918782798866653488190622531584.000 170141000918782798866653488190622531584.000"
          " 170141000918782798866653488190622531584.000\r");
    }
    EXPECT_EQ(lines, std::size_t{input.ncol} * input.nrow + 1);
    EXPECT_EQ(blankLines, blanks);

    // The result grid, read back: the input's geometry and blanks, every result within
    // one unit.
    ASSERT_TRUE(RunGridCalc(GridRequest(name, dir.File("out.grd"), 1), members, log));
    TGridImport back(messages);
    ASSERT_TRUE(back.ReadGrid(dir.File("out.grd"), 0, 0, 0, 0, 0));
    ASSERT_EQ(back.loaded, 1);
    ASSERT_EQ(back.ncol, input.ncol);
    ASSERT_EQ(back.nrow, input.nrow);
    EXPECT_EQ(back.xmin, input.xmin);
    EXPECT_EQ(back.ymin, input.ymin);
    EXPECT_EQ(back.dx, input.dx);
    EXPECT_EQ(back.dy, input.dy);
    EXPECT_EQ(back.nblank, blanks);
    double low = 1e300;
    double high = -1e300;
    for (std::uint32_t i = 0; i < input.ncol; ++i) {
      for (std::uint32_t j = 0; j < input.nrow; ++j) {
        if (!IsBlankValue(input.z[i][j])) {
          const double root = ComputeAiry(input.z[i][j], airy).airyRoot;
          low = std::min(low, root);
          high = std::max(high, root);
        }
      }
    }
    const double unit = (high - low) / 65000.0;
    int far = 0;
    for (std::uint32_t i = 0; i < input.ncol; ++i) {
      for (std::uint32_t j = 0; j < input.nrow; ++j) {
        if (IsBlankValue(input.z[i][j])) {
          far += back.z[i][j] != kBlankValue;
          continue;
        }
        const double root = ComputeAiry(input.z[i][j], airy).airyRoot;
        far += !(std::fabs(back.z[i][j] - root) <= unit + std::fabs(root) * 2.5e-7);
      }
    }
    EXPECT_EQ(far, 0);
    EXPECT_TRUE(messages.texts.empty());
  }
}

}  // namespace
}  // namespace palvick
