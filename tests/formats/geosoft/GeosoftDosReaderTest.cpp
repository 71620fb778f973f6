// Geosoft DOS grids with 2-byte elements: both orientations, blanks, value conversion,
// files cut short, headers declined and floating-point errors of the header.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/TGridImport.h"
#include "platform/Exceptions.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/GridFiles.h"

namespace palvick {
namespace {

using testing::Bits;

// Googletest builds a new fixture for each test, so messages starts empty; tests that expect a
// message per case keep a RecordedMessages of their own inside the loop.
class GeosoftDosReaderTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeMemory memory{testing::kPlentyOfMemory};
  RecordedMessages messages;
};

// Two vectors of three elements, with NE and NV, and DE and DV, unequal so that swapped axes show.
// A height is ZBASE + element / ZMULT: element -8 gives 100 - 2 = 98, so the heights are 100, 101,
// 98 and 103, 104, 105, exact in single precision.
testing::GeosoftDosGrid ThreeByTwo(std::int32_t kx) {
  testing::GeosoftDosGrid g;
  g.NE = 3;
  g.NV = 2;
  g.KX = kx;
  g.DE = 2.0;
  g.DV = 5.0;
  g.X0 = 300.0;
  g.Y0 = -40.0;
  g.ZBASE = 100.0;
  g.ZMULT = 4.0;
  g.elements = {0, 4, -8, 12, 16, 20};  // vector 0, then vector 1
  return g;
}

TEST_F(GeosoftDosReaderTest, VectorsAreRowsForEveryKxButMinusOne) {
  for (const std::int32_t kx : {1, 0, 2}) {
    SCOPED_TRACE("KX " + std::to_string(kx));
    const std::string name = dir.File("rows.grd");
    testing::WriteGeosoftDosGrid(name, ThreeByTwo(kx));
    TGridImport grid(messages);
    ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    EXPECT_EQ(grid.format, 2);
    EXPECT_EQ(grid.loaded, 1);
    EXPECT_EQ(grid.handle, -1);
    EXPECT_EQ(grid.kx, kx);
    EXPECT_EQ(grid.zbase, 100.0);
    EXPECT_EQ(grid.zmult, 4.0);
    // These two follow the storage and are the same for KX -1; ncol and nrow are what turn with
    // the orientation.
    EXPECT_EQ(grid.fileNx, 2);  // NV
    EXPECT_EQ(grid.fileNy, 3);  // NE
    EXPECT_EQ(grid.ncol, 3u);
    EXPECT_EQ(grid.nrow, 2u);
    EXPECT_EQ(grid.dx, 2.0);
    EXPECT_EQ(grid.dy, 5.0);
    EXPECT_EQ(grid.xmin, 300.0);
    // The extent runs between nodes, not cell edges: 300 + (3 - 1) * 2 = 304, and in y -40 + (2 -
    // 1) * 5 = -35.
    EXPECT_EQ(grid.xmax, 304.0);
    EXPECT_EQ(grid.xrange, 4.0);
    EXPECT_EQ(grid.ymin, -40.0);
    EXPECT_EQ(grid.ymax, -35.0);
    EXPECT_EQ(grid.yrange, 5.0);
    // z[c][r] is element c of vector r: 100 + element / 4.
    const float expected[3][2] = {{100.0f, 103.0f}, {101.0f, 104.0f}, {98.0f, 105.0f}};
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(grid.z[c][r], expected[c][r]) << c << "," << r;
      }
    }
    EXPECT_EQ(grid.nblank, 0);
    EXPECT_EQ(grid.zmin, 98.0);
    EXPECT_EQ(grid.zmax, 105.0);
    EXPECT_EQ(grid.zrange, 7.0);
  }
  // The fixture's messages gather over the three runs, so one check here covers them.
  EXPECT_TRUE(messages.texts.empty());
}

// The same elements as in the rows test, but a vector now runs along a column: the spacings change
// axes while X0 and Y0 keep theirs, so xmax is 300 + 1 * 5 and ymax is -40 + 2 * 2.
TEST_F(GeosoftDosReaderTest, KxMinusOneStoresColumns) {
  const std::string name = dir.File("columns.grd");
  testing::WriteGeosoftDosGrid(name, ThreeByTwo(-1));
  TGridImport grid(messages);
  ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  EXPECT_EQ(grid.kx, -1);
  EXPECT_EQ(grid.fileNx, 2);
  EXPECT_EQ(grid.fileNy, 3);
  EXPECT_EQ(grid.ncol, 2u);
  EXPECT_EQ(grid.nrow, 3u);
  EXPECT_EQ(grid.dx, 5.0);  // DV
  EXPECT_EQ(grid.dy, 2.0);  // DE
  EXPECT_EQ(grid.xmax, 305.0);
  EXPECT_EQ(grid.ymax, -36.0);
  // z[c][r] is element r of vector c.
  const float expected[2][3] = {{100.0f, 101.0f, 98.0f}, {103.0f, 104.0f, 105.0f}};
  for (int c = 0; c < 2; ++c) {
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(grid.z[c][r], expected[c][r]) << c << "," << r;
    }
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(GeosoftDosReaderTest, ElementsAtOrBelowMinus32767AreBlankAndLeaveTheExtremes) {
  testing::GeosoftDosGrid g = ThreeByTwo(1);
  g.ZBASE = 1.0;
  g.ZMULT = 2.0;
  // Both sides of the limit: -32767 is blank and -32766 is the lowest height, 1 - 32766 / 2 =
  // -16382. Were -32767 taken as a height, zmin would be -16382.5 instead.
  g.elements = {-32768, -32767, -32766, 32767, 0, -32767};
  const std::string name = dir.File("blanks.grd");
  testing::WriteGeosoftDosGrid(name, g);
  TGridImport grid(messages);
  ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  EXPECT_EQ(Bits(grid.z[0][0]), Bits(kBlankValue));
  EXPECT_EQ(Bits(grid.z[1][0]), Bits(kBlankValue));
  EXPECT_EQ(grid.z[2][0], 1.0f - 32766.0f / 2.0f);
  EXPECT_EQ(grid.z[0][1], 1.0f + 32767.0f / 2.0f);
  EXPECT_EQ(grid.z[1][1], 1.0f);
  EXPECT_EQ(Bits(grid.z[2][1]), Bits(kBlankValue));
  EXPECT_EQ(grid.nblank, 3);
  EXPECT_EQ(grid.zmin, 1.0 - 16383.0);
  EXPECT_EQ(grid.zmax, 1.0 + 16383.5);
}

TEST_F(GeosoftDosReaderTest, AllBlankGridHasNoExtremes) {
  for (const std::int32_t kx : {1, -1}) {
    testing::GeosoftDosGrid g = ThreeByTwo(kx);
    g.elements.assign(6, -32767);
    const std::string name = dir.File("allblank.grd");
    testing::WriteGeosoftDosGrid(name, g);
    TGridImport grid(messages);
    ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    EXPECT_EQ(grid.nblank, 6);
    // Start values that no height has replaced. 1e39 lies beyond single precision, so a first
    // height would replace both; the range is then their difference, -1e39 - 1e39.
    EXPECT_EQ(grid.zmin, 1e39);
    EXPECT_EQ(grid.zmax, -1e39);
    EXPECT_EQ(grid.zrange, -2e39);
  }
}

TEST_F(GeosoftDosReaderTest, RotationStorageFormAndTheRestOfTheHeaderChangeNothing) {
  testing::GeosoftDosGrid g = ThreeByTwo(1);
  g.ROT = 30.0;
  g.SF = -77;
  // Fills bytes 76 to 511, which is what follows ZMULT in the 512-byte header, with noise; the
  // reader must take nothing from there.
  g.tail.assign(436, 0xA5);
  const std::string name = dir.File("noisy.grd");
  testing::WriteGeosoftDosGrid(name, g);
  TGridImport grid(messages);
  ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  EXPECT_EQ(grid.xmin, 300.0);
  EXPECT_EQ(grid.dx, 2.0);
  EXPECT_EQ(grid.z[2][1], 105.0f);
  EXPECT_EQ(grid.zrange, 7.0);
}

TEST_F(GeosoftDosReaderTest, FileCutShortInItsDataLeavesTheUnreadVectorsBlank) {
  struct Case {
    std::int32_t kx;
    std::int32_t ne;
    std::int32_t nv;
    std::size_t elementsInFile;
  };
  const Case cases[] = {
      {1, 3, 2, 3},              // last row missing
      {1, 3, 2, 5},              // cut inside the last row
      {1, 4, 150, 4 * 100 + 1},  // cut after several blocks of rows
      {-1, 3, 2, 4},             // cut inside the last column
      {-1, 3, 4, 7},             // cut inside the third of four columns
  };
  for (const Case& cut : cases) {
    SCOPED_TRACE("KX " + std::to_string(cut.kx) + " cut after " +
                 std::to_string(cut.elementsInFile));
    testing::GeosoftDosGrid g;
    g.KX = cut.kx;
    g.NE = cut.ne;
    g.NV = cut.nv;
    // Elements count from 1 in stored order, so a height tells which element it came from.
    for (std::int32_t i = 0; i < cut.ne * cut.nv; ++i) {
      g.elements.push_back(static_cast<std::int16_t>(i + 1));
    }
    g.elements.resize(cut.elementsInFile);
    const std::string name = dir.File("cut.grd");
    testing::WriteGeosoftDosGrid(name, g);

    RecordedMessages seen;
    TGridImport grid(seen);
    // A cut after at least one whole vector still loads: ReadGrid returns true and the single
    // message is the sign of the loss. A file without one whole vector is refused, as the header
    // cases below show.
    ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Error by reading grid"});
    EXPECT_EQ(grid.loaded, 1);
    EXPECT_EQ(grid.handle, -1);
    // Rounds down, as a vector cut in the middle is blank as a whole: 5 elements by 3 are 1
    // vector, 401 by 4 are 100.
    const std::int32_t vectorsRead = static_cast<std::int32_t>(cut.elementsInFile) / cut.ne;
    for (std::uint32_t c = 0; c < grid.ncol; ++c) {
      for (std::uint32_t r = 0; r < grid.nrow; ++r) {
        const std::int32_t vector = cut.kx == -1 ? c : r;
        const std::int32_t element = cut.kx == -1 ? r : c;
        const float expected =
            vector < vectorsRead ? static_cast<float>(vector * cut.ne + element + 1) : kBlankValue;
        ASSERT_EQ(Bits(grid.z[c][r]), Bits(expected)) << c << "," << r;
      }
    }
    EXPECT_EQ(grid.zmin, 1.0);
    EXPECT_EQ(grid.zmax, double(vectorsRead) * cut.ne);
    // The extremes come from the whole vectors, 1 and 400 in the longest case, yet the range stays
    // 0 and is not their difference.
    EXPECT_EQ(grid.zrange, 0.0);
  }
}

TEST_F(GeosoftDosReaderTest, HeadersThatAreNotTakenAsThisFormat) {
  const std::string name = dir.File("header.grd");
  const std::string headerError = "Error by reading header of grid " + name;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Tells the two refusals apart: true for a header recognised as this format but unusable,
    // false for a file that falls through to the unknown-format message.
    bool headerMessage;
  };
  const auto with = [](auto change) {
    testing::GeosoftDosGrid g = ThreeByTwo(1);
    change(g);
    return testing::GeosoftDosBytes(g);
  };
  std::vector<std::uint8_t> shortHeader = with([](auto&) {});
  // ZMULT ends at byte 76, so 75 bytes cut its last one off.
  shortHeader.resize(75);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Shortens the data under an intact header. The counts used, 0 and 2, are below NE = 3, so not
  // one vector is whole.
  const auto elements = [&](std::int32_t kx, std::size_t count) {
    return with([&](auto& g) {
      g.KX = kx;
      g.elements.resize(count);
    });
  };
  // Finite inputs can fail too: with DE 1e308 the last node is at 300 + 2e308, beyond the largest
  // double, about 1.8e308.
  const Case cases[] = {
      {"3-byte elements", with([](auto& g) { g.ES = 3; }), false},
      {"16-byte elements", with([](auto& g) { g.ES = 16; }), false},
      {"shorter than the fields read", shortHeader, false},
      {"empty file", {}, false},
      {"no elements per vector", with([](auto& g) { g.NE = 0; }), true},
      {"negative vector count", with([](auto& g) { g.NV = -2; }), true},
      {"no data at all", elements(1, 0), true},
      {"cut inside the first row", elements(1, 2), true},
      {"cut inside the first column", elements(-1, 2), true},
      {"zero spacing", with([](auto& g) { g.DE = 0.0; }), true},
      {"negative spacing: x reversed", with([](auto& g) { g.DE = -2.0; }), true},
      {"NaN spacing", with([&](auto& g) { g.DV = nan; }), true},
      {"NaN origin", with([&](auto& g) { g.X0 = nan; }), true},
      {"infinite origin", with([&](auto& g) { g.Y0 = -inf; }), true},
      {"last node beyond the double range", with([](auto& g) { g.DE = 1e308; }), true},
      {"ZMULT 0", with([](auto& g) { g.ZMULT = 0.0; }), true},
      {"ZMULT NaN", with([&](auto& g) { g.ZMULT = nan; }), true},
      {"ZMULT infinite", with([&](auto& g) { g.ZMULT = inf; }), true},
      {"ZBASE infinite", with([&](auto& g) { g.ZBASE = inf; }), true},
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
    // Also expected where the header was recognised, although a grid that loads in this format has
    // format 2.
    EXPECT_EQ(refused.format, 3);
    EXPECT_EQ(refused.handle, -1);
  }
}

// A height beyond single precision is an error of the run; the nodes before it keep their
// heights and every node after it is blank, in the order the vectors are stored.
TEST_F(GeosoftDosReaderTest, HeightsBeyondSinglePrecisionAreOverflows) {
  struct Case {
    const char* what;
    std::int32_t kx;
    double zmult;
    int reached;  // nodes decoded before the failing one, in stored order
  };
  // 4000 / 1e-35 = 4e38 fits a double but not a float, so the third element fails. With 1e-310,
  // which is tiny but not zero, 4 / 1e-310 already passes the largest double, so the second fails
  // and just the 0 before it is kept.
  const Case cases[] = {
      {"rows, narrowing overflows", 1, 1e-35, 2},
      {"columns, narrowing overflows", -1, 1e-35, 2},
      {"division overflows", 1, 1e-310, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::GeosoftDosGrid g = ThreeByTwo(c.kx);
    g.ZBASE = 0.0;
    g.ZMULT = c.zmult;
    // 0 and 4e35 fit in single precision, 4e38 does not.
    g.elements = {0, 4, 4000, 12, 16, 20};
    const std::string name = dir.File("overflow.grd");
    testing::WriteGeosoftDosGrid(name, g);
    TGridImport grid(messages);
    try {
      grid.ReadGrid(name, 0, 0, 0, 0, 0);
      ADD_FAILURE() << "no error";
    } catch (const EMathError& error) {
      EXPECT_EQ(error.Message(), "Floating point overflow");
    }
    EXPECT_EQ(grid.handle, -1);
    EXPECT_EQ(grid.format, 2);
    // Loaded even after the error; asserted, since the loop below reads z.
    ASSERT_EQ(grid.loaded, 1);
    // Stored order: element e of vector v is node (e, v) for rows, (v, e) for columns.
    for (int v = 0; v < 2; ++v) {
      for (int e = 0; e < 3; ++e) {
        const int stored = 3 * v + e;
        const float* node = c.kx == -1 ? &grid.z[v][e] : &grid.z[e][v];
        // With 1e-35 the later element 12 would fit as 1.2e36, but it stays blank because decoding
        // stops at the failure. The division here runs just for elements before that point, so the
        // test itself does not overflow.
        const float expected =
            stored < c.reached ? static_cast<float>(g.elements[stored] / c.zmult) : kBlankValue;
        EXPECT_EQ(Bits(*node), Bits(expected)) << v << "," << e;
      }
    }
  }
  // The overflow is told by the exception alone, with no message beside it.
  EXPECT_TRUE(messages.texts.empty());
}

}  // namespace
}  // namespace palvick
