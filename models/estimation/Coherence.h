// The observed coherence between the Bouguer anomaly and the rock-equivalent topography
// of one window of a grid, by multitaper spectra.
//
// Each grid has its mean and its best-fitting plane removed, then is multiplied by each
// of the two-dimensional tapers (the products of the first K one-dimensional Slepian
// sequences along x and along y: K * K tapers) and transformed. The auto- and
// cross-spectra are summed over the tapers and over annuli of wavenumber, and the
// coherence of an annulus is
//   gamma^2 = (Re S_tg)^2 / (S_tt S_gg),
// the square of the real coherency (Kirby & Swain 2009: what the two-load model predicts;
// the imaginary part is noise or loads that are not at the surface or at the base).
// The uncertainty of each annulus is the jackknife over the tapers: the coherence with
// each taper left out in turn.
//
// The Bouguer anomaly is also taken back to the relief of the Moho that makes it, value by
// value, W(k) = -B(k) / (2 pi G (rho_m - rho_c) e^(-|k| z_m)) (the first term of the
// series; z_m the Moho's mean depth below the stations): the load deconvolution of the
// fit (TwoLoads.h) needs the topography's and the Moho's spectra, not their coherence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "spectral/Fft2d.h"
#include "spectral/PlanarGrid.h"

namespace palvick::estimation {

struct TaperSettings {
  // NW: the tapers' half bandwidth is NW cycles per window. NW 3 with 3 tapers per
  // direction is McKenzie & Fairhead (1997) and Perez-Gussinye et al. (2004).
  double timeBandwidth = 3.0;
  std::size_t perDirection = 3;  // K: K * K tapers
  // Annuli: one fundamental wavenumber 2 pi / L wide (L the window's shorter side) until
  // that is narrower than this many annuli per decade of wavenumber, then as wide as that.
  double annuliPerDecade = 20.0;
};

// Throws std::invalid_argument for NW or K out of range of a window of n nodes.
void CheckTapers(const TaperSettings& settings, std::size_t nx, std::size_t ny);

// The Moho's relief is kept for |k| z_m up to this (beyond it the fit never looks:
// TwoLoads.h).
inline constexpr double kReliefDepthDecay = 12.0;

// The Moho whose relief the Bouguer anomaly is.
struct MohoSettings {
  double depth = 35000.0;    // m, of its mean below the stations
  double contrast = 0.5;     // g/cm3, mantle less crust
};

// One annulus of wavenumber.
struct CoherenceBin {
  double wavenumber = 0.0;  // radians per metre, the mean over the annulus
  double wavelength = 0.0;  // metres, 2 pi / wavenumber
  double coherence = 0.0;   // gamma^2 of all tapers
  double error = 0.0;       // its jackknife standard error over the tapers
  std::size_t values = 0;   // spectral values in the annulus (of the whole plane)
};

// The spectra of a window, annulus by annulus and taper by taper: what the fit refits
// with one taper left out.
struct WindowSpectra {
  std::size_t tapers = 0;
  std::vector<double> wavenumber;  // per annulus, radians per metre
  std::vector<std::size_t> values;
  // Per taper and annulus, [taper * annuli + annulus].
  std::vector<double> topography;  // S_tt
  std::vector<double> gravity;     // S_gg
  std::vector<double> cross;       // Re S_tg
  std::vector<double> relief;      // S_ww, m2, the Moho's relief
  std::vector<double> reliefCross; // Re S_tw

  std::size_t Annuli() const { return wavenumber.size(); }
  // gamma^2 of annulus a with taper `leftOut` left out (leftOut >= tapers: none).
  double Coherence(std::size_t a, std::size_t leftOut) const;
  // Every annulus with its coherence and jackknife error.
  std::vector<CoherenceBin> Bins() const;
};

// Tapers for windows of nx x ny nodes: K along x and K along y, whose products are the
// K * K tapers of a window; with them the transform of a window, planned once for all the
// windows of a map (its runs may be shared between threads).
struct WindowTapers {
  std::size_t nx = 0;
  std::size_t ny = 0;
  std::vector<std::vector<double>> alongX;
  std::vector<std::vector<double>> alongY;
  std::shared_ptr<const spectral::RealFft2d> transform;
};
WindowTapers MakeTapers(std::size_t nx, std::size_t ny, const TaperSettings& settings);

// Which annulus each value of a window's half spectrum falls in, and the factor from the
// anomaly to the Moho's relief there: the same for every window of one size, so a map
// makes it once.
struct AnnulusLayout {
  static constexpr std::uint16_t kOutside = 0xFFFF;  // in no annulus
  std::size_t nx = 0;
  std::size_t ny = 0;
  double dx = 0.0;
  double dy = 0.0;
  std::vector<std::uint16_t> annulusOf;  // per value of the half spectrum
  std::vector<float> reliefPerBouguer;   // m per mGal; 0 beyond kReliefDepthDecay
  std::vector<double> wavenumber;        // per annulus, its mean
  std::vector<std::size_t> values;       // per annulus, of the whole plane
  // Values of the half spectrum that stand for their conjugates too count twice.
  double Multiplicity(std::size_t column) const {
    return (column == 0 || (nx % 2 == 0 && column == nx / 2)) ? 1.0 : 2.0;
  }
};
AnnulusLayout MakeAnnulusLayout(std::size_t nx, std::size_t ny, double dx, double dy,
                                const TaperSettings& settings, const MohoSettings& moho);

// The spectra of the window of tapers' size whose first node is (i0, j0) of both grids
// (same nodes; no blank node in the window: throws std::invalid_argument otherwise).
WindowSpectra MeasureWindow(const spectral::PlanarGrid& topography,
                            const spectral::PlanarGrid& bouguer, std::size_t i0, std::size_t j0,
                            const WindowTapers& tapers, const TaperSettings& settings,
                            const MohoSettings& moho);
// The same on a layout made for the window's size and the grids' spacings.
WindowSpectra MeasureWindow(const spectral::PlanarGrid& topography,
                            const spectral::PlanarGrid& bouguer, std::size_t i0, std::size_t j0,
                            const WindowTapers& tapers, const AnnulusLayout& layout);

// The same spectra by the fan wavelet (Kirby & Swain 2004), for the whole grid: Morlet
// wavelets of central wavenumber |k0| = 5.336 at `azimuths` directions over 180 degrees,
// at scales whose equivalent wavenumbers |k0| / s are the annuli's mean wavenumbers. By
// Parseval the wavelet's power summed over the grid is the periodogram weighted by
// |psi(s k)|^2, so the global scalogram is computed in the spectrum; each direction is one
// of the spectra's "tapers" (the jackknife leaves out one direction). The grid is taken as
// one period: only for periodic grids, and for comparing the two methods. The grid's mean
// and plane are removed first.
WindowSpectra MeasureFanWavelet(const spectral::PlanarGrid& topography,
                                const spectral::PlanarGrid& bouguer, std::size_t azimuths,
                                const TaperSettings& annuli, const MohoSettings& moho);

}  // namespace palvick::estimation
