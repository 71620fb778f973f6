/*
 * Checks the Airy model in two steps: texts become settings under a locale's decimal separator,
 * then a height and those settings give a root and its depth. The reference heights cover land,
 * sea level and sea. Failures are expected as exceptions, and the step that raises them matters: a
 * malformed text fails while reading, a zero contrast only once a height is computed.
 */
#include "models/local/AiryModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/Exceptions.h"

namespace palvick {
namespace {

const TFormatSettings kFullStop{'.'};
const TFormatSettings kComma{','};

AirySettings StartSettings() { return ReadAirySettings("-30000", "2.67", "0.34", kFullStop); }

// Land loads the column with rho: 1000 * 2.67 / 0.34 = 7852.94. Below sea level rhoMinusWater
// takes its place: -4000 * 1.643 / 0.34 = -19329.41, a negative root that raises the depth above
// -30000.
TEST(AiryModel, ReferenceHeightsWithTheStartSettings) {
  const struct {
    double h;
    double airyRoot;
    double airyDepth;
  } cases[] = {
      {1000.0, 7852.941176, -37852.941176},
      {0.0, 0.0, -30000.0},
      {-4000.0, -19329.411765, -10670.588235},
  };
  const AirySettings settings = StartSettings();
  EXPECT_DOUBLE_EQ(settings.rhoMinusWater, 2.67 - 1.027);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    const AiryResult result = ComputeAiry(c.h, settings);
    EXPECT_NEAR(result.airyRoot, c.airyRoot, 1e-6);
    EXPECT_NEAR(result.airyDepth, c.airyDepth, 1e-6);
    // Exact equality: the depth must come from the unrounded root by this one subtraction.
    EXPECT_EQ(result.airyDepth, settings.depthComp - result.airyRoot);
  }
}

TEST(AiryModel, ContrastIsTakenAsItsAbsoluteValue) {
  const AirySettings negative = ReadAirySettings("-30000", "2.67", "-0.34", kFullStop);
  EXPECT_EQ(negative.delrho, 0.34);
  EXPECT_EQ(ComputeAiry(1000.0, negative).airyRoot, ComputeAiry(1000.0, StartSettings()).airyRoot);
}

TEST(AiryModel, CommaLocaleReadsCommaTexts) {
  const AirySettings settings = ReadAirySettings("-30000", "2,67", "0,34", kComma);
  EXPECT_EQ(settings.rho, 2.67);
  EXPECT_EQ(settings.delrho, 0.34);
}

// Texts are read in the order depth, rho, delrho, so "abc" is reported before "xyz". 1e400 exceeds
// a double but not an 80-bit extended, while 1e5000 exceeds both, hence their different messages.
TEST(AiryModel, FirstFailingTextIsReported) {
  const struct {
    const char* depth;
    const char* rho;
    const char* delrho;
    const TFormatSettings& locale;
    std::string message;
  } cases[] = {
      {"abc", "xyz", "0.34", kFullStop, "'abc' is not a valid floating point value"},
      {"-30000", "2,67", "0.34", kFullStop, "'2,67' is not a valid floating point value"},
      {"-30000", "2.67", "0.34", kComma, "'2.67' is not a valid floating point value"},
      {"-30000", "2.67", "", kFullStop, "'' is not a valid floating point value"},
      {"-30000", "1e400", "zz", kFullStop, "Floating point overflow"},
      {"1e5000", "2.67", "0.34", kFullStop, "'1e5000' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      ReadAirySettings(c.depth, c.rho, c.delrho, c.locale);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

// A nonzero height divides a finite load by zero; a height of either zero gives 0 / 0, which is
// the invalid operation instead.
TEST(AiryModel, ZeroContrastFailsAtTheFirstComputation) {
  const AirySettings settings = ReadAirySettings("-30000", "2.67", "0", kFullStop);
  EXPECT_THROW(ComputeAiry(1000.0, settings), EZeroDivide);
  EXPECT_THROW(ComputeAiry(-4000.0, settings), EZeroDivide);
  EXPECT_THROW(ComputeAiry(0.0, settings), EInvalidOp);
  EXPECT_THROW(ComputeAiry(-0.0, settings), EInvalidOp);
}

TEST(AiryModel, ResultBeyondTheDoubleRangeOverflows) {
  const AirySettings settings = ReadAirySettings("0", "2.67", "1e-300", kFullStop);
  EXPECT_THROW(ComputeAiry(1e300, settings), EOverflow);
  // Here the root, 1e308, still fits; the subtraction overflows, as -1.7e308 - 1e308 = -2.7e308.
  const AirySettings deep = ReadAirySettings("-1.7e308", "1", "1", kFullStop);
  EXPECT_THROW(ComputeAiry(1e308, deep), EOverflow);
}

TEST(AiryModel, HeightThatIsNotANumberUsesTheSeaDensityQuietly) {
  const AirySettings settings = StartSettings();
  const AiryResult result = ComputeAiry(std::numeric_limits<double>::quiet_NaN(), settings);
  EXPECT_TRUE(std::isnan(result.airyRoot));
  EXPECT_TRUE(std::isnan(result.airyDepth));
}

}  // namespace
}  // namespace palvick
