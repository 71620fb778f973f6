// The values of a band of single-precision results as a float grid stores them, blanks
// made the format's own, with the count and extremes of the finite ones.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace palvick {

// The count of the finite values written and their extremes, each as the unsigned key
// that orders as the float does (OrderedKey).
struct BandSummary {
  std::uint64_t count = 0;
  std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highest = 0;
};

// A float's bits made into an unsigned integer that orders as the float does: the sign
// bit set for a positive value, every bit inverted for a negative one.
inline std::uint32_t OrderedKey(std::uint32_t bits) {
  return bits ^ ((0u - (bits >> 31)) | 0x80000000u);
}
inline float FromOrderedKey(std::uint32_t key) {
  return std::bit_cast<float>((key & 0x80000000u) != 0 ? key ^ 0x80000000u : ~key);
}

// The values of a band as stored (little-endian), every value that is not finite as
// blank; with Summarise, their summary too. Written with masks on the bits rather than
// branches, so that the compiler vectorises the loop: it runs over every node written.
template <bool Summarise>
void StoreBand(std::span<const float> band, float blank, std::vector<std::uint32_t>& stored,
               BandSummary& summary) {
  stored.resize(band.size());
  const std::uint32_t blankBits = std::bit_cast<std::uint32_t>(blank);
  // Counted in 32 bits a piece, which the vector lanes hold.
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  for (std::size_t first = 0; first < band.size(); first += kPiece) {
    const std::size_t last = std::min(band.size(), first + kPiece);
    std::uint32_t count = 0;
    std::uint32_t lowest = summary.lowest;
    std::uint32_t highest = summary.highest;
    for (std::size_t k = first; k < last; ++k) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(band[k]);
      const std::uint32_t finite = (bits & 0x7f800000u) != 0x7f800000u ? 1u : 0u;
      const std::uint32_t keep = 0u - finite;  // every bit set for a finite value
      stored[k] = (bits & keep) | (blankBits & ~keep);
      if constexpr (Summarise) {
        const std::uint32_t key = OrderedKey(bits);
        const std::uint32_t forLowest = key | ~keep;
        const std::uint32_t forHighest = key & keep;
        count += finite;
        lowest = forLowest < lowest ? forLowest : lowest;
        highest = forHighest > highest ? forHighest : highest;
      }
    }
    summary.count += count;
    summary.lowest = lowest;
    summary.highest = highest;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint32_t& value : stored) {
      value = (value >> 24) | ((value >> 8) & 0xff00u) | ((value << 8) & 0xff0000u) | (value << 24);
    }
  }
}

}  // namespace palvick
