// The Surfer 6 result grid of single-precision values, as they are, with no scaling;
// blanks (NaN, and anything not finite) become the format's own blank.
//
// Surfer 6 ("DSBB"): the 56-byte header (formats/surfer6/Surfer6Header.h), then the values row
// by row from the smallest y, blank 1.70141e38. Its header holds the extremes of the
// values, so the writer asks for them (NeedsExtremes): the run makes a first pass that
// only computes, and the file is then written once, in order, which a stream can take.
// Its node counts are 16-bit and it has no rotation: larger or rotated grids are refused
// before anything is written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/GridWriter.h"

namespace palvick {

class Surfer6Writer final : public IGridWriter {
 public:
  explicit Surfer6Writer(IMessages& messages) : messages_(messages) {}

  bool NeedsExtremes() const override { return true; }
  std::uint64_t OutputBytes(const GridGeometry& geometry) const override;
  [[nodiscard]] bool Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                           OutputFile& file) override;
  [[nodiscard]] bool WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                               std::span<const float> band) override;
  [[nodiscard]] bool Finish() override { return true; }

 private:
  IMessages& messages_;
  OutputFile* file_ = nullptr;
  std::uint32_t ncol_ = 0;
  std::vector<std::uint32_t> stored_;  // one band as stored
};

}  // namespace palvick
