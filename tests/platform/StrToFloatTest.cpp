/*
 * Pins down the number grammar of StrToFloat and TryStrToFloat and how each reports failure. The
 * separator comes from the settings passed in, so the same text can be valid under one and refused
 * under the other. StrToFloat throws EConvertError for a refused text and EOverflow for a number
 * too large for a double; TryStrToFloat returns an empty optional for both.
 */
#include "platform/StrToFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Exceptions.h"

namespace palvick {
namespace {

const TFormatSettings kFullStop{'.'};
const TFormatSettings kComma{','};

struct Accepted {
  const char* text;
  char separator;
  double value;
};

// Spaces around the number are skipped, digits may be absent on one side of the separator, and a
// value too small for a double, such as 1e-400, becomes 0 without an error.
TEST(StrToFloat, AcceptsTheGrammar) {
  const Accepted cases[] = {
      {"2.67", '.', 2.67},         {"-30000", '.', -30000.0},  {"+0.34", '.', 0.34},
      {"  17.25  ", '.', 17.25},   {"2,67", ',', 2.67},        {"1e3", '.', 1000.0},
      {"1E+3", '.', 1000.0},       {"2.5e-2", '.', 0.025},     {".5", '.', 0.5},
      {"5.", '.', 5.0},            {"-,5", ',', -0.5},         {"007", '.', 7.0},
      {"1e-400", '.', 0.0},        {"1.7976931348623157e308", '.', 1.7976931348623157e308},
      {"0.000000000000000000000000000001e30", '.', 1.0},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    const TFormatSettings settings{c.separator};
    EXPECT_EQ(StrToFloat(c.text, settings), c.value);
    // ASSERT stops the test here, since dereferencing an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(TryStrToFloat(c.text, settings).has_value());
    EXPECT_EQ(*TryStrToFloat(c.text, settings), c.value);
  }
}

// The sign bit is tested because -0.0 == 0.0 would hide its loss; an underflow must keep it too.
TEST(StrToFloat, NegativeZeroKeepsItsSign) {
  EXPECT_TRUE(std::signbit(StrToFloat("-0", kFullStop)));
  EXPECT_TRUE(std::signbit(StrToFloat("-1e-500", kFullStop)));
}

// Unlike spaces, a tab is refused on either side. The message quotes the text as given, so "   "
// appears with its spaces.
TEST(StrToFloat, RefusesTextsOutsideTheGrammar) {
  const struct {
    const char* text;
    char separator;
  } cases[] = {
      {"", '.'},      {"   ", '.'},   {"-", '.'},      {".", '.'},     {"2,67", '.'},
      {"2.67", ','},  {"1.2.3", '.'}, {"1e", '.'},     {"1e+", '.'},   {"e5", '.'},
      {"1 000", '.'}, {"INF", '.'},   {"nan", '.'},    {"0x10", '.'},  {"--1", '.'},
      {"1\t", '.'},   {"\t1", '.'},   {"abc", '.'},    {"1e5000", '.'}, {"12a", '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TFormatSettings settings{c.separator};
    EXPECT_FALSE(TryStrToFloat(c.text, settings).has_value());
    try {
      StrToFloat(c.text, settings);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), std::string("'") + c.text + "' is not a valid floating point value");
    }
  }
}

// There are two limits: above about 1.8e308 the error is EOverflow, but somewhere between
// 1.18e4932 and 1.2e4932 it turns into EConvertError. The twenty-digit exponents exceed a 64-bit
// integer and must not wrap round.
TEST(StrToFloat, BeyondTheDoubleRangeIsAnOverflow) {
  for (const char* text : {"1e400", "-1e400", "1.18e4932", "1.8e308"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToFloat(text, kFullStop), EOverflow);
    EXPECT_FALSE(TryStrToFloat(text, kFullStop).has_value());
  }
  EXPECT_THROW(StrToFloat("1.2e4932", kFullStop), EConvertError);
  EXPECT_THROW(StrToFloat("1e99999999999999999999", kFullStop), EConvertError);
  EXPECT_EQ(StrToFloat("1e-99999999999999999999", kFullStop), 0.0);
}

// Long fractions against long exponents: the digits after the separator and the exponent
// must be weighed in full, however many there are of each.
TEST(StrToFloat, LongFractionsWithLongExponents) {
  // With 977 zeros the digit 1 stands at 1e-978, so e1300 gives 1e322 and e1000 gives 1e22.
  const std::string zeros(977, '0');
  EXPECT_THROW(StrToFloat("." + zeros + "1e10000", kFullStop), EConvertError);  // ~1e9022
  EXPECT_THROW(StrToFloat("0." + std::string(999, '0') + "1e10000", kFullStop), EConvertError);
  EXPECT_THROW(StrToFloat("." + zeros + "1e1300", kFullStop), EOverflow);        // ~1e322
  EXPECT_EQ(StrToFloat("." + zeros + "1e1000", kFullStop), 1e22);
  EXPECT_EQ(StrToFloat("0." + std::string(1500, '0') + "25e1502", kFullStop), 25.0);
  EXPECT_EQ(StrToFloat("25" + std::string(1200, '0') + "e-1201", kFullStop), 2.5);
}

TEST(StrToFloat, OverflowCarriesThePlatformMessage) {
  try {
    StrToFloat("1e400", kComma);
    FAIL();
  } catch (const EOverflow& error) {
    EXPECT_EQ(error.Message(), "Floating point overflow");
  }
}

}  // namespace
}  // namespace palvick
