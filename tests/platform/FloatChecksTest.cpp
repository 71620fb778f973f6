/*
 * Pins down which results of the checked arithmetic throw and which pass. Finite operands that
 * overflow or divide by zero raise an exception, while a NaN operand comes out as a quiet NaN.
 */
#include "platform/FloatChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace palvick {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FloatChecks, DivisionByZero) {
  EXPECT_THROW(CheckedDivide(1.0, 0.0), EZeroDivide);
  EXPECT_THROW(CheckedDivide(-1.0, -0.0), EZeroDivide);
  EXPECT_THROW(CheckedDivide(0.0, 0.0), EInvalidOp);
  EXPECT_TRUE(std::isnan(CheckedDivide(kNaN, 0.0)));
  EXPECT_EQ(CheckedDivide(6.0, 3.0), 2.0);
}

// The quotient 1e310 exceeds the double maximum of about 1.8e308. An operand that is already
// infinite is no overflow, so kInf * 2 passes.
TEST(FloatChecks, OverflowFromFiniteOperands) {
  EXPECT_THROW(CheckedMultiply(1e300, 1e10), EOverflow);
  EXPECT_THROW(CheckedDivide(1e300, 1e-10), EOverflow);
  EXPECT_THROW(CheckedSubtract(-1.7e308, 1.7e308), EOverflow);
  EXPECT_EQ(CheckedMultiply(kInf, 2.0), kInf);
}

TEST(FloatChecks, InvalidOperations) {
  EXPECT_THROW(CheckedSubtract(kInf, kInf), EInvalidOp);
  EXPECT_THROW(CheckedMultiply(0.0, kInf), EInvalidOp);
  EXPECT_TRUE(std::isnan(CheckedAdd(kNaN, 1.0)));
}

// 1e39 is finite as a double but above the float maximum of about 3.4e38.
TEST(FloatChecks, NarrowingBeyondFloatRange) {
  EXPECT_THROW(CheckedNarrowToFloat(1e39), EOverflow);
  EXPECT_THROW(CheckedNarrowToFloat(-1e39), EOverflow);
  EXPECT_EQ(CheckedNarrowToFloat(1.5), 1.5f);
  EXPECT_TRUE(std::isinf(CheckedNarrowToFloat(kInf)));
  EXPECT_TRUE(std::isnan(CheckedNarrowToFloat(kNaN)));
}

}  // namespace
}  // namespace palvick
