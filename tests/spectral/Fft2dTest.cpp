#include "spectral/Fft2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <numbers>
#include <vector>

namespace palvick::spectral {
namespace {

struct Size {
  std::size_t nx;
  std::size_t ny;
};

class Fft2dSizes : public ::testing::TestWithParam<Size> {};

// A single cosine lands in one bin of the half spectrum, with amplitude nx * ny / 2, and
// the way back restores every value.
TEST_P(Fft2dSizes, CosineToOneBinAndBack) {
  const auto [nx, ny] = GetParam();
  const std::size_t kx = nx / 3;
  const std::size_t ky = ny / 4;
  std::vector<double> grid(nx * ny);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      grid[j * nx + i] = 1.5 + std::cos(2.0 * std::numbers::pi *
                                        (static_cast<double>(kx * i) / static_cast<double>(nx) +
                                         static_cast<double>(ky * j) / static_cast<double>(ny)));
    }
  }
  const RealFft2d fft(nx, ny);
  std::vector<std::complex<double>> spectrum(fft.SpectrumSize());
  fft.Forward(grid, spectrum);
  const std::size_t half = nx / 2 + 1;
  const double nodes = static_cast<double>(nx * ny);
  EXPECT_NEAR(spectrum[0].real(), 1.5 * nodes, 1e-9 * nodes);
  if (kx != 0 || ky != 0) {
    // Neither case's bin is its own conjugate: half the amplitude here, half there.
    EXPECT_NEAR(std::abs(spectrum[ky * half + kx]), 0.5 * nodes, 1e-9 * nodes);
  }
  std::vector<double> back(nx * ny);
  fft.Inverse(spectrum, back);
  for (std::size_t k = 0; k < nx * ny; ++k) {
    ASSERT_NEAR(back[k], grid[k], 1e-12) << k;
  }
}

// The in-place transform gives the out-of-place spectrum in its own memory, and its way
// back the grid, on odd and even row lengths (one or two spare doubles a row).
TEST_P(Fft2dSizes, InPlaceEqualsOutOfPlace) {
  const auto [nx, ny] = GetParam();
  std::vector<double> grid(nx * ny);
  InPlaceGrid inPlace(nx, ny);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      grid[j * nx + i] = std::sin(0.7 * static_cast<double>(i) + 0.3 * static_cast<double>(j * j));
      inPlace.At(i, j) = grid[j * nx + i];
    }
  }
  const RealFft2d fft(nx, ny);
  std::vector<std::complex<double>> spectrum(fft.SpectrumSize());
  fft.Forward(grid, spectrum);
  fft.Forward(inPlace);
  const std::span<std::complex<double>> inPlaceSpectrum = inPlace.Spectrum();
  ASSERT_EQ(inPlaceSpectrum.size(), spectrum.size());
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    ASSERT_NEAR(std::abs(inPlaceSpectrum[k] - spectrum[k]), 0.0, 1e-12) << k;
  }
  fft.Inverse(inPlace);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      ASSERT_NEAR(inPlace.At(i, j), grid[j * nx + i], 1e-14) << i << ' ' << j;
    }
  }
  EXPECT_THROW(fft.Forward(*std::make_unique<InPlaceGrid>(nx + 1, ny)), std::invalid_argument);
}

// Low-passed, the first columns of the spectrum are the whole transform's, and a spectrum
// that is zero beyond them comes back as the whole inverse gives it.
TEST_P(Fft2dSizes, LowPassEqualsTheWholeTransformInItsColumns) {
  const auto [nx, ny] = GetParam();
  const std::size_t half = nx / 2 + 1;
  const RealFft2d fft(nx, ny);
  for (const std::size_t columns : {std::size_t{1}, (half + 1) / 2, half}) {
    InPlaceGrid whole(nx, ny);
    InPlaceGrid low(nx, ny);
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < nx; ++i) {
        const double value = std::cos(0.3 * static_cast<double>(i * i + 2 * j)) + 0.1 * static_cast<double>(j);
        whole.At(i, j) = value;
        low.At(i, j) = value;
      }
    }
    fft.Forward(whole);
    fft.ForwardLowPass(low, columns);
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < half; ++i) {
        if (i < columns) {
          ASSERT_NEAR(std::abs(low.Spectrum()[j * half + i] - whole.Spectrum()[j * half + i]), 0.0, 1e-9)
              << columns << ": " << i << ", " << j;
        } else {
          whole.Spectrum()[j * half + i] = 0.0;
          low.Spectrum()[j * half + i] = 0.0;
        }
      }
    }
    fft.InverseUnscaled(whole);
    fft.InverseLowPassUnscaled(low, columns);
    const double scale = static_cast<double>(nx * ny);
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < nx; ++i) {
        ASSERT_NEAR(low.At(i, j) / scale, whole.At(i, j) / scale, 1e-12) << i << ", " << j;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Fft2dSizes,
                         ::testing::Values(Size{8, 8}, Size{9, 7}, Size{30, 16}, Size{1, 12}));

TEST(Wavenumbers, PositiveUpToNyquistThenNegative) {
  const double d = 1000.0;
  EXPECT_DOUBLE_EQ(Wavenumber(0, 8, d), 0.0);
  EXPECT_DOUBLE_EQ(Wavenumber(1, 8, d), 2.0 * std::numbers::pi / 8000.0);
  EXPECT_DOUBLE_EQ(Wavenumber(4, 8, d), 2.0 * std::numbers::pi * 4 / 8000.0);
  EXPECT_DOUBLE_EQ(Wavenumber(5, 8, d), -2.0 * std::numbers::pi * 3 / 8000.0);
}

TEST(GoodFftSizes, SmallestOfFactorsTwoToSeven) {
  const std::size_t cases[][2] = {{1, 1}, {11, 12}, {13, 14}, {97, 98}, {1025, 1029}, {4096, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(GoodFftSize(c[0]), c[1]) << c[0];
  }
}

}  // namespace
}  // namespace palvick::spectral
