// Real grids of the shared test data through whole runs: each accepted grid to a node
// table and to a result grid, the result grid read back by our own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "models/local/AiryModel.h"
#include "formats/TGridImport.h"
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
    EventLog log;
    ASSERT_TRUE(RunGridCalc(GridRequest(name, dir.File("out.dat"), 0), log));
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
    ASSERT_TRUE(RunGridCalc(GridRequest(name, dir.File("out.grd"), 1), log));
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

// FNV-1a of a file's bytes: enough to tell two outputs apart.
std::uint64_t Digest(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001b3ull;
  }
  return hash;
}

// The files the runs wrote for the real grids when each grid was read whole before any
// node was computed (tables with the blank node lines of today), by size and digest:
// reading in bands must write them byte for byte.
TEST(RealGrids, FilesAsWhenGridsWereReadWhole) {
  if (!SharedGridsPresent()) {
    GTEST_SKIP() << "no shared grid files at " << kSharedGrids;
  }
  const struct {
    const char* file;
    int outputType;
    int depthType;
    std::size_t size;
    std::uint64_t digest;
  } cases[] = {
      {"apd_minimal_2x2_zeros.grd", 0, 1, 348, 0xa046c0022c933ac2ull},
      {"apd_minimal_2x2_zeros.grd", 1, 0, 520, 0x19e51de80506d453ull},
      {"apd_minimal_2x2_zeros.grd", 1, 1, 520, 0x13c877df52326792ull},
      {"apd_sample1.grd", 0, 1, 990, 0xff35b8484cb407e7ull},
      {"apd_sample1.grd", 1, 0, 536, 0xfb30f7781fdf42baull},
      {"apd_sample1.grd", 1, 1, 536, 0x760200353ae17396ull},
      {"geoist_demogrid.grd", 0, 1, 538272, 0x864bd4609641fc8aull},
      {"geoist_demogrid.grd", 1, 0, 16112, 0x54d20094077193e8ull},
      {"geoist_demogrid.grd", 1, 1, 16112, 0x7a3c22f2c0757e81ull},
      {"geoist_demogrid_b.grd", 0, 1, 538272, 0xa57f6af152d7f752ull},
      {"geoist_demogrid_b.grd", 1, 0, 16112, 0xf45e532ac2b704beull},
      {"geoist_demogrid_b.grd", 1, 1, 16112, 0xcd7e0876970b205full},
      {"gx_elevation_gdal.grd", 0, 1, 2244150, 0x34be0cf123635ea4ull},
      {"gx_elevation_gdal.grd", 1, 0, 50660, 0x27d2f2328ab60959ull},
      {"gx_elevation_gdal.grd", 1, 1, 50660, 0x6528e18f7f062942ull},
      {"harm_om_short.grd", 0, 1, 228072, 0x0d0820eaae7f938dull},
      {"harm_om_short.grd", 1, 0, 5412, 0xf251ac04986f4edaull},
      {"harm_om_short.grd", 1, 1, 5412, 0x8f4dea7843336756ull},
      {"om_short_kxm1_helper.grd", 0, 1, 228072, 0x0d0820eaae7f938dull},
      {"om_short_kxm1_helper.grd", 1, 0, 5412, 0xf251ac04986f4edaull},
      {"om_short_kxm1_helper.grd", 1, 1, 5412, 0x8f4dea7843336756ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.outputType == 0 ? ", node table" : ", result grid") +
                 ", depth type " + std::to_string(c.depthType));
    TempDir dir;
    EventLog log;
    ASSERT_TRUE(RunGridCalc(GridRequest((kSharedGrids / c.file).string(), dir.File("out"),
                                        c.outputType, c.depthType),
                            log));
    const std::string written = ReadFile(dir.File("out"));
    EXPECT_EQ(written.size(), c.size);
    EXPECT_EQ(Digest(written), c.digest);
  }
}

}  // namespace
}  // namespace palvick
