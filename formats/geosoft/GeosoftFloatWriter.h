// The Geosoft result grid of 4-byte floats, the results as they are, with no scaling;
// blanks (NaN, and anything not finite) become the format's own dummy.
//
// The 512-byte header filled as the 2-byte grid fills it
// (formats/geosoft/GeosoftDosHeader.h: ES 4, SF 2, KX 1, ZBASE 0, ZMULT 1, ROT the grid's
// rotation, LABEL the quantity), then one vector per row from the smallest y, dummy
// -1e32. It is written in one pass; the count of values and their extremes (NVPTS, IZMIN,
// IZMAX, floats in this variant) are only known after the last row and are written into
// the header then. A stream cannot be rewritten: streamed, those three stay 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/FloatBands.h"
#include "formats/GridWriter.h"
#include "formats/geosoft/GeosoftDosHeader.h"

namespace palvick {

class GeosoftFloatWriter final : public IGridWriter {
 public:
  GeosoftFloatWriter(const ResultDescription& description, IMessages& messages)
      : description_(description), messages_(messages) {}

  std::uint64_t OutputBytes(const GridGeometry& geometry) const override;
  [[nodiscard]] bool Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                           OutputFile& file) override;
  [[nodiscard]] bool WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                               std::span<const float> band) override;
  [[nodiscard]] bool Finish() override;

  // The header as written last.
  const GeosoftDosHeader& Header() const { return header_; }

 private:
  ResultDescription description_;
  IMessages& messages_;
  OutputFile* file_ = nullptr;
  std::uint32_t ncol_ = 0;
  GeosoftDosHeader header_;
  BandSummary summary_;                // of every value written
  std::vector<std::uint32_t> stored_;  // one band as stored
};

}  // namespace palvick
