// The elastic thickness Te from the coherence of the Bouguer anomaly and the topography:
// Forsyth's (1985) plate loaded at the surface and at its base (the Moho) by loads that
// are not correlated with each other, the internal load being a fraction F of the whole
// (F = f / (1 + f), f the ratio of the internal to the surface load's amplitude).
//
// For a unit initial surface load h_i, with phi_m = D k^4 / (rho_m g) and
// s = (rho_c / rho_m) / (1 + phi_m), the final topography is 1 - s and the Moho's
// deflection s (the flexure operator's root of an initial load on a plate over the
// mantle). For an initial Moho relief b_i of amplitude f rho_c / (rho_m - rho_c), the
// plate rises by u = b_i ((rho_m - rho_c) / rho_m) / (1 + phi_m), the final topography
// is u and the Moho relief b_i - u. The Bouguer anomaly is the Moho relief times a
// factor of k alone (-2 pi G (rho_m - rho_c) e^(-k z_m)), which drops out of the
// coherence: the prediction needs neither the Moho's depth nor G,
//   gamma^2 = (H1 W1 + H2 W2)^2 / ((H1^2 + H2^2) (W1^2 + W2^2)).
// That is the prediction for loads of a constant ratio F (the transition wavelength, the
// model's curve). The fit is Forsyth's own: for a trial Te the observed spectra of each
// annulus are taken back to the two initial loads that made them (load deconvolution),
// their powers give the coherence the plate predicts there, and Te is the least-squares
// fit of that to the observed gamma^2 over every annulus, within the range the window
// resolves. F is then the internal loads' share of the loads' power within an octave of
// the transition. A fit of Te and a constant F on the same curve was measured and dropped:
// Te and F trade along a long valley of the misfit (Te 25 km came back 19.7 to 36.6 km
// over three seeds), where the deconvolution follows each annulus' own loads.
// Te's uncertainty is the jackknife over the tapers (the fit repeated with each taper left
// out), F's alike.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/estimation/Coherence.h"
#include "platform/Messages.h"
#include "spectral/PlanarGrid.h"

namespace palvick::estimation {

// The plate's constants have no defaults here: a caller gives every one (the run takes
// them from the option table, the tests from their reference case), and one left unset is
// refused by CheckPlate.
inline constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

struct PlateConstants {
  double young = kUnset;    // Pa
  double poisson = kUnset;
  double gravity = kUnset;  // m/s2
  double crust = kUnset;    // density of the topography and of the crust, g/cm3
  double mantle = kUnset;   // g/cm3
};

// Throws std::invalid_argument for constants out of range (mantle not denser than crust,
// ...).
void CheckPlate(const PlateConstants& plate);

// gamma^2 at wavenumber k (radians per metre) of a plate of Te metres, internal load
// fraction loadRatio (0 .. 1).
double PredictedCoherence(double k, double te, double loadRatio, const PlateConstants& plate);

// The wavelength, metres, at which the predicted coherence is 0.5.
double TransitionWavelength(double te, double loadRatio, const PlateConstants& plate);

// The Te, metres, whose transition wavelength (at F 0.5) is the given one.
double TeOfTransition(double wavelength, const PlateConstants& plate);

// The range of Te a window resolves: transitions from 4 node spacings (twice the Nyquist
// wavelength) to the window's shorter side.
struct TeRange {
  double low = 0.0;   // metres
  double high = 0.0;
};
TeRange ResolvableTe(double windowLength, double spacing, const PlateConstants& plate);

struct TeEstimate {
  double te = 0.0;          // metres
  double teError = 0.0;     // metres, jackknife standard error over the tapers
  double loadRatio = 0.0;   // F
  double loadRatioError = 0.0;
  double misfit = 0.0;      // root mean square of observed - predicted gamma^2
  double transitionWavelength = 0.0;  // metres, of the fitted Te and F
  double windowLength = 0.0;          // metres, the window's shorter side
  double shortestFitted = 0.0;        // metres, the shortest wavelength of the fitted band
  TeRange range;
  bool atLowerBound = false;  // the fit ran to the end of the range: Te is at most range.low
  bool atUpperBound = false;  // Te is at least range.high
  std::vector<CoherenceBin> bins;
  // gamma^2 of the fit, per bin: the deconvolved loads' in the fitted band, the constant
  // F's beyond it.
  std::vector<double> predicted;

  bool Bounded() const { return atLowerBound || atUpperBound; }
  // The transition beyond a quarter of the window: the estimate is biased upward there.
  bool TransitionBeyondQuarter() const { return transitionWavelength > 0.25 * windowLength; }
};

// The fitted band: from the window's length down to the wavelength at which |k| z_m
// reaches this (the Moho's anomaly e^-10 = 4.5e-5 of its relief's at the surface).
inline constexpr double kMaximumDepthDecay = 10.0;
static_assert(kMaximumDepthDecay <= kReliefDepthDecay);

// The fit of a window's spectra. spacing: the larger node spacing, mohoDepth: the Moho's
// below the stations, metres. Throws std::invalid_argument when fewer than 3 annuli lie
// in the fitted band.
TeEstimate FitTwoLoads(const WindowSpectra& spectra, double windowLength, double spacing,
                       double mohoDepth, const PlateConstants& plate);
// The same within a range made once (ResolvableTe) for many windows of one size.
TeEstimate FitTwoLoads(const WindowSpectra& spectra, double windowLength, const TeRange& range,
                       double mohoDepth, const PlateConstants& plate);

// How the spectra of the whole grid are made: multitaper (the default, measured against
// the fan wavelet on the reference cases: bench/estimation) or the global fan wavelet
// (periodic grids only).
enum class SpectralMethod { kMultitaper, kFanWavelet };

struct EstimateSettings {
  SpectralMethod method = SpectralMethod::kMultitaper;
  std::size_t fanAzimuths = 12;  // directions of the fan over 180 degrees (Kirby & Swain 2004)
  TaperSettings tapers;
  PlateConstants plate;
  // The Moho's mean depth below the stations, m: where the internal load and the
  // compensation lie (the models' compensation depth).
  double mohoDepth = kUnset;
};

// The estimate of the whole grid: topography (rock-equivalent, m) and the Bouguer anomaly
// (mGal) on the same nodes, without blanks.
TeEstimate EstimateWholeGrid(const spectral::PlanarGrid& topography,
                             const spectral::PlanarGrid& bouguer, const EstimateSettings& settings);

// Moving windows: square windows of `window` metres moved by `step` metres; the map's
// nodes are the windows' centres.
struct TeMapSettings {
  double window = 0.0;  // metres
  double step = 0.0;    // metres
  std::size_t threads = 0;  // windows estimated at once; 0: one per core
};

struct TeMap {
  spectral::PlanarGrid te;         // metres; NaN where the window could not vouch for it
  spectral::PlanarGrid teError;    // metres
  spectral::PlanarGrid loadRatio;  // F
  double offsetX = 0.0;  // metres from the grid's first node to the map's first node
  double offsetY = 0.0;
  std::size_t windowNodesX = 0;
  std::size_t windowNodesY = 0;
  std::size_t bounded = 0;          // windows whose Te ran to an end of the range (blank)
  std::size_t beyondQuarter = 0;    // windows whose transition exceeds a quarter of them
  TeRange range;
};

// What a Te map holds: Te, its jackknife error (both in km on a map), or F.
enum class MapQuantity { kTe, kTeError, kLoadRatio };

// "te", "te-error", "load-ratio"; nullopt for another name.
std::optional<MapQuantity> MapQuantityFromName(std::string_view name);
// "te, te-error, load-ratio"
std::string MapQuantityNames();

// Throws std::invalid_argument when the window is larger than the grid, has fewer than 8
// nodes a side, or the step is not at least one node. With messages, progress goes to
// ReportProgress (rows of windows) and CancelRequested is asked between rows, from the
// calling thread only; nullopt when cancelled.
std::optional<TeMap> EstimateTeMap(const spectral::PlanarGrid& topography,
                                   const spectral::PlanarGrid& bouguer, const TeMapSettings& map,
                                   const EstimateSettings& settings, IMessages* messages = nullptr);

}  // namespace palvick::estimation
