// The grid a spectral operator transforms: the input grid inside a margin, at a size FFTW
// transforms fast, and the way back to the input's nodes.
//
// A discrete transform takes its grid as one period of an infinite, periodic plane: the
// right edge meets the left one, the top the bottom. Unless the grid really is periodic,
// that seam is a step the operator responds to near every edge. The margin moves the seam
// away from the grid and the mode chooses what fills it:
//   none       no margin at all, the grid taken as periodic (its own size, good or not);
//   zero       zeros;
//   mean       the mean of the grid's valid nodes;
//   edge       each edge node repeated outwards;
//   mirror     the grid reflected about its edge rows and columns (the edge not repeated);
//   symmetric  the grid reflected point-symmetrically about each edge node
//              (2 * edge - inner), so that values and slopes go on across the edge, then
//              tapered by a half cosine, over the margin, to the mean of the grid's
//              boundary nodes (the level where the grid meets its margins: a load alone
//              in a quiet plain gets a quiet margin).
// The x margin is filled first, row by row; then the y margin from the extended rows.
//
// Blank (NaN) nodes are given the mean of the valid nodes for the transform: a neutral
// level that adds no load of its own on average and no step against the grid's level, at
// no cost beyond the one pass over the grid the mean takes; Crop gives them back as NaN.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "spectral/Fft2d.h"
#include "spectral/NodeStore.h"
#include "spectral/PlanarGrid.h"

namespace palvick::spectral {

enum class Padding { kNone, kZero, kMean, kEdge, kMirror, kSymmetric };

inline constexpr std::array<Padding, 6> kPaddings{Padding::kNone, Padding::kZero, Padding::kMean,
                                                  Padding::kEdge, Padding::kMirror, Padding::kSymmetric};

// The name of a mode as the option --padding takes it: "none", "zero", "mean", "edge",
// "mirror", "symmetric".
std::string_view PaddingName(Padding padding);
// The mode of a name (exact, lower case), or nothing.
std::optional<Padding> PaddingFromName(std::string_view name);
// Every name, separated by '|', for help texts and messages.
std::string PaddingNames();

// The input grid inside its margin: the original's node (i, j) is grid.At(x0 + i, y0 + j).
struct PaddedGrid {
  InPlaceGrid grid;
  std::size_t x0 = 0;
  std::size_t y0 = 0;
  std::size_t nx = 0;  // the original's size
  std::size_t ny = 0;
  double fill = 0.0;  // the mean of the valid nodes, given to the blank ones (0 when none)
};

// Nodes needed to cover a margin of metres at a spacing (rounded up; 0 for no margin).
std::size_t MarginNodes(double metres, double spacing);

// The grid inside at least marginX columns and marginY rows each side (none: no margin),
// at the size GoodFftSize gives; the margin's extra nodes split between the two sides.
// Throws std::invalid_argument for an empty grid.
PaddedGrid Pad(const PlanarGrid& grid, Padding padding, std::size_t marginX, std::size_t marginY);

// The same with a margin in metres each side, along both axes.
PaddedGrid Pad(const PlanarGrid& grid, Padding padding, double marginMetres);

// The padded grid of Pad made one row at a time, for transforms that never hold the whole
// of it: the rows of Pad's grid, value for value. The grid's values may be in a node
// store (in memory or in scratch), which must outlive the padder.
class RowPadder {
 public:
  RowPadder(const PlanarGrid& grid, Padding padding, std::size_t marginX, std::size_t marginY);
  RowPadder(const PlanarGrid& grid, Padding padding, double marginMetres);
  RowPadder(const NodeStore& values, const GridShape& shape, Padding padding, std::size_t marginX,
            std::size_t marginY);
  RowPadder(const NodeStore& values, const GridShape& shape, Padding padding, double marginMetres);
  ~RowPadder();
  RowPadder(const RowPadder&) = delete;
  RowPadder& operator=(const RowPadder&) = delete;

  std::size_t Nx() const { return nx_; }  // the padded size
  std::size_t Ny() const { return ny_; }
  std::size_t X0() const { return x0_; }  // the original's first node in the padded grid
  std::size_t Y0() const { return y0_; }
  double Fill() const { return fill_; }   // given to blank nodes

  // Row j (0 .. Ny() - 1) of the padded grid into row (at least Nx() values). Several
  // threads may ask for rows at once when the store may be read so.
  void Row(std::size_t j, std::span<double> row) const;

 private:
  // Over a view of a PlanarGrid's values, which the padder keeps.
  RowPadder(NodeStore&& view, const GridShape& shape, Padding padding, std::size_t marginX,
            std::size_t marginY, int);
  void Init(std::size_t marginX, std::size_t marginY);
  void OriginalRow(std::size_t j, double* row) const;

  struct Extensions;
  NodeStore view_;  // of a PlanarGrid's values
  const NodeStore& values_;
  std::size_t gridNx_ = 0;  // the original's size
  std::size_t gridNy_ = 0;
  Padding padding_;
  std::size_t nx_ = 0;
  std::size_t ny_ = 0;
  std::size_t x0_ = 0;
  std::size_t y0_ = 0;
  double fill_ = 0.0;
  double level_ = 0.0;
  bool blanks_ = false;
  std::unique_ptr<Extensions> extensions_;
};

// The original's nodes of a padded grid (as the inverse transform left them), with NaN
// where source, the grid that was padded, has NaN.
PlanarGrid Crop(const PaddedGrid& padded, const PlanarGrid& source);

}  // namespace palvick::spectral
