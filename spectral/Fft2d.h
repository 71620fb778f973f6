// The 2-D discrete Fourier transform of a real grid, in double precision, on FFTW.
//
// A transform is planned once for its size (FFTW_ESTIMATE: no measuring at run time, so
// a plan costs microseconds) and run as often as needed on arrays it does not own. The
// spectrum holds the non-negative x wavenumbers only (nx / 2 + 1 of them per row), as
// the transform of real data is Hermitian. Inverse(Forward(a)) gives a back exactly
// scaled (the 1 / (nx * ny) is applied), unlike FFTW's raw inverse.
//
// Planning is not thread-safe in FFTW; this class serialises it. Transforms use every
// core of the machine (FFTW's threads).
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace palvick::spectral {

// Wavenumber, radians per metre, of index k of n samples spaced d apart: positive up to
// the Nyquist index n / 2, negative above it.
double Wavenumber(std::size_t k, std::size_t n, double d);

class RealFft2d {
 public:
  // nx columns (the fast index), ny rows; both at least 1.
  RealFft2d(std::size_t nx, std::size_t ny);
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

 private:
  struct Plans;
  std::size_t nx_;
  std::size_t ny_;
  std::unique_ptr<Plans> plans_;
};

// The same transform in place, on an array this class owns: the grid is written in rows of
// RowStride() doubles (the last 2 or 1 of a row are spare), and Forward leaves the
// spectrum there, ny rows of nx / 2 + 1 complex values. It halves the memory of a
// transform whose input is not needed afterwards; the array is FFTW-aligned.
class InPlaceRealFft2d {
 public:
  // nx columns (the fast index), ny rows; both at least 1.
  InPlaceRealFft2d(std::size_t nx, std::size_t ny);
  ~InPlaceRealFft2d();
  InPlaceRealFft2d(const InPlaceRealFft2d&) = delete;
  InPlaceRealFft2d& operator=(const InPlaceRealFft2d&) = delete;

  std::size_t Nx() const { return nx_; }
  std::size_t Ny() const { return ny_; }
  std::size_t RowStride() const { return 2 * (nx_ / 2 + 1); }
  std::size_t SpectrumSize() const { return ny_ * (nx_ / 2 + 1); }

  // Node (i, j) of the grid is Grid()[j * RowStride() + i].
  std::span<double> Grid();
  std::span<std::complex<double>> Spectrum();

  void Forward();
  // Back to the grid, scaled by 1 / (nx * ny).
  void Inverse();

  // The same for a spectrum wanted, or given, only in its first `columns` columns (the
  // smallest x wavenumbers): the transforms along y, most of the work, are left out for
  // the others. After ForwardLowPass the other columns hold no spectrum; InverseLowPass
  // takes them as zero, and they must be zero.
  void ForwardLowPass(std::size_t columns);
  void InverseLowPass(std::size_t columns);

 private:
  struct Plans;
  struct ColumnPlans;
  ColumnPlans& ColumnsPlanned(std::size_t columns);
  void Scale();
  std::size_t nx_;
  std::size_t ny_;
  double* data_ = nullptr;
  std::unique_ptr<Plans> plans_;
  std::unique_ptr<ColumnPlans> columnPlans_;
};

// The smallest size at least n whose prime factors are 2, 3, 5 and 7 only: FFTW's fast
// sizes.
std::size_t GoodFftSize(std::size_t n);

}  // namespace palvick::spectral
