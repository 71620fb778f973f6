// The 2-D discrete Fourier transform of a real grid, in double precision, on FFTW.
//
// A transform is planned at its first use (FFTW_ESTIMATE: no measuring at run time, so
// a plan costs microseconds) and run as often as needed on arrays it does not own. The
// spectrum holds the non-negative x wavenumbers only (nx / 2 + 1 of them per row), as
// the transform of real data is Hermitian. Inverse(Forward(a)) gives a back exactly
// scaled (the 1 / (nx * ny) is applied), unlike FFTW's raw inverse.
//
// Large grids go through the in-place transform instead: an InPlaceGrid holds the grid
// with its rows padded to 2 * (nx / 2 + 1) doubles and then its half spectrum in the same
// memory, 8 bytes and a little per node where the out-of-place pair takes 24.
//
// Planning is not thread-safe in FFTW; this class serialises it. The in-place transforms
// run on every CPU the process may use, as batches of one-dimensional transforms on threads
// of our own (spectral/fftw/FftwPlanner.h says why); the out-of-place ones on one thread.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace palvick::spectral {

// Wavenumber, radians per metre, of index k of n samples spaced d apart: positive up to
// the Nyquist index n / 2, negative above it.
double Wavenumber(std::size_t k, std::size_t n, double d);

// A real grid of nx columns and ny rows stored for the in-place transform: each row of
// RowStride() doubles, its nx values first; after the forward transform the same memory
// holds the half spectrum, ny rows of nx / 2 + 1 complex values. Aligned for FFTW's vector
// code (large grids on huge pages); not initialised.
class InPlaceGrid {
 public:
  InPlaceGrid(std::size_t nx, std::size_t ny);
  ~InPlaceGrid();
  InPlaceGrid(InPlaceGrid&& other) noexcept;
  InPlaceGrid& operator=(InPlaceGrid&& other) noexcept;
  InPlaceGrid(const InPlaceGrid&) = delete;
  InPlaceGrid& operator=(const InPlaceGrid&) = delete;

  std::size_t Nx() const { return nx_; }
  std::size_t Ny() const { return ny_; }
  std::size_t RowStride() const { return 2 * (nx_ / 2 + 1); }

  double* Row(std::size_t j) { return data_ + j * RowStride(); }
  const double* Row(std::size_t j) const { return data_ + j * RowStride(); }
  double& At(std::size_t i, std::size_t j) { return data_[j * RowStride() + i]; }
  double At(std::size_t i, std::size_t j) const { return data_[j * RowStride() + i]; }
  // The half spectrum after a forward transform: ny rows of nx / 2 + 1.
  std::span<std::complex<double>> Spectrum();

 private:
  std::size_t nx_ = 0;
  std::size_t ny_ = 0;
  double* data_ = nullptr;
};

class RealFft2d {
 public:
  // nx columns (the fast index), ny rows; both at least 1. threads: the threads each
  // in-place transform runs on, 0 for every CPU the process may use; 1 for callers that run
  // many small transforms on threads of their own (more would only contend with them).
  // One transform may serve several grids of its size, on several threads at once.
  RealFft2d(std::size_t nx, std::size_t ny, std::size_t threads = 0);
  ~RealFft2d();
  RealFft2d(const RealFft2d&) = delete;
  RealFft2d& operator=(const RealFft2d&) = delete;

  std::size_t Nx() const { return nx_; }
  std::size_t Ny() const { return ny_; }
  // Complex values of the spectrum: ny rows of nx / 2 + 1.
  std::size_t SpectrumSize() const { return ny_ * (nx_ / 2 + 1); }

  // grid (nx * ny values) into spectrum (SpectrumSize values); grid is not changed.
  void Forward(std::span<const double> grid, std::span<std::complex<double>> spectrum) const;
  // spectrum back into grid, scaled by 1 / (nx * ny); spectrum is overwritten (FFTW's
  // multi-dimensional complex-to-real transforms destroy their input).
  void Inverse(std::span<std::complex<double>> spectrum, std::span<double> grid) const;

  // The same transforms in place, on a grid of this transform's size. The in-place plans
  // are made at the first call, on the grid itself, without touching its values.
  void Forward(InPlaceGrid& grid) const;
  // Back to the grid's values, scaled by 1 / (nx * ny).
  void Inverse(InPlaceGrid& grid) const;
  // The same without the scaling, for callers that fold 1 / (nx * ny) into their filter
  // and save a pass over the grid.
  void InverseUnscaled(InPlaceGrid& grid) const;
  // The same in place for a spectrum wanted, or given, only in its first `columns`
  // columns (the smallest x wavenumbers): the transforms along y are left out for the
  // others. After ForwardLowPass the other columns hold no spectrum;
  // InverseLowPassUnscaled takes them as zero, and they must be zero. Unscaled as
  // InverseUnscaled.
  void ForwardLowPass(InPlaceGrid& grid, std::size_t columns) const;
  void InverseLowPassUnscaled(InPlaceGrid& grid, std::size_t columns) const;

 private:
  void PlanLowPass(InPlaceGrid& grid, std::size_t columns) const;

  struct Plans;
  std::size_t nx_;
  std::size_t ny_;
  std::size_t threads_;
  std::unique_ptr<Plans> plans_;
};

// The longest side of a transform this module plans (FFTW counts in int; far beyond any
// memory in any case).
inline constexpr std::size_t kLargestFftSide = std::size_t{1} << 30;

// The smallest size at least n whose prime factors are 2, 3, 5 and 7 only: FFTW's fast
// sizes. Throws std::length_error for n beyond kLargestFftSide: the search is bounded.
std::size_t GoodFftSize(std::size_t n);

}  // namespace palvick::spectral
