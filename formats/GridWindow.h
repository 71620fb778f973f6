// Regions of a grid: the window of nodes that bounds select, and a source that reads only
// that window of another source.
//
// A region (the bounds and border a user gives) is turned into a window of whole nodes of
// the file once, here; the window source then shows the window as a grid of its own
// (its geometry, its rows from 0), so that runs read a region exactly as they read a file
// and never know about windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/GridDetection.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// The bounds of a region and a border of nodes added on every side (negative: taken
// away). All four bounds 0 (either sign) select the whole file, and border is then not
// used.
struct GridRegion {
  double wxmin = 0.0;
  double wxmax = 0.0;
  double wymin = 0.0;
  double wymax = 0.0;
  std::int32_t border = 0;

  bool WholeFile() const { return wxmin == 0.0 && wxmax == 0.0 && wymin == 0.0 && wymax == 0.0; }
};

// Nodes of the file's grid: columns firstCol .. firstCol + ncol - 1, rows likewise.
struct GridWindow {
  std::uint32_t firstCol = 0;
  std::uint32_t ncol = 0;
  std::uint32_t firstRow = 0;
  std::uint32_t nrow = 0;

  std::uint32_t LastCol() const { return firstCol + ncol - 1; }
  std::uint32_t LastRow() const { return firstRow + nrow - 1; }
};

// The window of nodes a region selects: the first node at or below each lower bound and
// the first at or above each upper bound, widened by the border. No value when the window
// reaches outside the file, a bound gives no 32-bit node index (NaN, far off) or a lower
// bound lies beyond its upper one. Throws the platform's floating-point errors (a zero
// spacing).
std::optional<GridWindow> SelectWindow(const GridGeometry& file, const GridRegion& region);

// Where the window's nodes lie: the file's geometry with the origin moved to the window's
// first node. Throws the platform's floating-point errors.
GridGeometry WindowGeometry(const GridGeometry& file, const GridWindow& window);

// A source that reads only the window's rows and columns of source, with the window's
// geometry, in coordinateSystem (WKT) when one is given over the file's. The whole file's
// window in its own coordinate system gives source itself.
std::unique_ptr<IGridSource> MakeWindowSource(std::unique_ptr<IGridSource> source,
                                              const GridWindow& window,
                                              const std::string& coordinateSystem = {});

// Told when a region reaches outside its file, with where it does after a colon (detail).
std::string WindowOutsideMessage(const std::string& fileName, const std::string& detail = {});
// Where a region reaches outside, in words: "the region lies outside the grid's x
// 254340…280020 (x 0…1 asked)", for each axis it leaves, the border counted.
std::string WindowOutsideDetail(const GridGeometry& file, const GridRegion& region);
// The note of a region that does not fall on nodes, as the nodes it was widened to: "Region
// 10.05/11.02/40.01/41 taken to the nodes 10/11.1/40/41 (12 x 11 nodes)"; empty when it
// falls on them (or the grid is rotated, whose window is no box of bounds).
std::string WindowSnappedNote(const GridGeometry& file, const GridRegion& region,
                              const GridWindow& window);

// Opens fileName (OpenGridSource) and selects the region: null after the messages of the
// detection, or "Required grid is greater then <name>" when the region reaches outside
// the file. The nodes are in options.coordinateSystem when one is given. formatCode and
// opened as for OpenGridSource.
std::unique_ptr<IGridSource> OpenGridRegion(const std::string& fileName, const GridRegion& region,
                                            IMessages& messages,
                                            const GridOpenOptions& options = {},
                                            std::uint8_t* formatCode = nullptr,
                                            FileOutcome* opened = nullptr);

}  // namespace palvick
