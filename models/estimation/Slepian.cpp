#include "models/estimation/Slepian.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace palvick::estimation {

namespace {

// The matrix: diagonal ((n - 1) / 2 - i)^2 cos(2 pi W), off-diagonal i (n - i) / 2.
struct Tridiagonal {
  std::vector<double> diagonal;
  std::vector<double> off;  // off[i] joins i and i + 1
};

// How many eigenvalues are below x (Sturm sequence of the LDL^T pivots).
std::size_t CountBelow(const Tridiagonal& m, double x) {
  std::size_t count = 0;
  double pivot = 1.0;
  for (std::size_t i = 0; i < m.diagonal.size(); ++i) {
    const double coupling = i == 0 ? 0.0 : m.off[i - 1] * m.off[i - 1];
    pivot = m.diagonal[i] - x - (i == 0 ? 0.0 : coupling / pivot);
    if (pivot == 0.0) {
      pivot = 1e-300;  // a pivot exactly at zero counts as below, as a tiny negative would
    }
    if (pivot < 0.0) {
      ++count;
    }
  }
  return count;
}

// Solves (m - shift) x = b by Gaussian elimination with partial pivoting for tridiagonal
// systems (the shift lies next to an eigenvalue, so the system is near singular on
// purpose: inverse iteration).
std::vector<double> SolveShifted(const Tridiagonal& m, double shift, const std::vector<double>& b) {
  const std::size_t n = m.diagonal.size();
  std::vector<double> e(n, 0.0), rhs = b;
  std::vector<double> diag(n), sub(n, 0.0), sup(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    diag[i] = m.diagonal[i] - shift;
    if (i + 1 < n) {
      sup[i] = m.off[i];
      sub[i + 1] = m.off[i];
    }
  }
  // Elimination: row i holds (diag[i], sup[i], e[i]) at columns i, i+1, i+2.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (std::abs(sub[i + 1]) > std::abs(diag[i])) {
      // Swap rows i and i + 1.
      std::swap(diag[i], sub[i + 1]);
      std::swap(sup[i], diag[i + 1]);
      std::swap(e[i], sup[i + 1]);
      std::swap(rhs[i], rhs[i + 1]);
    }
    if (diag[i] == 0.0) {
      diag[i] = 1e-300;
    }
    const double factor = sub[i + 1] / diag[i];
    diag[i + 1] -= factor * sup[i];
    sup[i + 1] -= factor * e[i];
    rhs[i + 1] -= factor * rhs[i];
  }
  if (diag[n - 1] == 0.0) {
    diag[n - 1] = 1e-300;
  }
  std::vector<double> x(n);
  for (std::size_t k = n; k-- > 0;) {
    double value = rhs[k];
    if (k + 1 < n) value -= sup[k] * x[k + 1];
    if (k + 2 < n) value -= e[k] * x[k + 2];
    x[k] = value / diag[k];
  }
  return x;
}

void Normalise(std::vector<double>& v) {
  double energy = 0.0;
  for (const double x : v) energy += x * x;
  const double scale = 1.0 / std::sqrt(energy);
  for (double& x : v) x *= scale;
}

}  // namespace

std::vector<std::vector<double>> SlepianSequences(std::size_t n, double timeBandwidth,
                                                  std::size_t count) {
  if (n < 2) {
    throw std::invalid_argument("a taper needs at least 2 samples");
  }
  if (!(timeBandwidth > 0.0) || !(timeBandwidth < static_cast<double>(n) / 2.0)) {
    throw std::invalid_argument("the time-bandwidth product must lie between 0 and half the samples");
  }
  if (count < 1 || count > n) {
    throw std::invalid_argument("the number of tapers must lie between 1 and the samples");
  }
  const double w = timeBandwidth / static_cast<double>(n);
  const double cosine = std::cos(2.0 * std::numbers::pi * w);
  Tridiagonal m;
  m.diagonal.resize(n);
  m.off.resize(n - 1);
  double bound = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double centre = (static_cast<double>(n) - 1.0) / 2.0 - static_cast<double>(i);
    m.diagonal[i] = centre * centre * cosine;
    if (i + 1 < n) {
      m.off[i] = static_cast<double>(i + 1) * static_cast<double>(n - i - 1) / 2.0;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double left = i == 0 ? 0.0 : std::abs(m.off[i - 1]);
    const double right = i + 1 < n ? std::abs(m.off[i]) : 0.0;
    bound = std::max(bound, std::abs(m.diagonal[i]) + left + right);
  }

  std::vector<std::vector<double>> tapers;
  tapers.reserve(count);
  for (std::size_t order = 0; order < count; ++order) {
    // The order-th largest eigenvalue: n - order eigenvalues lie below it or at it.
    const std::size_t wanted = n - order;  // count below the upper end of its interval
    double low = -bound, high = bound;
    for (int step = 0; step < 200 && high - low > 1e-13 * bound; ++step) {
      const double mid = 0.5 * (low + high);
      if (CountBelow(m, mid) >= wanted) {
        high = mid;
      } else {
        low = mid;
      }
    }
    const double eigenvalue = 0.5 * (low + high);
    // Inverse iteration from a start with no symmetry of its own.
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      v[i] = 1.0 + 0.01 * std::sin(static_cast<double>(i) * 0.7 + 0.3);
    }
    const double shift = eigenvalue + 1e-10 * bound;
    for (int iteration = 0; iteration < 3; ++iteration) {
      v = SolveShifted(m, shift, v);
      Normalise(v);
    }
    // The usual signs: even sequences sum positive, odd ones start rising.
    double sum = 0.0, moment = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += v[i];
      moment += v[i] * ((static_cast<double>(n) - 1.0) / 2.0 - static_cast<double>(i));
    }
    if ((order % 2 == 0 && sum < 0.0) || (order % 2 == 1 && moment > 0.0)) {
      for (double& x : v) x = -x;
    }
    tapers.push_back(std::move(v));
  }
  return tapers;
}

}  // namespace palvick::estimation
