// A smooth random topography for the regional benchmarks: periodic, its amplitude spectrum
// flat up to the wavenumber 1 / (50 km) and falling as k^-2 beyond (hills and basins of tens
// of kilometres, as real relief at these scales), scaled to an RMS of 1000 m. Synthesised
// in the spectrum in place: 8 bytes and a little per node.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>

#include "spectral/Fft2d.h"
#include "spectral/PlanarGrid.h"

namespace palvick::bench {

inline spectral::PlanarGrid SmoothTopography(std::size_t n, double spacing, unsigned seed) {
  spectral::InPlaceGrid synthesis(n, n);
  const std::size_t half = n / 2 + 1;
  const std::span<std::complex<double>> spectrum = synthesis.Spectrum();
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  for (std::size_t j = 0; j < n; ++j) {
    const double ky = spectral::Wavenumber(j, n, spacing);
    for (std::size_t i = 0; i < half; ++i) {
      const double kx = spectral::Wavenumber(i, n, spacing);
      const double k = std::hypot(kx, ky);
      const double amplitude = k == 0.0 ? 0.0 : 1.0 / (1.0 + std::pow(k * 50000.0, 2.0));
      spectrum[j * half + i] = amplitude * std::complex<double>(normal(random), normal(random));
    }
  }
  spectral::RealFft2d(n, n).Inverse(synthesis);
  double sum2 = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      sum2 += synthesis.At(i, j) * synthesis.At(i, j);
    }
  }
  const double scale = 1000.0 / std::sqrt(sum2 / static_cast<double>(n * n));
  spectral::PlanarGrid topography(n, n, spacing, spacing);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      topography.At(i, j) = scale * synthesis.At(i, j);
    }
  }
  return topography;
}

}  // namespace palvick::bench
