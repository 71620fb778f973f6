// Grid values in memory: the blank value, and the matrices that hold values by column.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace palvick {

// A blank node holds this single-precision value, whatever the input format
// (bit pattern 0x7EFFFFEE, about 1.70141e38).
inline constexpr float kBlankValue = std::bit_cast<float>(std::uint32_t{0x7EFFFFEE});

// A value at or above this double threshold is blank, as the Surfer 6 binary format
// counts blanks: kBlankValue itself is, the next smaller float is not.
inline constexpr double kBlankThreshold = 1.70141e38;

inline bool IsBlankValue(float value) { return static_cast<double>(value) >= kBlankThreshold; }

// Values indexed [column][row], column 0 at the smallest x and row 0 at the smallest y,
// in one allocation of exactly 4 bytes a node: a grid of one row and many columns costs
// what its values do, and nothing a column.
class ValueMatrix {
 public:
  // Columns, as pointers to their first value.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = float*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = float*;
    Iterator() = default;
    Iterator(const ValueMatrix* matrix, std::size_t column) : matrix_(matrix), column_(column) {}
    float* operator*() const { return (*matrix_)[column_]; }
    Iterator& operator++() {
      ++column_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++column_;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const ValueMatrix* matrix_ = nullptr;
    std::size_t column_ = 0;
  };

  // ncol x nrow values, not initialised; false (and nothing held) when the memory runs
  // out or the count has no size.
  bool Allocate(std::uint32_t ncol, std::uint32_t nrow) {
    clear();
    const std::uint64_t count = std::uint64_t{ncol} * nrow;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
      return false;
    }
    values_.reset(new (std::nothrow) float[static_cast<std::size_t>(count)]);
    if (values_ == nullptr) {
      return false;
    }
    ncol_ = ncol;
    nrow_ = nrow;
    return true;
  }

  // Releases the values.
  void clear() {
    values_.reset();
    ncol_ = 0;
    nrow_ = 0;
  }

  std::size_t size() const { return ncol_; }  // columns
  bool empty() const { return ncol_ == 0; }
  std::uint32_t Rows() const { return nrow_; }

  float* operator[](std::size_t column) const { return values_.get() + column * nrow_; }

  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, ncol_}; }

 private:
  std::unique_ptr<float[]> values_;
  std::uint32_t ncol_ = 0;
  std::uint32_t nrow_ = 0;
};

// One array per column: what the result grid of a run still holds until it streams.
using ColumnMatrix = std::vector<std::unique_ptr<float[]>>;

}  // namespace palvick
