// Real grid files of both formats, and neighbouring formats that must be refused, from the
// shared test data: each accepted file is compared node by node with its reference dump.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "formats/TGridImport.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/FormatsTable.h"
#include "tests/support/SharedGrids.h"

namespace palvick {
namespace {

using testing::kSharedGrids;
using testing::ManifestEntry;

bool Near(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

class RealGridsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::SharedGridsPresent()) {
      GTEST_SKIP() << "no shared grid files at " << kSharedGrids;
    }
    entries = testing::ReadManifest();
    ASSERT_FALSE(entries.empty());
  }
  testing::FakeMemory memory{testing::kPlentyOfMemory};
  std::vector<ManifestEntry> entries;
};

TEST_F(RealGridsTest, AcceptedFilesMatchTheirReferenceDumps) {
  int checked = 0;
  for (const ManifestEntry& entry : entries) {
    if (!entry.accept) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    RecordedMessages messages;
    TGridImport grid(messages);
    ASSERT_TRUE(grid.ReadGrid((kSharedGrids / entry.file).string(), 0, 0, 0, 0, 0));
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_EQ(grid.loaded, 1);
    EXPECT_EQ(grid.format, entry.format == "surfer6" ? 1 : 2);
    EXPECT_EQ(grid.ncol, std::stoul(entry.nx));
    EXPECT_EQ(grid.nrow, std::stoul(entry.ny));
    EXPECT_EQ(grid.nblank, std::stoi(entry.blank));

    // Rows by increasing y, each by increasing x; "blank" for blank nodes.
    std::ifstream dump(kSharedGrids / entry.reference);
    std::string line;
    std::size_t k = 0;
    int mismatches = 0;
    double zmin = 1e39;
    double zmax = -1e39;
    while (std::getline(dump, line)) {
      std::istringstream fields(line);
      double x = 0;
      double y = 0;
      std::string zText;
      fields >> x >> y >> zText;
      const std::uint32_t c = static_cast<std::uint32_t>(k % grid.ncol);
      const std::uint32_t r = static_cast<std::uint32_t>(k / grid.ncol);
      ++k;
      ASSERT_LT(r, grid.nrow);
      const float value = grid.z[c][r];
      bool same =
          Near(grid.xmin + c * grid.dx, x, 1e-12) && Near(grid.ymin + r * grid.dy, y, 1e-12);
      if (zText == "blank") {
        same = same && IsBlankValue(value);
      } else {
        const double z = std::stod(zText);
        same = same && Near(value, z, 1e-6);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
      }
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "node " << c << "," << r << ": " << line << " vs " << value;
      }
    }
    EXPECT_EQ(k, std::size_t{grid.ncol} * grid.nrow);
    EXPECT_EQ(mismatches, 0);
    // Surfer blanks take part in the extremes, Geosoft blanks do not.
    if (grid.format == 2 || grid.nblank == 0) {
      EXPECT_TRUE(Near(grid.zmin, zmin, 1e-6)) << grid.zmin << " vs " << zmin;
      EXPECT_TRUE(Near(grid.zmax, zmax, 1e-6)) << grid.zmax << " vs " << zmax;
    } else {
      EXPECT_EQ(grid.zmax, static_cast<double>(kBlankValue));
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// The manifest's refusals are those of a reader of Surfer 6 and 2-byte Geosoft grids
// only. Files read now (FORMATS.tsv accepts them) are left out, and so are the Geosoft
// files, whose refusals GeosoftSourceTest checks against FORMATS.tsv.
TEST_F(RealGridsTest, RefusedFilesGetTheExpectedMessages) {
  std::set<std::string> readNow;
  for (const testing::FormatsEntry& entry : testing::ReadFormatsTable()) {
    if (entry.Accept() || entry.format.starts_with("geosoft")) {
      readNow.insert(entry.file);
    }
  }
  for (const ManifestEntry& entry : entries) {
    if (entry.accept || readNow.contains(entry.file)) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const std::string name = (kSharedGrids / entry.file).string();
    RecordedMessages messages;
    TGridImport grid(messages);
    EXPECT_FALSE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    // A Surfer 6 binary tag with unusable counts is told as a header error alone.
    EXPECT_EQ(messages.texts,
              std::vector<std::string>{entry.format == "surfer6"
                                           ? "Error by reading header of grid " + name
                                           : testing::kUnknownFormat});
    EXPECT_EQ(grid.format, 3);
    EXPECT_EQ(grid.handle, -1);
  }
}

}  // namespace
}  // namespace palvick
