// Checked double arithmetic: division by zero, overflow and invalid operations are
// errors here, not infinities or NaN values. Each check sits at the operation; there is
// no trap state and no signal handler. A NaN operand propagates quietly, as a quiet NaN
// does in hardware; an infinite operand gives an infinite result without an error.
#pragma once

#include <cmath>
#include <limits>

#include "platform/Exceptions.h"

namespace palvick {

namespace detail {
// Raises the platform error for a result computed from operands a and b.
inline double CheckResult(double result, double a, double b) {
  if (std::isfinite(result)) [[likely]] {
    return result;
  }
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) {
    throw EOverflow();
  }
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) {
    throw EInvalidOp();
  }
  return result;
}
}  // namespace detail

inline double CheckedAdd(double a, double b) { return detail::CheckResult(a + b, a, b); }
inline double CheckedSubtract(double a, double b) { return detail::CheckResult(a - b, a, b); }
inline double CheckedMultiply(double a, double b) { return detail::CheckResult(a * b, a, b); }

inline double CheckedDivide(double a, double b) {
  if (b == 0.0 && std::isfinite(a)) [[unlikely]] {
    if (a == 0.0) {
      throw EInvalidOp();
    }
    throw EZeroDivide();
  }
  return detail::CheckResult(a / b, a, b);
}

// Narrowing a finite double beyond the single-precision range is an overflow.
inline float CheckedNarrowToFloat(double value) {
  const float narrowed = static_cast<float>(value);
  if (std::isinf(narrowed) && std::isfinite(value)) [[unlikely]] {
    throw EOverflow();
  }
  return narrowed;
}

}  // namespace palvick
