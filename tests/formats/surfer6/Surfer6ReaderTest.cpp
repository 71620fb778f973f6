// Surfer 6 binary grids: values, statistics, blanks, files cut short, unusable headers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formats/TGridImport.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/GridFiles.h"

namespace palvick {
namespace {

using testing::Bits;

// Grids built in memory are written to a temporary folder and loaded through
// TGridImport::ReadGrid, and the holder's fields, values and messages are then compared with what
// went in. The four bounds and the border passed to ReadGrid are zero, which selects the whole
// grid. A file stores its values row by row, while the loaded matrix is indexed column first, so
// the checks pair z[c][r] with values[r * nx + c]. Tests that loop over cases build a new
// TGridImport for each one, so that no field carries over from the case before.
class Surfer6ReaderTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // A grid that does not fit the available memory gets a header-only load, with loaded left at 0;
  // the faked amount keeps these tests from depending on the machine.
  testing::FakeMemory memory{testing::kPlentyOfMemory};
  RecordedMessages messages;
  // Declared after messages, which it is given: members are destroyed in reverse order, so
  // messages outlives it.
  TGridImport grid{messages};
};

// Values r * nx + c + 1, so every node differs and no value is blank.
testing::Surfer6Grid CountingGrid(std::int16_t nx, std::int16_t ny) {
  testing::Surfer6Grid g;
  g.nx = nx;
  g.ny = ny;
  g.xlo = 100.0;
  // The bounds lie on the outer nodes, hence nx - 1 intervals: 3 columns give 100, 102 and 104. A
  // single column would make both bounds equal.
  g.xhi = 100.0 + 2.0 * (nx - 1);
  g.ylo = -20.0;
  g.yhi = -20.0 + 0.5 * (ny - 1);
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      // A float holds whole numbers exactly up to 2^24, and the largest grid here ends at 32767 *
      // 20 = 655340, so the values can be compared for equality.
      g.values.push_back(static_cast<float>(r * nx + c + 1));
    }
  }
  return g;
}

TEST_F(Surfer6ReaderTest, ReadsASmallGridWhole) {
  testing::Surfer6Grid g;
  g.nx = 3;
  g.ny = 2;
  g.xlo = 10.0;
  g.xhi = 13.0;
  g.ylo = -5.0;
  g.yhi = 2.0;
  g.zlo = std::numeric_limits<double>::quiet_NaN();  // never consulted
  g.zhi = -1.0;
  g.values = {1.5f, -2.25f, 3.0f, 40.0f, 0.125f, -6.0f};
  const std::string name = dir.File("small.grd");
  testing::WriteSurfer6Grid(name, g);

  ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(grid.format, 1);
  EXPECT_EQ(grid.loaded, 1);
  // A full load closes the file; a header-only load would keep its handle open.
  EXPECT_EQ(grid.handle, -1);
  EXPECT_EQ(grid.fileNx, 3);
  EXPECT_EQ(grid.fileNy, 2);
  EXPECT_EQ(grid.ncol, 3u);
  EXPECT_EQ(grid.nrow, 2u);
  EXPECT_EQ(grid.xmin, 10.0);
  EXPECT_EQ(grid.xmax, 13.0);
  EXPECT_EQ(grid.xrange, 3.0);
  // The range over the intervals between nodes, (13 - 10) / (3 - 1).
  EXPECT_EQ(grid.dx, 1.5);
  EXPECT_EQ(grid.ymin, -5.0);
  EXPECT_EQ(grid.ymax, 2.0);
  EXPECT_EQ(grid.yrange, 7.0);
  EXPECT_EQ(grid.dy, 7.0);
  ASSERT_EQ(grid.z.size(), 3u);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      // For example z[1][1] must be values[4], 0.125.
      EXPECT_EQ(Bits(grid.z[c][r]), Bits(g.values[3 * r + c])) << c << "," << r;
    }
  }
  EXPECT_EQ(grid.nblank, 0);
  // The extremes come from the values, not from the NaN and -1 stored as the header's z range.
  EXPECT_EQ(grid.zmin, -6.0);
  EXPECT_EQ(grid.zmax, 40.0);
  EXPECT_EQ(grid.zrange, 46.0);
  EXPECT_EQ(grid.blank, 1.70141e38);
  EXPECT_EQ(grid.zbase, 0.0);  // Geosoft fields untouched
  EXPECT_EQ(grid.zmult, 1.0);
  EXPECT_EQ(grid.kx, 0);
}

TEST_F(Surfer6ReaderTest, CountsBlanksAtTheThresholdAndKeepsEveryValueBitForBit) {
  const float blank = std::bit_cast<float>(std::uint32_t{0x7EFFFFEE});
  // The next float below the blank value: an ordinary height that must not be counted as blank.
  const float belowBlank = std::bit_cast<float>(std::uint32_t{0x7EFFFFED});
  // A NaN with payload bits set, so that a load that replaced it by another NaN would show.
  const float nan = std::bit_cast<float>(std::uint32_t{0x7FC01234});
  testing::Surfer6Grid g = CountingGrid(3, 2);
  g.values = {1.0f, blank, belowBlank, nan, -2.0f, blank};
  const std::string name = dir.File("blanks.grd");
  testing::WriteSurfer6Grid(name, g);

  ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Compared as bits because a NaN is unequal even to itself.
      EXPECT_EQ(Bits(grid.z[c][r]), Bits(g.values[3 * r + c])) << c << "," << r;
    }
  }
  // Blanks take part in the extremes; the NaN takes part in nothing.
  EXPECT_EQ(grid.nblank, 2);
  EXPECT_EQ(grid.zmax, static_cast<double>(blank));
  EXPECT_EQ(grid.zmin, -2.0);
  // Near 1.7e38 neighbouring doubles are far more than 2 apart, so this sum equals zmax itself.
  EXPECT_EQ(grid.zrange, static_cast<double>(blank) + 2.0);
}

TEST_F(Surfer6ReaderTest, LoadsEveryNodeAcrossManyRowsAndWideRows) {
  struct Case {
    std::int16_t nx;
    std::int16_t ny;
  };
  // From the smallest counts a header may give, 2 by 2, to the widest row a signed 16-bit count
  // can hold.
  for (const Case& size : {Case{2, 2}, Case{7, 150}, Case{700, 130}, Case{32767, 20}}) {
    SCOPED_TRACE(std::to_string(size.nx) + "x" + std::to_string(size.ny));
    const testing::Surfer6Grid g = CountingGrid(size.nx, size.ny);
    const std::string name = dir.File("counting.grd");
    testing::WriteSurfer6Grid(name, g);
    TGridImport loaded(messages);
    ASSERT_TRUE(loaded.ReadGrid(name, 0, 0, 0, 0, 0));
    // Must stop the test on failure: z holds no columns unless the grid was loaded, and the loop
    // below indexes it.
    ASSERT_EQ(loaded.loaded, 1);
    int wrong = 0;
    for (int r = 0; r < size.ny; ++r) {
      for (int c = 0; c < size.nx; ++c) {
        // Adds 1 for each differing node, so a broken load of 655340 nodes gives one failure
        // instead of a flood. The leading std::size_t makes the whole index unsigned and wide.
        wrong += loaded.z[c][r] != g.values[std::size_t{1} * r * size.nx + c];
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(loaded.zmin, 1.0);
    EXPECT_EQ(loaded.zmax, static_cast<double>(size.nx) * size.ny);
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(Surfer6ReaderTest, FileCutShortInItsValuesLeavesTheUnreadRowsBlank) {
  struct Case {
    std::int16_t nx;
    std::int16_t ny;
    std::size_t valuesInFile;
  };
  const Case cases[] = {
      {3, 2, 3},              // last row missing
      {3, 3, 4},              // cut inside the second row
      {7, 150, 7 * 130 + 3},  // cut after several blocks of rows
  };
  for (const Case& cut : cases) {
    SCOPED_TRACE(std::to_string(cut.nx) + "x" + std::to_string(cut.ny) + " cut after " +
                 std::to_string(cut.valuesInFile));
    testing::Surfer6Grid g = CountingGrid(cut.nx, cut.ny);
    // The counts in the header stay as they were, so the file promises more values than it holds.
    g.values.resize(cut.valuesInFile);
    const std::string name = dir.File("cut.grd");
    testing::WriteSurfer6Grid(name, g);

    RecordedMessages seen;
    TGridImport loaded(seen);
    // A cut in the values is no refusal: the result is still true and loaded is 1, and the message
    // tells of the missing rows.
    ASSERT_TRUE(loaded.ReadGrid(name, 0, 0, 0, 0, 0));
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Error by reading grid"});
    EXPECT_EQ(loaded.loaded, 1);
    EXPECT_EQ(loaded.handle, -1);
    // Integer division drops a row that is only partly there: 4 values in rows of 3 give 1 row,
    // and the fourth value is not kept.
    const int rowsRead = static_cast<int>(cut.valuesInFile / cut.nx);
    for (int r = 0; r < cut.ny; ++r) {
      for (int c = 0; c < cut.nx; ++c) {
        const float expected = r < rowsRead ? static_cast<float>(r * cut.nx + c + 1) : kBlankValue;
        ASSERT_EQ(Bits(loaded.z[c][r]), Bits(expected)) << c << "," << r;
      }
    }
    // The statistics cover the rows read; the range is left as it was.
    EXPECT_EQ(loaded.nblank, 0);
    EXPECT_EQ(loaded.zmin, 1.0);
    // The last value of the last whole row: 7 * 130 = 910 in the longest case, although the file
    // goes on to 913.
    EXPECT_EQ(loaded.zmax, static_cast<double>(cut.nx) * rowsRead);
    EXPECT_EQ(loaded.zrange, 0.0);
  }
}

TEST_F(Surfer6ReaderTest, UnusableOrForeignHeadersAreNotTaken) {
  const std::string name = dir.File("header.grd");
  const std::string headerError = "Error by reading header of grid " + name;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // True when the tag matches, so that the file is refused for its header; false when the tag
    // does not match and the format counts as unknown.
    bool headerMessage;
  };
  // The counts are replaced after a 3 by 3 grid is built, so the ranges stay usable and nine
  // values follow: the counts alone cause the refusal. They are read as signed, so a stored 65535
  // is -1.
  const auto withCounts = [](std::int16_t nx, std::int16_t ny) {
    testing::Surfer6Grid g = CountingGrid(3, 3);
    g.nx = nx;
    g.ny = ny;
    return testing::Surfer6Bytes(g);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both ends can be finite and the range still unusable: 1.5e308 - (-1.5e308) overflows to
  // infinity.
  const auto withRanges = [](double xlo, double xhi, double ylo, double yhi) {
    testing::Surfer6Grid g = CountingGrid(3, 2);
    g.xlo = xlo;
    g.xhi = xhi;
    g.ylo = ylo;
    g.yhi = yhi;
    return testing::Surfer6Bytes(g);
  };
  // Counts below 3 leave the first row incomplete, which refuses the file; with one whole row it
  // would load and report the missing rest.
  const auto withValues = [](std::size_t count) {
    testing::Surfer6Grid g = CountingGrid(3, 2);
    g.values.resize(count);
    return testing::Surfer6Bytes(g);
  };
  std::vector<std::uint8_t> otherTag = testing::Surfer6Bytes(CountingGrid(3, 2));
  otherTag[3] = 'A';
  std::vector<std::uint8_t> cutInDoubles = testing::Surfer6Bytes(CountingGrid(3, 2));
  // Keeps the tag, the counts and the x and y ranges but drops the z range: the header must be
  // whole even though its z range is not used.
  cutInDoubles.resize(40);
  std::vector<std::uint8_t> tagOnly = {'D', 'S', 'B', 'B'};
  std::vector<std::uint8_t> shortTag = {'D', 'S', 'B'};
  const Case cases[] = {
      {"last tag character differs", otherTag, false},
      {"shorter than the tag", shortTag, false},
      {"tag only", tagOnly, true},
      {"ends inside the doubles", cutInDoubles, true},
      {"one column", withCounts(1, 3), true},
      {"one row", withCounts(3, 1), true},
      {"no columns", withCounts(0, 3), true},
      {"stored 65535 columns", withCounts(-1, 3), true},
      {"stored 32768 rows", withCounts(3, -32768), true},
      {"no values at all", withValues(0), true},
      {"cut inside the first row", withValues(2), true},
      {"x range reversed", withRanges(10, 0, 0, 1), true},
      {"y range reversed", withRanges(0, 10, 1, 0), true},
      {"x range empty: zero spacing", withRanges(5, 5, 0, 1), true},
      {"y range NaN", withRanges(0, 10, nan, 1), true},
      {"x range up to infinity", withRanges(0, inf, 0, 1), true},
      {"x range beyond the double range", withRanges(-1.5e308, 1.5e308, 0, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteBytes(name, c.bytes);
    RecordedMessages seen;
    TGridImport refused(seen);
    EXPECT_FALSE(refused.ReadGrid(name, 0, 0, 0, 0, 0));
    // A header of the format that cannot be used refuses the file: no other format is
    // tried, and nothing is said of unknown formats.
    EXPECT_EQ(seen.texts, std::vector<std::string>{c.headerMessage ? headerError
                                                                   : testing::kUnknownFormat});
    // The value for no format taken, given even when the tag was recognised.
    EXPECT_EQ(refused.format, 3);
    EXPECT_EQ(refused.loaded, 0);
    EXPECT_EQ(refused.handle, -1);
  }
}

}  // namespace
}  // namespace palvick
