// The result grids of single-precision values that we write ourselves: Surfer 6 binary
// and the Geosoft grid of 4-byte floats. Both take the results as they are, with no
// scaling; blanks (NaN, and anything not finite) become the format's own blank.
//
// Surfer 6 ("DSBB"): the 56-byte header (formats/surfer6/Surfer6Header.h), then the values row
// by row from the smallest y, blank 1.70141e38. Its header holds the extremes of the
// values, so the writer asks for them (NeedsExtremes): the run makes a first pass that
// only computes, and the file is then written once, in order, which a stream can take.
// Its node counts are 16-bit and it has no rotation: larger or rotated grids are refused
// before anything is written.
//
// Geosoft float: the 512-byte header filled as the 2-byte grid fills it
// (formats/geosoft/GeosoftDosHeader.h: ES 4, SF 2, KX 1, ZBASE 0, ZMULT 1, ROT the grid's
// rotation, LABEL the quantity), then one vector per row from the smallest y, dummy
// -1e32. It is written in one pass; the count of values and their extremes (NVPTS, IZMIN,
// IZMAX, floats in this variant) are only known after the last row and are written into
// the header then. A stream cannot be rewritten: streamed, those three stay 0.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "formats/GridWriter.h"
#include "formats/geosoft/GeosoftDosHeader.h"

namespace palvick {

// The count of the finite values written and their extremes, each as the unsigned key
// that orders as the float does (FloatGridWriters.cpp).
struct BandSummary {
  std::uint64_t count = 0;
  std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highest = 0;
};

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
