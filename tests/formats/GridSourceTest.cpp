// Grid sources through the detection: bands of any rows and columns in every layout, the
// window source, and data cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/GridWindow.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::Bits;

// 5 columns and 4 rows: x = 10 + 2c, y = -3 + 0.5r, height 10r + c + 1 (Geosoft stores
// four times the height, ZMULT 4).
constexpr std::uint32_t kCols = 5;
// Differs from kCols, so that swapped rows and columns cannot go unnoticed.
constexpr std::uint32_t kRows = 4;

// Row and column can be read off the value: row 2, column 3 gives 24. Heights run from 1 to 35, so
// none equals the 0 or -1 that the tests fill their buffers with.
float Height(std::uint32_t r, std::uint32_t c) { return static_cast<float>(10 * r + c + 1); }

using testing::kLayouts;
using testing::Layout;
using testing::LayoutName;

// The file's bytes, the stored values of the first `stored` vectors (rows, or columns for
// Geosoft KX -1) and `extra` values of the next.
std::vector<std::uint8_t> Bytes(Layout layout, std::uint32_t stored = 99, std::uint32_t extra = 0) {
  const bool columns = layout == Layout::kGeosoftColumns;
  // A vector is the run of values stored together: 5 columns of 4 values for Geosoft KX -1,
  // otherwise 4 rows of 5.
  const std::uint32_t vectors = columns ? kCols : kRows;
  const std::uint32_t length = columns ? kRows : kCols;
  std::vector<float> values;
  for (std::uint32_t v = 0; v < vectors; ++v) {
    for (std::uint32_t e = 0; e < length; ++e) {
      values.push_back(columns ? Height(e, v) : Height(v, e));
    }
  }
  // Without the minimum, the default of 99 vectors would pad the file with zeros instead of
  // leaving it whole. For KX -1, 2 vectors and 3 extra values keep 2 * 4 + 3 = 11 of the 20
  // values.
  values.resize(std::min<std::size_t>(values.size(), std::size_t{stored} * length + extra));
  if (layout == Layout::kSurfer6) {
    testing::Surfer6Grid g;
    // The header states the full size even when values were cut off, which is what makes such a
    // file short rather than small.
    g.nx = kCols;
    g.ny = kRows;
    g.xlo = 10.0;
    g.xhi = 18.0;
    g.ylo = -3.0;
    g.yhi = -1.5;
    g.values = values;
    return testing::Surfer6Bytes(g);
  }
  testing::GeosoftDosGrid g;
  g.KX = columns ? -1 : 1;
  g.NE = static_cast<std::int32_t>(length);
  g.NV = static_cast<std::int32_t>(vectors);
  g.DE = columns ? 0.5 : 2.0;
  g.DV = columns ? 2.0 : 0.5;
  g.X0 = 10.0;
  g.Y0 = -3.0;
  g.ZMULT = 4.0;
  for (const float v : values) {
    // The largest stored element is 35 * 4 = 140, and a reader that left out ZMULT would return
    // heights four times too large.
    g.elements.push_back(static_cast<std::int16_t>(v * 4));
  }
  return testing::GeosoftDosBytes(g);
}

// The layout is not passed on and the name is the same for each, so the detection has to tell the
// formats apart by the bytes.
std::unique_ptr<IGridSource> Open(const std::vector<std::uint8_t>& bytes, IMessages& messages) {
  return OpenGridBytes(MakeSpanSource(bytes), "mem.grd", messages);
}

TEST(GridSource, GeometryIsTheSameInEveryLayout) {
  for (const Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    RecordedMessages messages;
    const std::vector<std::uint8_t> bytes = Bytes(layout);
    // Starts at a value that stands for neither format, so the check below shows that the call has
    // set it.
    std::uint8_t code = 0;
    const auto source = OpenGridBytes(MakeSpanSource(bytes), "mem.grd", messages, {}, &code);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(code, layout == Layout::kSurfer6 ? 1 : 2);
    const GridGeometry& g = source->Geometry();
    EXPECT_EQ(g.ncol, kCols);
    EXPECT_EQ(g.nrow, kRows);
    EXPECT_EQ(g.xmin, 10.0);
    EXPECT_EQ(g.ymin, -3.0);
    EXPECT_EQ(g.dx, 2.0);
    EXPECT_EQ(g.dy, 0.5);
    EXPECT_TRUE(messages.texts.empty());
  }
}

// For Geosoft KX -1 a row is scattered over the stored columns, one value from each, yet the band
// must come out the same as from the layouts stored by rows.
TEST(GridSource, AnyBandOfRowsAndColumnsReadsTheNodesOfAWholeRead) {
  struct Case {
    std::uint32_t firstRow, rows;
    ColumnSpan columns;
  };
  const Case cases[] = {
      {0, kRows, {}},      {1, 2, {}},     {3, 1, {}},     {0, kRows, {1, 3}},
      {2, 2, {4, 1}},      {1, 1, {2, 0}}, {0, 1, {0, 1}}, {3, 1, {4, 0}},
  };
  for (const Layout layout : kLayouts) {
    const std::vector<std::uint8_t> bytes = Bytes(layout);
    RecordedMessages messages;
    const auto source = Open(bytes, messages);
    ASSERT_NE(source, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(LayoutName(layout)) + ", rows " + std::to_string(c.firstRow) + "+" +
                   std::to_string(c.rows) + ", columns " + std::to_string(c.columns.first) +
                   "+" + std::to_string(c.columns.count));
      // A column count of 0 means up to the last column: {2, 0} reads 5 - 2 = 3 columns and {4, 0}
      // just one.
      const std::uint32_t count = c.columns.count == 0 ? kCols - c.columns.first : c.columns.count;
      // One value more than the band, which must stay untouched.
      std::vector<float> band(std::size_t{c.rows} * count + 1, -1.0f);
      BandStatistics stats;
      // The span leaves out the last element of the vector, so a value written past the band shows
      // up there.
      ASSERT_EQ(source->ReadRows(c.firstRow, c.rows, c.columns,
                                 std::span(band.data(), band.size() - 1), &stats),
                BandRead::kComplete);
      for (std::uint32_t k = 0; k < c.rows; ++k) {
        for (std::uint32_t i = 0; i < count; ++i) {
          // Rows are packed at the width of the band, not of the grid. For rows 2 and 3 of column
          // 4 alone, band[1] is already Height(3, 4) = 35.
          EXPECT_EQ(band[std::size_t{k} * count + i], Height(c.firstRow + k, c.columns.first + i))
              << k << "," << i;
        }
      }
      EXPECT_EQ(band.back(), -1.0f);
      // The statistics cover the band and not the grid: rows 1 and 2 in full give 11 to 25.
      // Heights grow with row and column, so the band's first and last nodes hold its extremes.
      EXPECT_EQ(stats.zmin, Height(c.firstRow, c.columns.first));
      EXPECT_EQ(stats.zmax, Height(c.firstRow + c.rows - 1, c.columns.first + count - 1));
    }
    EXPECT_TRUE(messages.texts.empty());
  }
}

TEST(GridSource, BandsOutsideTheGridOrTheBufferAreRefused) {
  RecordedMessages messages;
  const auto source = Open(Bytes(Layout::kSurfer6), messages);
  // Room for all 20 nodes, so that the first three requests can only be refused for their
  // position.
  std::vector<float> band(kCols * kRows);
  EXPECT_THROW((void)source->ReadRows(3, 2, {}, band, nullptr), std::out_of_range);
  EXPECT_THROW((void)source->ReadRows(0, 1, {4, 2}, band, nullptr), std::out_of_range);
  // The count of 0 asks for the rest of the row, and 5 - 6 would wrap round in unsigned
  // arithmetic, so the first column needs a check of its own.
  EXPECT_THROW((void)source->ReadRows(0, 1, {6, 0}, band, nullptr), std::out_of_range);
  // The rows and columns are in range here; the buffer is one value short of the 20 needed.
  EXPECT_THROW((void)source->ReadRows(0, kRows, {}, std::span(band).first(kCols * kRows - 1),
                                      nullptr),
               std::out_of_range);
}

// Requests to the window source count from the window's first node, and its geometry starts there
// too: column 1 lies at 10 + 2 = 12, row 2 at -3 + 2 * 0.5 = -2.
TEST(GridSource, WindowSourceShowsItsWindowAsAGrid) {
  const GridWindow window{1, 3, 2, 2};  // columns 1..3, rows 2..3
  for (const Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    const std::vector<std::uint8_t> bytes = Bytes(layout);
    RecordedMessages messages;
    const auto source = MakeWindowSource(Open(bytes, messages), window);
    const GridGeometry& g = source->Geometry();
    EXPECT_EQ(g.ncol, 3u);
    EXPECT_EQ(g.nrow, 2u);
    EXPECT_EQ(g.xmin, 12.0);
    EXPECT_EQ(g.ymin, -2.0);
    EXPECT_EQ(g.dx, 2.0);
    std::vector<float> band(2);
    // Row 1 of the window is row 3 of the file, and its columns from 1 on are the file's 2 and 3,
    // so the band holds 33 and 34.
    ASSERT_EQ(source->ReadRows(1, 1, {1, 0}, band, nullptr), BandRead::kComplete);
    EXPECT_EQ(band[0], Height(3, 2));
    EXPECT_EQ(band[1], Height(3, 3));
    // Rows and columns of the file outside the window are outside this grid.
    std::vector<float> roomy(kCols * kRows);
    EXPECT_THROW((void)source->ReadRows(1, 2, {}, roomy, nullptr), std::out_of_range);
    // These would be columns 3 and 4 of the file, which exist, and the buffer is large enough: the
    // refusal has to come from the window's own width of 3.
    EXPECT_THROW((void)source->ReadRows(0, 1, {2, 2}, roomy, nullptr), std::out_of_range);
  }
}

// A window of a rotated grid starts at its first node, where the rotation puts it, and
// keeps the rotation.
TEST(GridSource, WindowOfARotatedGridStartsAtItsRotatedFirstNode) {
  GridGeometry file;
  file.ncol = 5;
  file.nrow = 4;
  file.xmin = 100.0;
  file.ymin = 50.0;
  file.dx = 2.0;
  file.dy = 3.0;
  file.rotation = 90.0;
  // At 90 degrees columns advance along +y and rows along -x, so the node at column 1, row 2 lies
  // at x = 100 - 6 = 94 and y = 50 + 2 = 52. Adding the unrotated offsets would give 102 and 56.
  const GridGeometry g = WindowGeometry(file, GridWindow{1, 2, 2, 2});
  // Compared with a tolerance because the cosine of 90 degrees, taken from radians in binary, is
  // not exactly 0.
  EXPECT_NEAR(g.xmin, 100.0 - 2 * 3.0, 1e-12);
  EXPECT_NEAR(g.ymin, 50.0 + 1 * 2.0, 1e-12);
  EXPECT_EQ(g.rotation, 90.0);
  EXPECT_EQ(g.ncol, 2u);
  EXPECT_EQ(g.dx, 2.0);
}

// Bounds on nodes select those nodes, though their division by a decimal spacing is not
// a whole number in binary (1 / 0.1 is 10.000000000000002).
TEST(GridSource, BoundsOnDecimalNodesSelectThoseNodes) {
  GridGeometry file;
  file.ncol = 30;
  file.nrow = 20;
  file.xmin = 10.0;
  file.ymin = 40.0;
  file.dx = 0.1;
  file.dy = 0.1;
  // Columns 3 to 10 and rows 0 to 10. A quotient a hair above 10 that was simply rounded up would
  // add column 11 and make 9 columns instead of 8.
  const std::optional<GridWindow> window = SelectWindow(file, GridRegion{10.3, 11.0, 40.0, 41.0, 0});
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->firstCol, 3u);
  EXPECT_EQ(window->ncol, 8u);
  EXPECT_EQ(window->firstRow, 0u);
  EXPECT_EQ(window->nrow, 11u);
  EXPECT_EQ(WindowSnappedNote(file, GridRegion{10.3, 11.0, 40.0, 41.0, 0}, *window), "");
}

TEST(GridSource, RegionsOpenTheirWindowOrAreRefusedWithOneMessage) {
  testing::TempDir dir;
  const std::string name = dir.File("region.grd");
  testing::WriteBytes(name, Bytes(Layout::kSurfer6));
  {
    RecordedMessages messages;
    // x 12.5 lies between columns 1 and 2 and 15 between 2 and 3, so columns 1 to 3 are taken. The
    // y bounds lie on rows 1 and 3.
    const auto source = OpenGridRegion(name, GridRegion{12.5, 15.0, -2.5, -1.5, 0}, messages);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Geometry().ncol, 3u);
    EXPECT_EQ(source->Geometry().nrow, 3u);
    std::vector<float> band(3);
    ASSERT_EQ(source->ReadRows(0, 1, {}, band, nullptr), BandRead::kComplete);
    EXPECT_EQ(band[0], Height(1, 1));
    EXPECT_TRUE(messages.texts.empty());
    // Bounds between nodes are widened to them, and told, as GMT tells it.
    EXPECT_EQ(messages.notes, std::vector<std::string>{"Region 12.5/15/-2.5/-1.5 taken to the "
                                                       "nodes 12/16/-2.5/-1.5 (3 x 3 nodes)"});
    // A recorder of its own, since the first one already holds the note about the widened region.
    RecordedMessages onNodes;
    EXPECT_NE(OpenGridRegion(name, GridRegion{12.0, 16.0, -2.5, -1.5, 0}, onNodes), nullptr);
    EXPECT_TRUE(onNodes.notes.empty());
    // A coordinate system given for the nodes stands for the file's, region or not.
    for (const GridRegion& region : {GridRegion{}, GridRegion{12.0, 16.0, -2.5, -1.5, 0}}) {
      GridOpenOptions named;
      named.coordinateSystem = "PROJCS[\"given\"]";
      RecordedMessages told;
      const auto inSystem = OpenGridRegion(name, region, told, named);
      ASSERT_NE(inSystem, nullptr);
      // The text is expected back exactly as given, for the whole grid and for a region alike.
      EXPECT_EQ(inSystem->Geometry().coordinateSystem, named.coordinateSystem);
    }
  }
  struct Case {
    const char* what;
    std::string file;
    GridRegion region;
    std::string message;
  };
  // The message names only the axis that fails. In the border case y -2 widens to -2.5 to -1.5,
  // which the grid has, so only x is told, with the border already counted in: 8 to 20.
  const Case cases[] = {
      {"outside", name, {0.0, 50.0, 0.0, 50.0, 0},
       "Required grid is greater then " + name +
           ": the region lies outside the grid's x 10…18 (x 0…50 asked); y "
           "-3…-1.5 (y 0…50 asked)"},
      {"border reaches out", name, {10.0, 18.0, -2.0, -2.0, 1},
       "Required grid is greater then " + name +
           ": the region lies outside the grid's x 10…18 (x 8…20 asked), with a "
           "border of 1 node"},
      {"missing file", dir.File("none.grd"), {}, "Error by opening file " + dir.File("none.grd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedMessages messages;
    EXPECT_EQ(OpenGridRegion(c.file, c.region, messages), nullptr);
    EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
  }
}

// Read row by row, so that the rows after the first short one show that the state
// sticks: blank, short, and not told again.
TEST(GridSource, DataCutShortIsToldOnceAndLeavesTheUnreadNodesBlank) {
  struct Case {
    Layout layout;
    std::uint32_t vectorsStored;
    std::uint32_t extra;  // values of the next vector
  };
  // Some files end inside a vector and some exactly between two. The values of a vector begun but
  // not finished are not handed out: with 2 rows and 3 values stored, all of row 2 is blank.
  const Case cases[] = {
      {Layout::kSurfer6, 2, 3},        {Layout::kSurfer6, 3, 0},
      {Layout::kGeosoftRows, 1, 4},    {Layout::kGeosoftRows, 3, 1},
      {Layout::kGeosoftColumns, 2, 3}, {Layout::kGeosoftColumns, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(LayoutName(c.layout)) + ", " + std::to_string(c.vectorsStored) +
                 " vectors and " + std::to_string(c.extra));
    const std::vector<std::uint8_t> bytes = Bytes(c.layout, c.vectorsStored, c.extra);
    RecordedMessages messages;
    const auto source = Open(bytes, messages);
    ASSERT_NE(source, nullptr);
    const bool columns = c.layout == Layout::kGeosoftColumns;
    BandStatistics stats;
    for (std::uint32_t r = 0; r < kRows; ++r) {
      // Starts as zeros for each row, so a blank found afterwards was written by ReadRows.
      std::vector<float> band(kCols);
      const BandRead read = source->ReadRows(r, 1, {}, band, &stats);
      bool whole = true;
      for (std::uint32_t i = 0; i < kCols; ++i) {
        // The cut falls across the stored vectors: by rows it takes away whole rows, by columns
        // the last columns of every row, so that with KX -1 all four reads are short.
        const bool present = (columns ? i : r) < c.vectorsStored;
        whole = whole && present;
        EXPECT_EQ(Bits(band[i]), Bits(present ? Height(r, i) : kBlankValue)) << r << "," << i;
      }
      EXPECT_EQ(read, whole ? BandRead::kComplete : BandRead::kShort) << r;
    }
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Error by reading grid"});
    // Nodes missing from the file are not counted as blanks in the statistics, though the band
    // shows them as blank.
    EXPECT_EQ(stats.nblank, 0);
  }
}

}  // namespace
}  // namespace palvick
