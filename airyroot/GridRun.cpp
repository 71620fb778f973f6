// The grid run: the grid opened as a source (a window of it for a region), then streamed
// to a node table or a result grid.
#include "airyroot/GridRun.h"

#include <memory>

#include "airyroot/GridStreaming.h"
#include "gridimport/TGridImport.h"

namespace palvick {

namespace {

// Until the sources are in: the whole-grid holder served as a source.
class HeldGridSource final : public IGridSource {
 public:
  explicit HeldGridSource(std::unique_ptr<TGridImport> grid) : grid_(std::move(grid)) {
    geometry_.ncol = grid_->ncol;
    geometry_.nrow = grid_->nrow;
    geometry_.xmin = grid_->xmin;
    geometry_.ymin = grid_->ymin;
    geometry_.dx = grid_->dx;
    geometry_.dy = grid_->dy;
  }
  const GridGeometry& Geometry() const override { return geometry_; }
  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics*) override {
    const std::uint32_t count = columns.count == 0 ? geometry_.ncol : columns.count;
    std::size_t k = 0;
    for (std::uint32_t j = firstRow; j < firstRow + rows; ++j) {
      for (std::uint32_t i = columns.first; i < columns.first + count; ++i) {
        band[k++] = grid_->z[i][j];
      }
    }
    return BandRead::kComplete;
  }

 private:
  std::unique_ptr<TGridImport> grid_;
  GridGeometry geometry_;
};

}  // namespace

bool RunGridSource(IGridSource& source, const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings, const GridRunTuning& tuning) {
  return request.outputType == 0 ? RunNodeTable(source, request, messages, settings, tuning)
                                 : RunResultGrid(source, request, messages, settings, tuning);
}

bool RunGrid(const RunRequest& request, CalcMembers& members, IMessages& messages,
             const TFormatSettings& settings) {
  (void)members;
  auto grid = std::make_unique<TGridImport>(messages);
  if (!grid->ReadGrid(request.gridName, request.wxmin, request.wxmax, request.wymin,
                      request.wymax, request.border)) {
    messages.ShowMessage("Error by opening file " + request.gridName);
    return false;
  }
  if (grid->loaded == 0) {
    messages.ShowMessage("Grid is too big to fit in memory.");
    return false;
  }
  HeldGridSource source(std::move(grid));
  return RunGridSource(source, request, messages, settings);
}

}  // namespace palvick
