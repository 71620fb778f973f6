#include "gridimport/GeosoftElements.h"

#include <cassert>
#include <limits>

#include "gridimport/GridValues.h"
#include "gridimport/LittleEndian.h"
#include "platform/FloatChecks.h"

namespace palvick {

namespace {

// The blank of each stored type. Floats are blank at or below the dummy, as the writer's
// own readers test them (the stored float dummy is -1.0000000331813535e32, a little below
// -1e32); a NaN is no height either.
constexpr double kFloatDummy = -1.0e32;

bool BlankU8(std::uint8_t e) { return e == 255; }
bool BlankI8(std::int8_t e) { return e == -127; }
bool BlankI16(std::int16_t e) { return e <= -32767; }
bool BlankU32(std::uint32_t e) { return e == std::numeric_limits<std::uint32_t>::max(); }
bool BlankI32(std::int32_t e) { return e == -2147483647; }
bool BlankF32(float e) { return !(static_cast<double>(e) > kFloatDummy); }
bool BlankF64(double e) { return !(e > kFloatDummy); }

template <typename Stored, bool (*IsBlank)(Stored)>
void Decode(std::span<const std::uint8_t> bytes, std::size_t count, const GeosoftScale& scale,
            float* out, std::ptrdiff_t stride, BandStatistics& statistics) {
  assert(bytes.size() >= count * sizeof(Stored));
  // Kept in locals while the run is decoded; written back however it ends.
  BandStatistics s = statistics;
  std::size_t k = 0;
  try {
    for (; k < count; ++k) {
      const Stored element = LoadLE<Stored>(bytes, k * sizeof(Stored));
      float& node = out[static_cast<std::ptrdiff_t>(k) * stride];
      if (IsBlank(element)) {
        ++s.nblank;
        node = kBlankValue;
        continue;
      }
      const double value =
          CheckedAdd(scale.zbase, CheckedDivide(static_cast<double>(element), scale.zmult));
      if (value < s.zmin) {
        s.zmin = value;
      }
      if (value > s.zmax) {
        s.zmax = value;
      }
      node = CheckedNarrowToFloat(value);
    }
  } catch (...) {
    for (; k < count; ++k) {
      out[static_cast<std::ptrdiff_t>(k) * stride] = kBlankValue;
    }
    statistics = s;
    throw;
  }
  statistics = s;
}

// Every element type read. ES 2 is first and takes any SF: files have always been read
// so, whatever their storage form.
constexpr GeosoftElementType kTypes[] = {
    {2, kAnyGeosoftForm, "2-byte integer", &Decode<std::int16_t, BlankI16>},
    {1, kGeosoftUnsigned, "1-byte unsigned integer", &Decode<std::uint8_t, BlankU8>},
    {1, kGeosoftSigned, "1-byte integer", &Decode<std::int8_t, BlankI8>},
    {4, kGeosoftUnsigned, "4-byte unsigned integer", &Decode<std::uint32_t, BlankU32>},
    {4, kGeosoftSigned, "4-byte integer", &Decode<std::int32_t, BlankI32>},
    {4, kGeosoftFloat, "4-byte float", &Decode<float, BlankF32>},
    {8, kGeosoftFloat, "8-byte float", &Decode<double, BlankF64>},
};

}  // namespace

const GeosoftElementType* FindGeosoftElementType(std::int32_t size, std::int32_t form) {
  for (const GeosoftElementType& type : kTypes) {
    if (type.size == size && (type.form == kAnyGeosoftForm || type.form == form)) {
      return &type;
    }
  }
  return nullptr;
}

}  // namespace palvick
