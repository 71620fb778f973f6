// The 56-byte header of a Surfer 6 binary grid, described once for its reader and writer.
//
// Offsets and types are in the table of Surfer6Header.cpp; all fields are little-endian.
// The values follow the header as 4-byte floats, row by row from ylo, each row from xlo;
// a value at or above 1.70141e38 is blank.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace palvick {

inline constexpr std::size_t kSurfer6HeaderSize = 56;
inline constexpr std::size_t kSurfer6ValueSize = 4;
inline constexpr std::array<std::uint8_t, 4> kSurfer6Tag = {'D', 'S', 'B', 'B'};

struct Surfer6Header {
  std::array<std::uint8_t, 4> tag{};  // "DSBB"
  std::int16_t nx = 0;                // nodes along x (columns)
  std::int16_t ny = 0;                // nodes along y (rows)
  double xlo = 0.0;                   // x of the first and last column
  double xhi = 0.0;
  double ylo = 0.0;                   // y of the first and last row
  double yhi = 0.0;
  double zlo = 0.0;                   // extremes of the values, not blanks
  double zhi = 0.0;

  bool operator==(const Surfer6Header&) const = default;
};

// Decodes the fields that lie wholly within bytes (bytes may be shorter than the header);
// fields beyond keep their values.
void DecodeSurfer6Header(std::span<const std::uint8_t> bytes, Surfer6Header& header);

// Encodes every field of the header into its 56 bytes.
void EncodeSurfer6Header(const Surfer6Header& header,
                         std::span<std::uint8_t, kSurfer6HeaderSize> bytes);

}  // namespace palvick
