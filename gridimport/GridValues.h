// Grid values in memory: the column matrix and the blank value.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace palvick {

// A blank node holds this single-precision value, whatever the input format
// (bit pattern 0x7EFFFFEE, about 1.70141e38).
inline constexpr float kBlankValue = std::bit_cast<float>(std::uint32_t{0x7EFFFFEE});

// A value at or above this double threshold is blank, as the Surfer 6 binary format
// counts blanks: kBlankValue itself is, the next smaller float is not.
inline constexpr double kBlankThreshold = 1.70141e38;

inline bool IsBlankValue(float value) { return static_cast<double>(value) >= kBlankThreshold; }

// Values indexed [column][row]: one array per column, column 0 at the smallest x and
// row 0 at the smallest y. No allocation is larger than one column.
using ColumnMatrix = std::vector<std::unique_ptr<float[]>>;

}  // namespace palvick
