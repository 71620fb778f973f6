// A grid source that hides its codes: a run then computes every node from its height,
// which is what a run computing once per code must match.
#pragma once

#include <memory>
#include <span>
#include <utility>

#include "formats/GridSource.h"

namespace palvick::testing {

class HeightsOnlySource final : public IGridSource {
 public:
  explicit HeightsOnlySource(std::unique_ptr<IGridSource> source) : source_(std::move(source)) {}
  const GridGeometry& Geometry() const override { return source_->Geometry(); }
  std::uint32_t BlockRows() const override { return source_->BlockRows(); }
  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    return source_->ReadRows(firstRow, rows, columns, band, statistics);
  }

 private:
  std::unique_ptr<IGridSource> source_;
};

}  // namespace palvick::testing
