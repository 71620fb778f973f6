// A grid source held in memory, for the streamed runs: it reads a GridSpec in any band,
// keeps a log of the bands asked for, and can be told to fail as a file does (an error
// of the reading at a node, or data that end at a node) or to hand out 16-bit codes.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "formats/GridSource.h"
#include "platform/Exceptions.h"

namespace palvick::testing {

class FakeGridSource : public IGridSource {
 public:
  FakeGridSource(const GridSpec& grid, IMessages& messages) : grid_(grid), messages_(messages) {
    geometry_.ncol = grid.ncol;
    geometry_.nrow = grid.nrow;
    geometry_.xmin = grid.xmin;
    geometry_.ymin = grid.ymin;
    geometry_.dx = grid.dx;
    geometry_.dy = grid.dy;
  }

  // Node (row by row) at which the reading throws EOverflow, as a value beyond the single
  // precision range does.
  std::optional<std::size_t> throwAt;
  // Node from which the data are missing: "Error by reading grid" once, the rest blank.
  std::optional<std::size_t> shortFrom;
  std::uint32_t blockRows = 1;
  // Codes: node values are the codes' heights, codeHeights[code]; a code whose height is
  // NaN throws EOverflow when read.
  std::vector<std::uint16_t> codes;
  std::vector<float> codeHeights;

  struct Read {
    std::uint32_t firstRow, rows, firstCol, cols;
  };
  std::vector<Read> reads;

  GridGeometry& MutableGeometry() { return geometry_; }
  const GridGeometry& Geometry() const override { return geometry_; }
  std::uint32_t BlockRows() const override { return blockRows; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics*) override {
    bool complete = true;
    std::size_t k = 0;
    const std::exception_ptr error = Walk(firstRow, rows, columns, [&](std::size_t node) {
      if (shortFrom && node >= *shortFrom) {
        complete = false;
        band[k++] = kBlankValue;
        return;
      }
      band[k] = HeightOf(node);
      ++k;
    });
    if (error) {
      std::fill(band.begin() + static_cast<std::ptrdiff_t>(k), band.end(), kBlankValue);
      std::rethrow_exception(error);
    }
    return Complete(complete);
  }

  bool HasCodes() const override { return !codes.empty(); }

  BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                     std::span<std::uint16_t> band) override {
    bool complete = true;
    std::size_t k = 0;
    (void)Walk(firstRow, rows, columns, [&](std::size_t node) {
      complete = complete && !(shortFrom && node >= *shortFrom);
      band[k++] = complete ? codes[node] : kBlankCode;
    });
    return Complete(complete);
  }

  float CodeHeight(std::uint16_t code) const override {
    if (std::isnan(codeHeights[code])) {
      throw EOverflow();
    }
    return codeHeights[code];
  }

  // A code standing for a blank node.
  static constexpr std::uint16_t kBlankCode = 0x8001;

 private:
  float HeightOf(std::size_t node) const {
    if (throwAt && node == *throwAt) {
      throw EOverflow();
    }
    return codes.empty() ? grid_.values[node] : CodeHeight(codes[node]);
  }

  template <typename Visit>
  std::exception_ptr Walk(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                          Visit visit) {
    const std::uint32_t count = columns.count == 0 ? geometry_.ncol : columns.count;
    reads.push_back(Read{firstRow, rows, columns.first, count});
    try {
      for (std::uint32_t j = firstRow; j < firstRow + rows; ++j) {
        for (std::uint32_t i = columns.first; i < columns.first + count; ++i) {
          visit(std::size_t{j} * geometry_.ncol + i);
        }
      }
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  BandRead Complete(bool complete) {
    if (complete) {
      return BandRead::kComplete;
    }
    if (!told_) {
      told_ = true;
      messages_.ShowMessage("Error by reading grid");
    }
    return BandRead::kShort;
  }

  GridSpec grid_;
  IMessages& messages_;
  GridGeometry geometry_;
  bool told_ = false;
};

}  // namespace palvick::testing
