/*
 * Cuts a rectangular region out of an open grid and presents it as a smaller grid. OpenGridRegion
 * drives the rest: it opens the file, turns the region's bounds into node indices, and wraps the
 * source so that later reads are shifted into the file. A region that does not fit is refused with
 * a message giving the grid's range, while one that falls between nodes is widened to them and a
 * note says so. The wrapper owns the file's source and copies no heights; its geometry is worked
 * out once, when it is made.
 */
#include "formats/GridWindow.h"

#include <cmath>
#include <limits>
#include <utility>

#include "formats/GridDescription.h"
#include "platform/FloatChecks.h"

namespace palvick {

namespace {

// A floored or ceiled bound as a node index, when it has a 32-bit value at all (NaN and
// far-off bounds have none, and converting them would be undefined).
std::optional<std::int64_t> NodeIndex(double rounded) {
  // Written as a negated range test because NaN fails both comparisons and so ends here too.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(rounded);
}

// A window as a grid of its own: callers count rows and columns from the window's first node, and
// the reads add the window's offset before passing on to the file's source. The window must
// already lie inside that source, as SelectWindow ensures; the constructor does not check it.
class WindowSource final : public IGridSource {
 public:
  WindowSource(std::unique_ptr<IGridSource> source, const GridWindow& window,
               const std::string& coordinateSystem)
      : source_(std::move(source)),
        window_(window),
        geometry_(WindowGeometry(source_->Geometry(), window)) {
    // Replaces the name of the system alone; the nodes keep their coordinates and nothing is
    // reprojected.
    if (!coordinateSystem.empty()) {
      geometry_.coordinateSystem = coordinateSystem;
    }
  }

  const GridGeometry& Geometry() const override { return geometry_; }
  std::uint32_t BlockRows() const override { return source_->BlockRows(); }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    // Checked against the window, not the file, since a band past the window's edge could still be
    // valid in the file and would return its neighbours. The count is settled here because 0 would
    // mean up to the file's last column. With a window of 5 columns from 10, a span from 2 with
    // count 0 becomes 3 columns, 12 to 14 of the file.
    const std::uint32_t count =
        CheckBand(window_.ncol, window_.nrow, firstRow, rows, columns, band.size());
    const ColumnSpan inFile{window_.firstCol + columns.first, count};
    return source_->ReadRows(window_.firstRow + firstRow, rows, inFile, band, statistics);
  }

  bool HasCodes() const override { return source_->HasCodes(); }
  BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                     std::span<std::uint16_t> band) override {
    // The same shift as in ReadRows, so a code and a height read for one node of the window belong
    // together.
    const std::uint32_t count =
        CheckBand(window_.ncol, window_.nrow, firstRow, rows, columns, band.size());
    const ColumnSpan inFile{window_.firstCol + columns.first, count};
    return source_->ReadCodes(window_.firstRow + firstRow, rows, inFile, band);
  }
  // A code stands for one height wherever it lies, so the window's offset plays no part.
  float CodeHeight(std::uint16_t code) const override { return source_->CodeHeight(code); }

  std::uint64_t Device() const override { return source_->Device(); }
  std::uint64_t Inode() const override { return source_->Inode(); }
  int Descriptor() const override { return source_->Descriptor(); }

 private:
  // Declared before geometry_, whose initialiser reads the source's geometry: members are
  // initialised in the order of declaration.
  std::unique_ptr<IGridSource> source_;
  GridWindow window_;
  GridGeometry geometry_;
};

// "1 node", "3 nodes".
std::string Nodes(std::int32_t count) {
  return std::to_string(count) + (count == 1 || count == -1 ? " node" : " nodes");
}

// A bound's position in spacings from the first node, a position within a millionth of a
// spacing of a node taken as that node: 41 on a grid from 40 by 0.1 is node 10, not the
// 10.000000000000002 its division gives (which would widen the region by a node).
double NodeOffset(double bound, double origin, double spacing) {
  const double position = CheckedDivide(CheckedSubtract(bound, origin), spacing);
  const double nearest = std::round(position);
  return std::abs(position - nearest) <= 1e-6 ? nearest : position;
}

}  // namespace

// Lower bounds are floored and upper ones ceiled, so the nodes enclose the region. On a grid from
// 40 by 0.1, bounds 41.25 and 42.33 lie at 12.5 and 23.3 and give nodes 12 to 24; a border of 2
// makes that 10 to 26, 17 columns. A region of the whole file returns early and takes no border.
std::optional<GridWindow> SelectWindow(const GridGeometry& file, const GridRegion& region) {
  const std::int64_t nc = file.ncol;
  const std::int64_t nr = file.nrow;
  if (region.WholeFile()) {
    return GridWindow{0, file.ncol, 0, file.nrow};
  }
  const auto firstCol = NodeIndex(std::floor(NodeOffset(region.wxmin, file.xmin, file.dx)));
  const auto lastCol = NodeIndex(std::ceil(NodeOffset(region.wxmax, file.xmin, file.dx)));
  const auto firstRow = NodeIndex(std::floor(NodeOffset(region.wymin, file.ymin, file.dy)));
  const auto lastRow = NodeIndex(std::ceil(NodeOffset(region.wymax, file.ymin, file.dy)));
  if (!firstCol || !lastCol || !firstRow || !lastRow) {
    return std::nullopt;
  }
  // In 64 bits, so that an index near the 32-bit limits can take the border without overflow, and
  // a negative result stays visible to the test below.
  const std::int64_t c0 = *firstCol - region.border;
  const std::int64_t c1 = *lastCol + region.border;
  const std::int64_t r0 = *firstRow - region.border;
  const std::int64_t r1 = *lastRow + region.border;
  // Nothing is clipped: a region whose border alone passes the edge is refused as well. Past this
  // test 0 <= c0 <= c1 < nc holds, and likewise for rows, which makes the unsigned conversions
  // below exact.
  if (c0 < 0 || r0 < 0 || c1 > nc - 1 || r1 > nr - 1 || c1 < c0 || r1 < r0) {
    return std::nullopt;
  }
  return GridWindow{static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(c1 - c0 + 1),
                    static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(r1 - r0 + 1)};
}

// Changes the counts and the origin and keeps spacings, rotation and the rest, so node (0, 0) of
// the window lies where the file has node (firstCol, firstRow).
GridGeometry WindowGeometry(const GridGeometry& file, const GridWindow& window) {
  GridGeometry g = file;
  g.ncol = window.ncol;
  g.nrow = window.nrow;
  if (file.rotation == 0.0) {
    g.xmin = CheckedAdd(CheckedMultiply(static_cast<double>(window.firstCol), file.dx), file.xmin);
    g.ymin = CheckedAdd(CheckedMultiply(static_cast<double>(window.firstRow), file.dy), file.ymin);
  } else {
    // Under rotation a step along a row changes y as well as x, so both offsets are needed for
    // each coordinate. The rotation then applies about this new origin.
    const NodePosition origin = NodeAt(file, window.firstCol, window.firstRow);
    g.xmin = origin.x;
    g.ymin = origin.y;
  }
  return g;
}

std::unique_ptr<IGridSource> MakeWindowSource(std::unique_ptr<IGridSource> source,
                                              const GridWindow& window,
                                              const std::string& coordinateSystem) {
  const GridGeometry& g = source->Geometry();
  // A window of the whole grid needs no wrapper, unless a coordinate system has to be put over the
  // file's.
  if (window.firstCol == 0 && window.firstRow == 0 && window.ncol == g.ncol &&
      window.nrow == g.nrow && coordinateSystem.empty()) {
    return source;
  }
  return std::make_unique<WindowSource>(std::move(source), window, coordinateSystem);
}

std::string WindowOutsideMessage(const std::string& fileName, const std::string& detail) {
  return "Required grid is greater then " + fileName + (detail.empty() ? "" : ": " + detail);
}

// Names the axes on which the region, border included, leaves the grid's extent, and is empty when
// neither does. For a grid of x 0 to 10 by 1, a region from 8 to 12 with a border of 1 is reported
// as 7 to 13 asked.
std::string WindowOutsideDetail(const GridGeometry& file, const GridRegion& region) {
  const GridExtent extent = ExtentOf(file);
  const auto range = [](double low, double high) {
    return DescriptionNumber(low) + "…" + DescriptionNumber(high);
  };
  // The border widens the region by whole spacings on each side.
  const double bx = region.border * file.dx;
  const double by = region.border * file.dy;
  const double x0 = region.wxmin - bx;
  const double x1 = region.wxmax + bx;
  const double y0 = region.wymin - by;
  const double y1 = region.wymax + by;
  std::string where;
  const auto add = [&](char axis, double low, double high, double gridLow, double gridHigh) {
    // A lower bound past its upper one has no nodes whatever the grid.
    if (!(low >= gridLow && high <= gridHigh && low <= high)) {
      where += std::string(where.empty() ? "" : "; ") + axis + " " + range(gridLow, gridHigh) +
               " (" + axis + " " + range(low, high) + " asked)";
    }
  };
  add('x', x0, x1, extent.xmin, extent.xmax);
  add('y', y0, y1, extent.ymin, extent.ymax);
  if (where.empty()) {
    return std::string();
  }
  return "the region lies outside the grid's " + where +
         (region.border != 0 ? ", with a border of " + Nodes(region.border)
                             : std::string());
}

// Tells when the nodes taken differ from the bounds asked: on a grid from 0 by 1, a region from
// 2.3 to 7.6 is read from 2 to 8. Empty when they agree, for the whole file and for a rotated
// grid.
std::string WindowSnappedNote(const GridGeometry& file, const GridRegion& region,
                              const GridWindow& window) {
  if (region.WholeFile() || file.rotation != 0.0) {
    return std::string();
  }
  const double x0 = file.xmin + window.firstCol * file.dx;
  const double x1 = file.xmin + window.LastCol() * file.dx;
  const double y0 = file.ymin + window.firstRow * file.dy;
  const double y1 = file.ymin + window.LastRow() * file.dy;
  const double bx = region.border * file.dx;
  const double by = region.border * file.dy;
  // Bounds within a millionth of a spacing of a node are on it.
  const auto on = [](double node, double bound, double spacing) {
    // The tolerance matches NodeOffset's, scaled to coordinates, so a bound that was taken as its
    // node there causes no note here.
    return std::abs(node - bound) <= 1e-6 * spacing;
  };
  // The window already contains the border, so the bounds are widened by it before they are
  // compared.
  if (on(x0, region.wxmin - bx, file.dx) && on(x1, region.wxmax + bx, file.dx) &&
      on(y0, region.wymin - by, file.dy) && on(y1, region.wymax + by, file.dy)) {
    return std::string();
  }
  const auto bounds = [](double a, double b, double c, double d) {
    return DescriptionNumber(a) + "/" + DescriptionNumber(b) + "/" + DescriptionNumber(c) + "/" +
           DescriptionNumber(d);
  };
  return "Region " + bounds(region.wxmin, region.wxmax, region.wymin, region.wymax) +
         (region.border != 0 ? " with a border of " + Nodes(region.border)
                             : std::string()) +
         " taken to the nodes " + bounds(x0, x1, y0, y1) + " (" + std::to_string(window.ncol) +
         " x " + std::to_string(window.nrow) + " nodes)";
}

std::unique_ptr<IGridSource> OpenGridRegion(const std::string& fileName, const GridRegion& region,
                                            IMessages& messages, const GridOpenOptions& options,
                                            std::uint8_t* formatCode, FileOutcome* opened) {
  std::unique_ptr<IGridSource> source =
      OpenGridSource(fileName, messages, options, formatCode, opened);
  // OpenGridSource has told the reason by now, so nothing is added.
  if (source == nullptr) {
    return nullptr;
  }
  const std::optional<GridWindow> window = SelectWindow(source->Geometry(), region);
  if (!window) {
    // Built while the source is open, because the geometry belongs to it and goes with the reset.
    // A format code already handed to the caller stays set although the region is refused.
    const std::string detail = WindowOutsideDetail(source->Geometry(), region);
    // The file is closed before the user is told.
    source.reset();
    messages.ShowMessage(WindowOutsideMessage(fileName, detail));
    return nullptr;
  }
  // The note needs the source's geometry, so it comes before the source is moved into the window.
  if (const std::string note = WindowSnappedNote(source->Geometry(), region, *window);
      !note.empty()) {
    messages.ShowNote(note);
  }
  return MakeWindowSource(std::move(source), *window, options.coordinateSystem);
}

}  // namespace palvick
