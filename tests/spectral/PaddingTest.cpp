#include "spectral/Padding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace palvick::spectral {
namespace {

constexpr double kMean = 7.0 / 3.0;

struct Extension {
  Padding padding;
  std::vector<double> padded;  // the line 1 2 4 with 2 nodes each side
};

// The symmetric mode's half-cosine weights 2 nodes out: 0.75 and 0.25.
const Extension kExtensions[] = {
    {Padding::kZero, {0, 0, 1, 2, 4, 0, 0}},
    {Padding::kMean, {kMean, kMean, 1, 2, 4, kMean, kMean}},
    {Padding::kEdge, {1, 1, 1, 2, 4, 4, 4}},
    {Padding::kMirror, {4, 2, 1, 2, 4, 2, 1}},
    {Padding::kSymmetric,
     {kMean + (2 * 1 - 4 - kMean) * 0.25, kMean + (2 * 1 - 2 - kMean) * 0.75, 1, 2, 4,
      kMean + (2 * 4 - 2 - kMean) * 0.75, kMean + (2 * 4 - 1 - kMean) * 0.25}},
};

class PaddingModes : public ::testing::TestWithParam<Extension> {};

// Each mode's margin along x (a one-row grid) and along y (a one-column grid): 7 is a good
// FFT size, so the margins are exactly the 2 nodes asked for.
TEST_P(PaddingModes, ExtendsALineAlongBothAxes) {
  const Extension& e = GetParam();
  PlanarGrid row(3, 1, 1.0, 1.0);
  row.values = {1, 2, 4};
  const PaddedGrid alongX = Pad(row, e.padding, 2, 0);
  ASSERT_EQ(alongX.grid.Nx(), 7U);
  ASSERT_EQ(alongX.grid.Ny(), 1U);
  EXPECT_EQ(alongX.x0, 2U);
  PlanarGrid column(1, 3, 1.0, 1.0);
  column.values = {1, 2, 4};
  const PaddedGrid alongY = Pad(column, e.padding, 0, 2);
  ASSERT_EQ(alongY.grid.Ny(), 7U);
  EXPECT_EQ(alongY.y0, 2U);
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_NEAR(alongX.grid.At(k, 0), e.padded[k], 1e-14) << k;
    EXPECT_NEAR(alongY.grid.At(0, k), e.padded[k], 1e-14) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PaddingModes, ::testing::ValuesIn(kExtensions),
                         [](const auto& info) { return std::string(PaddingName(info.param.padding)); });

// Margins longer than the grid: mirror goes on reflecting, edge repeats the corner into the
// corners of the margin.
TEST(Padding, LongMarginsAndCorners) {
  PlanarGrid grid(2, 2, 1.0, 1.0);
  grid.values = {1, 2, 3, 4};  // rows from the smallest y: (1 2) then (3 4)
  const PaddedGrid mirror = Pad(grid, Padding::kMirror, 3, 0);
  ASSERT_EQ(mirror.grid.Nx(), 8U);  // 2 + 6 is a good size
  const std::vector<double> firstRow{2, 1, 2, 1, 2, 1, 2, 1};  // the grid at 3 and 4
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(mirror.grid.At(i, 0), firstRow[i]) << i;
  }
  const PaddedGrid edge = Pad(grid, Padding::kEdge, 3, 3);
  EXPECT_EQ(edge.grid.At(0, 0), 1.0);
  EXPECT_EQ(edge.grid.At(7, 0), 2.0);
  EXPECT_EQ(edge.grid.At(0, 7), 3.0);
  EXPECT_EQ(edge.grid.At(7, 7), 4.0);
}

// The symmetric margins taper to the level of the grid's boundary, not to its mean: a
// 3 x 3 plain of 1 with a peak of 10 in the middle. One node out, the half-cosine weight
// is 0.5: the middle row's margin is 1 + (2 * 1 - 10 - 1) * 0.5.
TEST(Padding, SymmetricTapersToTheBoundaryLevel) {
  PlanarGrid grid(3, 3, 1.0, 1.0, 1.0);
  grid.At(1, 1) = 10.0;
  const PaddedGrid padded = Pad(grid, Padding::kSymmetric, 1, 0);
  ASSERT_EQ(padded.grid.Nx(), 5U);
  EXPECT_DOUBLE_EQ(padded.grid.At(0, 1), -3.5);
  EXPECT_DOUBLE_EQ(padded.grid.At(4, 1), -3.5);
  EXPECT_DOUBLE_EQ(padded.grid.At(0, 0), 1.0);
}

// none keeps the grid's own size, however bad for the FFT, and puts it at the origin;
// the others reach a good size at least the margins wide.
TEST(Padding, SizesAndPlacement) {
  const PlanarGrid grid(11, 13, 100.0, 200.0, 1.0);
  const PaddedGrid periodic = Pad(grid, Padding::kNone, 1000.0);
  EXPECT_EQ(periodic.grid.Nx(), 11U);
  EXPECT_EQ(periodic.grid.Ny(), 13U);
  EXPECT_EQ(periodic.x0, 0U);
  const PaddedGrid padded = Pad(grid, Padding::kEdge, 1000.0);  // 10 columns, 5 rows each side
  EXPECT_EQ(padded.grid.Nx(), GoodFftSize(31));
  EXPECT_EQ(padded.grid.Ny(), GoodFftSize(23));
  EXPECT_GE(padded.x0, 10U);
  EXPECT_GE(padded.grid.Nx() - 11 - padded.x0, 10U);
  EXPECT_GE(padded.y0, 5U);
  EXPECT_GE(padded.grid.Ny() - 13 - padded.y0, 5U);
  EXPECT_EQ(MarginNodes(1000.0, 300.0), 4U);
  EXPECT_EQ(MarginNodes(-1.0, 300.0), 0U);
  EXPECT_THROW(Pad(PlanarGrid(), Padding::kZero, 1.0), std::invalid_argument);
}

// Blank nodes enter the transform at the mean of the valid ones and come back blank.
TEST(Padding, BlanksFilledWithTheMeanAndGivenBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PlanarGrid grid(3, 2, 1.0, 1.0);
  grid.values = {1, nan, 3, 5, 6, nan};
  const PaddedGrid padded = Pad(grid, Padding::kEdge, 1, 1);
  EXPECT_DOUBLE_EQ(padded.fill, 15.0 / 4.0);
  EXPECT_DOUBLE_EQ(padded.grid.At(padded.x0 + 1, padded.y0), 15.0 / 4.0);
  const PlanarGrid back = Crop(padded, grid);
  for (std::size_t k = 0; k < 6; ++k) {
    if (std::isnan(grid.values[k])) {
      EXPECT_TRUE(std::isnan(back.values[k])) << k;
    } else {
      EXPECT_EQ(back.values[k], grid.values[k]) << k;
    }
  }
}

// The levels a margin takes (the mean of the valid nodes, the boundary's) are summed in
// bands of rows: on every CPU in memory, in order from a scratch file, the same to the bit;
// and they are the mean, whatever the bands.
TEST(Padding, LevelsAreTheSameInMemoryAndInScratch) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t nx = 37;
  const std::size_t ny = 301;  // bands of rows and a partial last one
  std::vector<double> values(nx * ny);
  double sum = 0.0;
  std::size_t valid = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = k % 11 == 3 ? nan : 1000.0 * std::sin(0.013 * static_cast<double>(k)) + 0.1;
    if (!std::isnan(values[k])) {
      sum += values[k];
      ++valid;
    }
  }
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  NodeStore scratch = NodeStore::InScratch(values.size(), fileno(file), 0);
  scratch.Write(0, values);
  const GridShape shape{nx, ny, 1.0, 1.0};
  const NodeStore memory(values);
  for (const Padding padding : {Padding::kMean, Padding::kSymmetric}) {
    const RowPadder fromMemory(memory, shape, padding, std::size_t{4}, std::size_t{4});
    const RowPadder fromScratch(scratch, shape, padding, std::size_t{4}, std::size_t{4});
    EXPECT_EQ(fromMemory.Fill(), fromScratch.Fill());
    EXPECT_NEAR(fromMemory.Fill(), sum / static_cast<double>(valid), 1e-9);
    std::vector<double> a(fromMemory.Nx());
    std::vector<double> b(fromScratch.Nx());
    fromMemory.Row(0, a);
    fromScratch.Row(0, b);
    EXPECT_EQ(a, b) << PaddingName(padding);
  }
  std::fclose(file);
}

TEST(Padding, NamesRoundTrip) {
  for (const Padding padding : kPaddings) {
    EXPECT_EQ(PaddingFromName(PaddingName(padding)), padding);
  }
  EXPECT_FALSE(PaddingFromName("Mirror").has_value());
  EXPECT_EQ(PaddingNames(), "none|zero|mean|edge|mirror|symmetric");
}

}  // namespace
}  // namespace palvick::spectral
