#include "airyroot/window/GridOpen.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "gridimport/TGridImport.h"

namespace palvick {

namespace {

// The values of a whole grid held in memory, handed out as a source.
class LoadedGridSource : public IGridSource {
 public:
  LoadedGridSource(std::unique_ptr<RecordedMessages> messages, std::unique_ptr<TGridImport> grid)
      : messages_(std::move(messages)), grid_(std::move(grid)) {
    geometry_.ncol = grid_->ncol;
    geometry_.nrow = grid_->nrow;
    geometry_.xmin = grid_->xmin;
    geometry_.ymin = grid_->ymin;
    geometry_.dx = grid_->dx;
    geometry_.dy = grid_->dy;
    geometry_.formatName = grid_->format == 1 ? "Surfer 6 binary" : "Geosoft, 2-byte";
  }

  const GridGeometry& Geometry() const override { return geometry_; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* /*statistics*/) override {
    const std::uint32_t count = columns.count == 0 ? geometry_.ncol - columns.first : columns.count;
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < count; ++i) {
        band[std::size_t{j} * count + i] = grid_->z[columns.first + i][firstRow + j];
      }
    }
    return BandRead::kComplete;
  }

 private:
  std::unique_ptr<RecordedMessages> messages_;
  std::unique_ptr<TGridImport> grid_;
  GridGeometry geometry_;
};

}  // namespace

std::unique_ptr<IGridSource> OpenGridForLook(const std::string& fileName, std::string* failure) {
  auto messages = std::make_unique<RecordedMessages>();
  auto grid = std::make_unique<TGridImport>(*messages);
  if (!grid->ReadGrid(fileName, 0.0, 0.0, 0.0, 0.0, 0) || grid->loaded == 0) {
    if (failure != nullptr) {
      failure->clear();
      for (const std::string& text : messages->texts) {
        *failure += (failure->empty() ? "" : "\n") + text;
      }
    }
    return nullptr;
  }
  return std::make_unique<LoadedGridSource>(std::move(messages), std::move(grid));
}

bool IsGridFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  if (std::memcmp(head, "DSBB", 4) == 0) {
    return true;
  }
  return OpenGridForLook(fileName) != nullptr;
}

}  // namespace palvick
