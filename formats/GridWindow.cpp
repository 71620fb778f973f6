#include "formats/GridWindow.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/FloatChecks.h"

namespace palvick {

namespace {

// A floored or ceiled bound as a node index, when it has a 32-bit value at all (NaN and
// far-off bounds have none, and converting them would be undefined).
std::optional<std::int64_t> NodeIndex(double rounded) {
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(rounded);
}

class WindowSource final : public IGridSource {
 public:
  WindowSource(std::unique_ptr<IGridSource> source, const GridWindow& window)
      : source_(std::move(source)),
        window_(window),
        geometry_(WindowGeometry(source_->Geometry(), window)) {}

  const GridGeometry& Geometry() const override { return geometry_; }
  std::uint32_t BlockRows() const override { return source_->BlockRows(); }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    const std::uint32_t count =
        CheckBand(window_.ncol, window_.nrow, firstRow, rows, columns, band.size());
    const ColumnSpan inFile{window_.firstCol + columns.first, count};
    return source_->ReadRows(window_.firstRow + firstRow, rows, inFile, band, statistics);
  }

  bool HasCodes() const override { return source_->HasCodes(); }
  BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                     std::span<std::uint16_t> band) override {
    const std::uint32_t count =
        CheckBand(window_.ncol, window_.nrow, firstRow, rows, columns, band.size());
    const ColumnSpan inFile{window_.firstCol + columns.first, count};
    return source_->ReadCodes(window_.firstRow + firstRow, rows, inFile, band);
  }
  float CodeHeight(std::uint16_t code) const override { return source_->CodeHeight(code); }

  std::uint64_t Device() const override { return source_->Device(); }
  std::uint64_t Inode() const override { return source_->Inode(); }
  int Descriptor() const override { return source_->Descriptor(); }

 private:
  std::unique_ptr<IGridSource> source_;
  GridWindow window_;
  GridGeometry geometry_;
};

}  // namespace

std::optional<GridWindow> SelectWindow(const GridGeometry& file, const GridRegion& region) {
  const std::int64_t nc = file.ncol;
  const std::int64_t nr = file.nrow;
  if (region.WholeFile()) {
    return GridWindow{0, file.ncol, 0, file.nrow};
  }
  const auto firstCol =
      NodeIndex(std::floor(CheckedDivide(CheckedSubtract(region.wxmin, file.xmin), file.dx)));
  const auto lastCol =
      NodeIndex(std::ceil(CheckedDivide(CheckedSubtract(region.wxmax, file.xmin), file.dx)));
  const auto firstRow =
      NodeIndex(std::floor(CheckedDivide(CheckedSubtract(region.wymin, file.ymin), file.dy)));
  const auto lastRow =
      NodeIndex(std::ceil(CheckedDivide(CheckedSubtract(region.wymax, file.ymin), file.dy)));
  if (!firstCol || !lastCol || !firstRow || !lastRow) {
    return std::nullopt;
  }
  const std::int64_t c0 = *firstCol - region.border;
  const std::int64_t c1 = *lastCol + region.border;
  const std::int64_t r0 = *firstRow - region.border;
  const std::int64_t r1 = *lastRow + region.border;
  if (c0 < 0 || r0 < 0 || c1 > nc - 1 || r1 > nr - 1 || c1 < c0 || r1 < r0) {
    return std::nullopt;
  }
  return GridWindow{static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(c1 - c0 + 1),
                    static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(r1 - r0 + 1)};
}

GridGeometry WindowGeometry(const GridGeometry& file, const GridWindow& window) {
  GridGeometry g = file;
  g.ncol = window.ncol;
  g.nrow = window.nrow;
  if (file.rotation == 0.0) {
    g.xmin = CheckedAdd(CheckedMultiply(static_cast<double>(window.firstCol), file.dx), file.xmin);
    g.ymin = CheckedAdd(CheckedMultiply(static_cast<double>(window.firstRow), file.dy), file.ymin);
  } else {
    const NodePosition origin = NodeAt(file, window.firstCol, window.firstRow);
    g.xmin = origin.x;
    g.ymin = origin.y;
  }
  return g;
}

std::unique_ptr<IGridSource> MakeWindowSource(std::unique_ptr<IGridSource> source,
                                              const GridWindow& window) {
  const GridGeometry& g = source->Geometry();
  if (window.firstCol == 0 && window.firstRow == 0 && window.ncol == g.ncol &&
      window.nrow == g.nrow) {
    return source;
  }
  return std::make_unique<WindowSource>(std::move(source), window);
}

std::string WindowOutsideMessage(const std::string& fileName) {
  return "Required grid is greater then " + fileName;
}

std::unique_ptr<IGridSource> OpenGridRegion(const std::string& fileName, const GridRegion& region,
                                            IMessages& messages, const GridOpenOptions& options,
                                            std::uint8_t* formatCode, FileOutcome* opened) {
  std::unique_ptr<IGridSource> source =
      OpenGridSource(fileName, messages, options, formatCode, opened);
  if (source == nullptr) {
    return nullptr;
  }
  const std::optional<GridWindow> window = SelectWindow(source->Geometry(), region);
  if (!window) {
    // The file is closed before the user is told.
    source.reset();
    messages.ShowMessage(WindowOutsideMessage(fileName));
    return nullptr;
  }
  return MakeWindowSource(std::move(source), *window);
}

}  // namespace palvick
