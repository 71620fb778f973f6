// Loading through ReadGrid: format recognition, the node window, memory admission and
// header-only loads, files that cannot be grids.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "formats/TGridImport.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/GridFiles.h"

namespace palvick {
namespace {

using testing::Bits;

// A closed descriptor makes fcntl fail with EBADF, and any other outcome counts as open. The
// system hands out freed numbers again, so the answer is about the file just closed only if
// nothing was opened in between.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The iterator's own descriptor on /proc/self/fd is counted too, so only the difference between
// two calls means something.
std::size_t OpenFileCount() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// The same 6 x 6 nodes in each of the three layouts: x = 100 + 2c, y = 50 + 0.5r, value
// 10r + c.
constexpr int kSide = 6;
// These figures and node coordinates such as 50 + 3 * 0.5 = 51.5 are exact in binary, which is why
// the tests can compare geometry with EXPECT_EQ.
constexpr double kX0 = 100.0;
constexpr double kDx = 2.0;
constexpr double kY0 = 50.0;
constexpr double kDy = 0.5;

using testing::kLayouts;
using testing::Layout;
using testing::LayoutName;

// Surfer 6 and Geosoft KX 1 store row after row, KX -1 column after column. The node at row 2,
// column 3 has the value 23 in each, but is stored value 2 * 6 + 3 = 15 by rows and 3 * 6 + 2 = 20
// by columns, counted from 0.
void WriteLayout(Layout layout, const std::string& name) {
  if (layout == Layout::kSurfer6) {
    testing::Surfer6Grid g;
    g.nx = kSide;
    g.ny = kSide;
    g.xlo = kX0;
    g.xhi = kX0 + kDx * (kSide - 1);
    g.ylo = kY0;
    g.yhi = kY0 + kDy * (kSide - 1);
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        g.values.push_back(static_cast<float>(10 * r + c));
      }
    }
    testing::WriteSurfer6Grid(name, g);
    return;
  }
  testing::GeosoftDosGrid g;
  g.NE = kSide;
  g.NV = kSide;
  g.X0 = kX0;
  g.Y0 = kY0;
  const bool columns = layout == Layout::kGeosoftColumns;
  g.KX = columns ? -1 : 1;
  // DE is the step along a vector and DV the step between vectors, so the x and y spacings trade
  // places when the vectors are columns.
  g.DE = columns ? kDy : kDx;
  g.DV = columns ? kDx : kDy;
  for (int v = 0; v < kSide; ++v) {
    for (int e = 0; e < kSide; ++e) {
      g.elements.push_back(static_cast<std::int16_t>(columns ? 10 * e + v : 10 * v + e));
    }
  }
  testing::WriteGeosoftDosGrid(name, g);
}

class GridLoadingTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Keeps the machine's free memory from turning a load into a header-only one. A test that needs
  // scarcity nests its own FakeMemory, whose end brings this figure back.
  testing::FakeMemory memory{testing::kPlentyOfMemory};
};

TEST_F(GridLoadingTest, WindowRuleSelectsTheSameNodesInEveryLayout) {
  // Bounds in node units: x = kX0 + u * kDx, y = kY0 + w * kDy.
  struct Case {
    const char* what;
    double u0, u1, w0, w1;
    int border;
    int firstCol, lastCol, firstRow, lastRow;  // -1: refused as outside the file
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The refused cases reach out by the least that matters: -0.01 already goes down to node -1, and
  // 5.01 up to node 6. NaN and 1e300 have no 32-bit index, so they must be caught before a
  // conversion to integer, which would be undefined for them.
  const Case cases[] = {
      {"fractions, no border", 1.5, 3.2, 1.5, 3.2, 0, 1, 4, 1, 4},
      {"fractions, border 1", 1.5, 3.2, 1.5, 3.2, 1, 0, 5, 0, 5},
      {"exactly the whole file", 0, 5, 0, 5, 0, 0, 5, 0, 5},
      {"one node in on every side, border 1", 1, 4, 1, 4, 1, 0, 5, 0, 5},
      {"single node", 2, 2, 3, 3, 0, 2, 2, 3, 3},
      {"negative border shrinks", 0, 5, 0, 5, -2, 2, 3, 2, 3},
      {"first column one out", -0.5, 3, 1, 3, 0, -1, 0, 0, 0},
      {"first row one out", 1, 3, -0.01, 3, 0, -1, 0, 0, 0},
      {"last column one out", 1, 5.01, 1, 3, 0, -1, 0, 0, 0},
      {"last row one out", 1, 3, 1, 5.5, 0, -1, 0, 0, 0},
      {"border reaches out", 0, 5, 1, 4, 1, -1, 0, 0, 0},
      {"west beyond east", 4, 1, 1, 3, 0, -1, 0, 0, 0},
      {"NaN bound", nan, 3, 1, 3, 0, -1, 0, 0, 0},
      {"bound beyond 32-bit indices", 1, 1e300, 1, 3, 0, -1, 0, 0, 0},
  };
  for (const Layout layout : kLayouts) {
    const std::string name = dir.File("window.grd");
    WriteLayout(layout, name);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(LayoutName(layout)) + ": " + c.what);
      RecordedMessages messages;
      TGridImport grid(messages);
      const bool taken = grid.ReadGrid(name, kX0 + c.u0 * kDx, kX0 + c.u1 * kDx, kY0 + c.w0 * kDy,
                                       kY0 + c.w1 * kDy, c.border);
      // Recognition comes before the window is judged, so the format is set for a refused window
      // too; both Geosoft orientations share the number 2.
      EXPECT_EQ(grid.format, layout == Layout::kSurfer6 ? 1 : 2);
      // Neither a full load nor a refusal keeps the file open; only a header-only load does.
      EXPECT_EQ(grid.handle, -1);
      if (c.firstCol < 0) {
        EXPECT_FALSE(taken);
        EXPECT_EQ(messages.texts,
                  std::vector<std::string>{"Required grid is greater then " + name});
        EXPECT_EQ(grid.loaded, 0);
        continue;
      }
      ASSERT_TRUE(taken);
      EXPECT_TRUE(messages.texts.empty());
      ASSERT_EQ(grid.loaded, 1);
      ASSERT_EQ(grid.ncol, static_cast<std::uint32_t>(c.lastCol - c.firstCol + 1));
      ASSERT_EQ(grid.nrow, static_cast<std::uint32_t>(c.lastRow - c.firstRow + 1));
      // The geometry is that of the nodes taken, not of the bounds asked for: a bound at 1.5 gives
      // xmin 102, the place of column 1, not 103.
      EXPECT_EQ(grid.xmin, kX0 + c.firstCol * kDx);
      EXPECT_EQ(grid.xmax, kX0 + c.lastCol * kDx);
      EXPECT_EQ(grid.xrange, (c.lastCol - c.firstCol) * kDx);
      EXPECT_EQ(grid.ymin, kY0 + c.firstRow * kDy);
      EXPECT_EQ(grid.ymax, kY0 + c.lastRow * kDy);
      EXPECT_EQ(grid.yrange, (c.lastRow - c.firstRow) * kDy);
      EXPECT_EQ(grid.dx, kDx);
      EXPECT_EQ(grid.dy, kDy);
      for (std::uint32_t i = 0; i < grid.ncol; ++i) {
        for (std::uint32_t j = 0; j < grid.nrow; ++j) {
          // z is indexed by column first, then row, and counts from the window's first node. In
          // the window of nodes 1 to 4, z[0][0] is the file's node (1, 1) with the value 11.
          EXPECT_EQ(grid.z[i][j], static_cast<float>(10 * (c.firstRow + j) + c.firstCol + i))
              << i << "," << j;
        }
      }
      // Values grow with both row and column, so the extremes sit at the window's first and last
      // nodes, 11 and 44 for nodes 1 to 4. Extremes of the whole file would be 0 and 55.
      EXPECT_EQ(grid.zmin, 10.0 * c.firstRow + c.firstCol);
      EXPECT_EQ(grid.zmax, 10.0 * c.lastRow + c.lastCol);
    }
  }
}

// The border of 5 would reach to nodes -5 to 10 and have the window refused if it were applied.
// Since -0.0 equals 0.0 but differs in its sign bit, the bounds have to be compared by value.
TEST_F(GridLoadingTest, ZeroBoundsOfEitherSignSelectTheWholeFileAndIgnoreTheBorder) {
  for (const Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    const std::string name = dir.File("whole.grd");
    WriteLayout(layout, name);
    for (const double zero : {0.0, -0.0}) {
      RecordedMessages messages;
      TGridImport grid(messages);
      ASSERT_TRUE(grid.ReadGrid(name, zero, 0.0, 0.0, zero, 5));
      EXPECT_EQ(grid.ncol, 6u);
      EXPECT_EQ(grid.nrow, 6u);
      EXPECT_EQ(grid.xmin, kX0);
      EXPECT_EQ(grid.ymax, kY0 + 5 * kDy);
      EXPECT_TRUE(messages.texts.empty());
    }
  }
}

// A 3 x 2 Surfer grid needs 24 bytes of values.
TEST_F(GridLoadingTest, AdmissionEdgesDecideBetweenFullAndHeaderOnlyLoads) {
  struct Case {
    const char* what;
    std::uint64_t avail;
    double memReserve;
    bool admitted;
  };
  const double reserve = 104857600.0;
  // The limit is the available memory, capped at 2147483647, less the reserve, and a load is
  // admitted when its 24 bytes do not exceed it. With 104857623 bytes available the limit is 23,
  // one too few; with 1000 it is negative and must not wrap round to a huge unsigned number.
  const Case cases[] = {
      {"need equals limit", 104857600 + 24, reserve, true},
      {"need one byte above limit", 104857600 + 23, reserve, false},
      {"less than the reserve", 1000, reserve, false},
      {"plenty, capped to exactly the need", std::uint64_t{1} << 40, 2147483647.0 - 24, true},
      {"plenty, capped one byte below the need", std::uint64_t{1} << 40, 2147483647.0 - 23, false},
      {"at the cap, limit from the memory", 2147483647, 2147483647.0 - 24, true},
  };
  testing::Surfer6Grid g;
  g.nx = 3;
  g.ny = 2;
  g.xlo = 1.0;
  g.xhi = 5.0;
  g.ylo = 7.0;
  g.yhi = 8.0;
  g.values = {1, 2, 3, 4, 5, 6};
  const std::string name = dir.File("admission.grd");
  testing::WriteSurfer6Grid(name, g);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeMemory fake(c.avail);
    RecordedMessages messages;
    // Copied out of the grid so that the descriptor can still be checked after the inner block has
    // destroyed it.
    int headerOnlyHandle = -1;
    {
      TGridImport grid(messages);
      grid.memReserve = c.memReserve;
      // Too little memory is not a failure: ReadGrid still returns true without a message, and
      // only loaded tells the two kinds of load apart.
      ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
      EXPECT_TRUE(messages.texts.empty());
      EXPECT_EQ(grid.loaded, c.admitted ? 1 : 0);
      EXPECT_EQ(grid.format, 1);
      EXPECT_EQ(grid.ncol, 3u);
      EXPECT_EQ(grid.nrow, 2u);
      EXPECT_EQ(grid.xmin, 1.0);
      EXPECT_EQ(grid.ymin, 7.0);
      EXPECT_EQ(grid.dx, 2.0);
      if (c.admitted) {
        EXPECT_EQ(grid.handle, -1);
        EXPECT_EQ(grid.z.size(), 3u);
      } else {
        EXPECT_TRUE(grid.z.empty());
        ASSERT_GE(grid.handle, 0);
        EXPECT_TRUE(IsOpen(grid.handle));
        headerOnlyHandle = grid.handle;
      }
    }
    if (headerOnlyHandle >= 0) {
      EXPECT_FALSE(IsOpen(headerOnlyHandle)) << "the destructor closes the file";
    }
  }
}

// Works on counts set by hand, without a file, under the grid's default reserve.
TEST_F(GridLoadingTest, AllocateValuesFillsTheBlankAndRefusesEvenNothingWithoutTheReserve) {
  RecordedMessages messages;
  TGridImport grid(messages);
  grid.ncol = 2;
  grid.nrow = 3;
  ASSERT_TRUE(grid.AllocateValues());
  EXPECT_EQ(grid.loaded, 1);
  ASSERT_EQ(grid.z.size(), 2u);
  for (int c = 0; c < 2; ++c) {
    for (int r = 0; r < 3; ++r) {
      // Compared by bits, so that a neighbouring float does not pass for the blank.
      EXPECT_EQ(Bits(grid.z[c][r]), 0x7EFFFFEEu);
    }
  }

  grid.ncol = 0;
  grid.nrow = 0;
  {
    // No nodes need 0 bytes, but one byte less than the reserve leaves a limit of -1, so even that
    // is refused and the earlier 2 x 3 values are given up. With exactly the reserve the limit is
    // 0 and the call succeeds.
    testing::FakeMemory scarce(104857600 - 1);
    EXPECT_FALSE(grid.AllocateValues());
    EXPECT_EQ(grid.loaded, 0);
    EXPECT_TRUE(grid.z.empty());
  }
  testing::FakeMemory exact(104857600);
  EXPECT_TRUE(grid.AllocateValues());
}

// For KX 1 and -1 the counts are the file's 4 x 3, while KX 2 keeps the window's 2 x 2. The origin
// is the file's in all three cases.
TEST_F(GridLoadingTest, GeosoftHeaderOnlyLoadGivesTheFileCountsForKxOneAndMinusOne) {
  // 4 columns and 3 rows in either orientation; a window of columns 1 to 2, rows 0 to 1.
  struct Case {
    std::int32_t kx;
    std::uint32_t ncol;
    std::uint32_t nrow;
  };
  for (const Case& c : {Case{1, 4, 3}, Case{-1, 4, 3}, Case{2, 2, 2}}) {
    SCOPED_TRACE("KX " + std::to_string(c.kx));
    testing::GeosoftDosGrid g;
    g.KX = c.kx;
    // KX 2 is written with the same vectors as KX 1; only -1 swaps the counts and spacings.
    const bool columns = c.kx == -1;
    g.NE = columns ? 3 : 4;
    g.NV = columns ? 4 : 3;
    g.DE = columns ? 0.5 : 2.0;
    g.DV = columns ? 2.0 : 0.5;
    g.X0 = 10.0;
    g.Y0 = 20.0;
    g.elements.assign(12, 1);
    const std::string name = dir.File("headeronly.grd");
    testing::WriteGeosoftDosGrid(name, g);

    testing::FakeMemory scarce(0);
    RecordedMessages messages;
    TGridImport grid(messages);
    ASSERT_TRUE(grid.ReadGrid(name, 12.0, 14.0, 20.0, 20.5, 0));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(grid.loaded, 0);
    EXPECT_GE(grid.handle, 0);
    EXPECT_EQ(grid.ncol, c.ncol);
    EXPECT_EQ(grid.nrow, c.nrow);
    EXPECT_EQ(grid.xmin, 10.0);
    EXPECT_EQ(grid.ymin, 20.0);
    // The rest keeps the window's geometry.
    EXPECT_EQ(grid.xmax, 14.0);
    // The range is the window's 14 - 12 and so does not equal xmax - xmin, which is 4 here because
    // xmin is the file's.
    EXPECT_EQ(grid.xrange, 2.0);
    EXPECT_EQ(grid.ymax, 20.5);
  }
}

TEST_F(GridLoadingTest, FilesThatCannotBeOpenedAsGridsAreReportedOnce) {
  const std::string folder = dir.File("folder.grd");
  std::filesystem::create_directory(folder);
  const std::string fifo = dir.File("pipe.grd");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a loader
  // that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The fixed text once, and why as its cause.
  const std::pair<std::string, const char*> cases[] = {
      {dir.File("missing.grd"), "no such file or directory"},
      {folder, "is a directory"},
      {fifo, "not a regular file"}};
  for (const auto& [name, cause] : cases) {
    SCOPED_TRACE(name);
    RecordedMessages messages;
    TGridImport grid(messages);
    EXPECT_FALSE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Error by opening file " + name});
    EXPECT_EQ(messages.causes, std::vector<std::string>{cause});
    EXPECT_EQ(grid.format, 3);
    EXPECT_EQ(grid.handle, -1);
  }
}

TEST_F(GridLoadingTest, AFileOfNeitherFormatGetsTheUnknownFormatMessageOnce) {
  // At 142 bytes the file is longer than a Surfer 6 header of 56, so its size alone does not rule
  // that format out.
  const std::string name = dir.File("notes.grd");
  const std::string text = "Survey notes: lines 1 to 3 flown on 2 May\n" + std::string(100, ' ');
  testing::WriteBytes(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  RecordedMessages messages;
  TGridImport grid(messages);
  EXPECT_FALSE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  EXPECT_EQ(messages.texts, std::vector<std::string>{testing::kUnknownFormat});
  EXPECT_EQ(grid.format, 3);
  EXPECT_EQ(grid.loaded, 0);
  EXPECT_EQ(grid.handle, -1);
}

TEST_F(GridLoadingTest, ReadingAgainReleasesWhatTheFirstLoadHeld) {
  const std::string name = dir.File("again.grd");
  WriteLayout(Layout::kGeosoftRows, name);
  // A handle of -1 would not show a descriptor that was overwritten without being closed. The
  // count would, being one higher at the end.
  const std::size_t openBefore = OpenFileCount();
  RecordedMessages messages;
  TGridImport grid(messages);
  {
    testing::FakeMemory scarce(0);
    ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    ASSERT_EQ(grid.loaded, 0);
  }
  // The scarce figure has ended, so this load is admitted; it must close the file that the
  // header-only load left open.
  ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
  EXPECT_EQ(grid.loaded, 1);
  EXPECT_EQ(grid.handle, -1);
  EXPECT_EQ(OpenFileCount(), openBefore);
  EXPECT_EQ(grid.z[5][5], 55.0f);
}

// Rows wider than the reading band are read in spans of columns: every node lands in its
// column, across the spans' edges, in both orientations.
TEST_F(GridLoadingTest, RowsWiderThanTheReadingBandLoadWhole) {
  constexpr std::int32_t kWide = (1 << 20) + 5;
  // The modulus keeps elements at 30010 or less, within 16 bits. Along a row they repeat only
  // every 30011 columns, an odd number, so data shifted by any power of two of columns shows up as
  // wrong.
  const auto element = [](std::int64_t column, std::int64_t row) {
    return static_cast<std::int16_t>((column * 7 + row * 3) % 30011);
  };
  for (const std::int32_t kx : {1, -1}) {
    SCOPED_TRACE("KX " + std::to_string(kx));
    testing::GeosoftDosGrid g;
    g.KX = kx;
    g.NE = kx == 1 ? kWide : 2;
    g.NV = kx == 1 ? 2 : kWide;
    for (std::int64_t v = 0; v < g.NV; ++v) {
      for (std::int64_t e = 0; e < g.NE; ++e) {
        g.elements.push_back(kx == 1 ? element(e, v) : element(v, e));
      }
    }
    const std::string name = dir.File("wide.grd");
    testing::WriteGeosoftDosGrid(name, g);
    RecordedMessages messages;
    TGridImport grid(messages);
    ASSERT_TRUE(grid.ReadGrid(name, 0, 0, 0, 0, 0));
    ASSERT_EQ(grid.loaded, 1);
    ASSERT_EQ(grid.ncol, static_cast<std::uint32_t>(kWide));
    ASSERT_EQ(grid.nrow, 2u);
    // One count over 2,097,162 nodes keeps a failure to a single line instead of one for each
    // wrong node.
    std::int64_t wrong = 0;
    for (std::uint32_t c = 0; c < grid.ncol; ++c) {
      for (std::uint32_t r = 0; r < 2; ++r) {
        wrong += grid.z[c][r] != static_cast<float>(element(c, r));
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(messages.texts.empty());
  }
}

}  // namespace
}  // namespace palvick
