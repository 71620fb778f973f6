#include "formats/geosoft/GeosoftElements.h"

#include <cassert>
#include <limits>

#include "formats/GridValues.h"
#include "formats/LittleEndian.h"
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

// UnitScale: ZMULT is 1, and dividing by it is skipped (x / 1 is x for every double, so
// the heights and the errors are the same); most float grids are stored so.
template <typename Stored, bool (*IsBlank)(Stored), bool UnitScale>
void DecodeRun(const GeosoftRun& run, const GeosoftScale& scale, float* out,
               std::ptrdiff_t stride, BandStatistics& statistics) {
  const std::span<const std::uint8_t> bytes = run.bytes;
  const std::size_t count = run.count;
  assert(count == 0 || bytes.size() >= (count - 1) * run.step + sizeof(Stored));
  // Kept in locals while the run is decoded, and written back only when it ends well:
  // keeping them for the error's sake would hold them in memory at every node.
  BandStatistics s = statistics;
  std::size_t k = 0;
  try {
    for (; k < count; ++k) {
      const Stored element = LoadLE<Stored>(bytes, k * run.step);
      float& node = out[static_cast<std::ptrdiff_t>(k) * stride];
      if (IsBlank(element)) {
        ++s.nblank;
        node = kBlankValue;
        continue;
      }
      const double stored = static_cast<double>(element);
      const double value =
          CheckedAdd(scale.zbase, UnitScale ? stored : CheckedDivide(stored, scale.zmult));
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
    throw;
  }
  statistics = s;
}

template <typename Stored, bool (*IsBlank)(Stored)>
void Decode(const GeosoftRun& run, const GeosoftScale& scale, float* out, std::ptrdiff_t stride,
            BandStatistics& statistics) {
  if (scale.zmult == 1.0) {
    DecodeRun<Stored, IsBlank, true>(run, scale, out, stride, statistics);
  } else {
    DecodeRun<Stored, IsBlank, false>(run, scale, out, stride, statistics);
  }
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
