// The element types of Geosoft grids, as data: which (ES, SF) pairs are read, and how a
// run of stored elements becomes heights.
//
// A node's height is stored / ZMULT + ZBASE, computed in double with the platform's
// checked operations and narrowed to single precision with a check, so a header whose
// scale overflows or divides by zero raises the same errors for every element type.
// Each type has its own blank (the writer's "dummy"): integers only when equal to it,
// floats at or below it. The 2-byte elements keep the rule the reader has always had:
// signed, whatever SF says, blank at or below -32767.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/GridSource.h"

namespace palvick {

// ES of a compressed grid is the element size plus this flag.
inline constexpr std::int32_t kGeosoftCompressedFlag = 1024;

// SF of the storage forms.
inline constexpr std::int32_t kGeosoftUnsigned = 0;
inline constexpr std::int32_t kGeosoftSigned = 1;
inline constexpr std::int32_t kGeosoftFloat = 2;
inline constexpr std::int32_t kGeosoftColour = 3;

// value = stored / zmult + zbase.
struct GeosoftScale {
  double zbase = 0.0;
  double zmult = 1.0;
};

struct GeosoftElementType;

// A run of count stored elements (little-endian), each `step` bytes after the one before
// in bytes (the element size when they follow one another), decoded into out[0],
// out[stride], ... out[(count - 1) * stride], adding blanks and extremes to statistics.
struct GeosoftRun {
  std::span<const std::uint8_t> bytes;
  std::size_t count = 0;
  std::size_t step = 0;
};
using GeosoftDecode = void (*)(const GeosoftRun& run, const GeosoftScale& scale, float* out,
                               std::ptrdiff_t stride, BandStatistics& statistics);

struct GeosoftElementType {
  std::int32_t size;      // bytes per element (ES without the compression flag)
  std::int32_t form;      // SF; kAnyGeosoftForm for the 2-byte elements
  const char* name;       // "4-byte float", for the format's name
  GeosoftDecode decode;
};

inline constexpr std::int32_t kAnyGeosoftForm = -1;

// The type stored as (size, form), size without the compression flag; null for colour
// grids and every pair no writer is known to use (8-byte integers, 1-byte floats, ...).
const GeosoftElementType* FindGeosoftElementType(std::int32_t size, std::int32_t form);

// Heights of a run of stored elements, as described at GeosoftDecode (a step of 0 means
// the element size). Blank elements give
// kBlankValue, count in statistics.nblank and stay out of the extremes, which come from
// the double before narrowing. Throws the platform's floating-point errors (a ZMULT of 0,
// a height beyond single precision): the nodes before the failing one keep their heights,
// it and the rest of the run are blank, and statistics are left as they were.
inline void DecodeGeosoftElements(const GeosoftElementType& type,
                                  std::span<const std::uint8_t> bytes, std::size_t count,
                                  const GeosoftScale& scale, float* out, std::ptrdiff_t stride,
                                  BandStatistics& statistics, std::size_t step = 0) {
  type.decode({bytes, count, step == 0 ? static_cast<std::size_t>(type.size) : step}, scale, out,
              stride, statistics);
}

}  // namespace palvick
