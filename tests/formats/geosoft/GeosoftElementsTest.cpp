// Geosoft element types: which (ES, SF) pairs are read, the blank of each type at its
// edges, the scale, strided output, and what a floating-point error leaves behind.
#include "formats/geosoft/GeosoftElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "formats/GridValues.h"
#include "platform/Exceptions.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/GeosoftFiles.h"

namespace palvick {
namespace {

using testing::Bits;
using testing::StoredElements;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TypeCase {
  std::int32_t es;
  std::int32_t sf;
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::optional<double>> stored;  // as read from the file; none: blank
};

// value = stored / 4 + 10 for every case.
const GeosoftScale kScale{10.0, 4.0};

std::vector<TypeCase> TypeCases() {
  using std::nullopt;
  const float f32Dummy = -1.0e32f;  // stored as -1.0000000331813535e32
  return {
      {1, 0, "1-byte unsigned integer", StoredElements<std::uint8_t>({255, 254, 0, 7}),
       {nullopt, 254, 0, 7}},
      {1, 1, "1-byte integer", StoredElements<std::int8_t>({-127, -128, 127, 0}),
       {nullopt, -128, 127, 0}},
      // 2-byte elements are signed whatever SF says; 65535 is -1, not the unsigned dummy.
      {2, 0, "2-byte integer", StoredElements<std::uint16_t>({65535, 32769, 32768, 32767}),
       {-1, nullopt, nullopt, 32767}},
      {2, 1, "2-byte integer", StoredElements<std::int16_t>({-32766, -32767, 0, 5}),
       {-32766, nullopt, 0, 5}},
      {2, 7, "2-byte integer", StoredElements<std::int16_t>({-32768, 3}), {nullopt, 3}},
      {4, 0, "4-byte unsigned integer",
       StoredElements<std::uint32_t>({4294967295u, 4294967294u, 0}),
       {nullopt, 4294967294.0, 0}},
      {4, 1, "4-byte integer",
       StoredElements<std::int32_t>({-2147483647, std::numeric_limits<std::int32_t>::min(), 9}),
       {nullopt, -2147483648.0, 9}},
      {4, 2, "4-byte float",
       StoredElements<float>({f32Dummy, std::nextafter(-1.0e32f, 0.0f), -1.0e33f,
                              std::numeric_limits<float>::quiet_NaN(), 2.5f}),
       {nullopt, std::nextafter(-1.0e32f, 0.0f), nullopt, nullopt, 2.5}},
      {8, 2, "8-byte float",
       StoredElements<double>({-1.0e32, std::nextafter(-1.0e32, 0.0), kNaN, 1e-300, 7.25}),
       {nullopt, std::nextafter(-1.0e32, 0.0), nullopt, 1e-300, 7.25}},
  };
}

TEST(GeosoftElementsTest, EveryTypeDecodesItsValuesAndItsBlank) {
  for (const TypeCase& c : TypeCases()) {
    SCOPED_TRACE(std::to_string(c.es) + "/" + std::to_string(c.sf));
    const GeosoftElementType* type = FindGeosoftElementType(c.es, c.sf);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, c.es);
    EXPECT_STREQ(type->name, c.name);

    std::vector<float> out(c.stored.size(), -1.0f);
    BandStatistics statistics;
    statistics.nblank = 100;  // added to, never reset
    DecodeGeosoftElements(*type, c.bytes, out.size(), kScale, out.data(), 1, statistics);

    std::int64_t blanks = 100;
    double zmin = 1e39;
    double zmax = -1e39;
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (!c.stored[k]) {
        ++blanks;
        EXPECT_EQ(Bits(out[k]), Bits(kBlankValue)) << k;
        continue;
      }
      const double value = *c.stored[k] / 4.0 + 10.0;
      zmin = std::min(zmin, value);
      zmax = std::max(zmax, value);
      EXPECT_EQ(Bits(out[k]), Bits(static_cast<float>(value))) << k;
    }
    EXPECT_EQ(statistics.nblank, blanks);
    // The extremes are the doubles before narrowing.
    EXPECT_EQ(statistics.zmin, zmin);
    EXPECT_EQ(statistics.zmax, zmax);
  }
}

TEST(GeosoftElementsTest, ColourGridsAndPairsNoWriterUsesAreNotRead) {
  const std::pair<std::int32_t, std::int32_t> refused[] = {
      {4, 3},  // colour
      {1, 2}, {1, 3}, {8, 0}, {8, 1}, {8, 3}, {4, 4}, {4, -1}, {3, 1}, {0, 0}, {16, 2},
      {1026, 1},  // the compression flag is taken off before the lookup
  };
  for (const auto& [es, sf] : refused) {
    EXPECT_EQ(FindGeosoftElementType(es, sf), nullptr) << es << "/" << sf;
  }
}

// Elements a row apart in a tile, written a row apart in a band: only every other stored
// element is read, and only every third node written.
TEST(GeosoftElementsTest, StepsBetweenElementsAndBetweenNodes) {
  const GeosoftElementType* type = FindGeosoftElementType(4, 1);
  ASSERT_NE(type, nullptr);
  const auto bytes = StoredElements<std::int32_t>({4, 99, -2147483647, 99, 8});
  std::vector<float> out(7, 42.0f);
  BandStatistics statistics;
  DecodeGeosoftElements(*type, std::span(bytes).first(5 * 4 - 4), 3, GeosoftScale{0.0, 2.0},
                        out.data(), 3, statistics, 8);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(Bits(out[3]), Bits(kBlankValue));
  EXPECT_EQ(out[6], 4.0f);
  for (const std::size_t untouched : {1u, 2u, 4u, 5u}) {
    EXPECT_EQ(out[untouched], 42.0f);
  }
}

// A floating-point error keeps the nodes before it and blanks the failing one and the
// rest; the kind of error depends on the first node that fails. The statistics of the
// failed run are not kept.
TEST(GeosoftElementsTest, AFloatingPointErrorBlanksTheRestOfTheRun) {
  struct Case {
    const char* what;
    std::int32_t es;
    std::int32_t sf;
    std::vector<std::uint8_t> bytes;
    GeosoftScale scale;
    std::string message;
    std::size_t kept;  // nodes before the failing one
  };
  const Case cases[] = {
      {"ZMULT 0", 2, 1, StoredElements<std::int16_t>({-32767, 5, 6}), {0.0, 0.0},
       "Floating point division by zero", 1},
      {"ZMULT 0, element 0", 1, 0, StoredElements<std::uint8_t>({255, 0, 6}), {0.0, 0.0},
       "Invalid floating point operation", 1},
      {"beyond single precision", 8, 2, StoredElements<double>({1.0, 1e300, 2.0}), {0.0, 1.0},
       "Floating point overflow", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GeosoftElementType* type = FindGeosoftElementType(c.es, c.sf);
    ASSERT_NE(type, nullptr);
    const std::size_t count = c.bytes.size() / static_cast<std::size_t>(c.es);
    std::vector<float> out(count, 42.0f);
    BandStatistics statistics;
    statistics.nblank = 7;
    try {
      DecodeGeosoftElements(*type, c.bytes, count, c.scale, out.data(), 1, statistics);
      ADD_FAILURE() << "no error";
    } catch (const EMathError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (k < c.kept) {
        EXPECT_NE(out[k], 42.0f) << k;  // decoded, a height or a blank
      } else {
        EXPECT_EQ(Bits(out[k]), Bits(kBlankValue)) << k;
      }
    }
    EXPECT_EQ(statistics.nblank, 7);
    EXPECT_EQ(statistics.zmin, 1e39);
  }
}

}  // namespace
}  // namespace palvick
