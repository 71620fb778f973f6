#include "models/estimation/TwoLoads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "models/regional/Flexure.h"
#include "platform/UsableCpus.h"

namespace palvick::estimation {

namespace {

constexpr double kKgPerGramCm3 = 1000.0;

// The flexure operator's rigidity, so that the estimate and the model it feeds agree.
double Rigidity(double te, const PlateConstants& p) {
  regional::FlexureSettings plate;
  plate.te = te;
  plate.young = p.young;
  plate.poisson = p.poisson;
  return regional::FlexuralRigidity(plate);
}

// Golden-section search for the minimum of f on [a, b].
template <typename F>
double GoldenMinimum(double a, double b, F f, int iterations) {
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double fc = f(c), fd = f(d);
  for (int n = 0; n < iterations; ++n) {
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = f(d);
    }
  }
  return 0.5 * (a + b);
}

}  // namespace

void CheckPlate(const PlateConstants& p) {
  if (!(p.young > 0.0) || !std::isfinite(p.young)) {
    throw std::invalid_argument("Young's modulus must be positive");
  }
  if (!(p.poisson > -1.0 && p.poisson < 0.5)) {
    throw std::invalid_argument("Poisson's ratio must lie between -1 and 0.5");
  }
  if (!(p.gravity > 0.0) || !std::isfinite(p.gravity)) {
    throw std::invalid_argument("gravity must be positive");
  }
  if (!(p.crust > 0.0) || !(p.mantle > p.crust) || !std::isfinite(p.mantle)) {
    throw std::invalid_argument("the mantle must be denser than the crust, both positive");
  }
}

double PredictedCoherence(double k, double te, double loadRatio, const PlateConstants& p) {
  const double rhoC = p.crust * kKgPerGramCm3, rhoM = p.mantle * kKgPerGramCm3;
  const double contrast = rhoM - rhoC;
  const double k2 = k * k;
  const double response = 1.0 / (1.0 + Rigidity(te, p) * k2 * k2 / (rhoM * p.gravity));
  const double s = (rhoC / rhoM) * response;
  const double u = (contrast / rhoM) * response;
  // One kind of load alone makes topography and relief proportional: fully coherent.
  if (!(loadRatio > 0.0) || !(loadRatio < 1.0)) {
    return 1.0;
  }
  const double f = loadRatio / (1.0 - loadRatio);
  const double b = f * rhoC / contrast;
  const double h1 = 1.0 - s, w1 = s;
  const double h2 = u * b, w2 = (1.0 - u) * b;
  const double cross = h1 * w1 + h2 * w2;
  const double denominator = (h1 * h1 + h2 * h2) * (w1 * w1 + w2 * w2);
  return denominator > 0.0 ? cross * cross / denominator : 0.0;
}

double TransitionWavelength(double te, double loadRatio, const PlateConstants& plate) {
  // The prediction falls from 1 at k = 0 to 0 as k grows; bisection on log k.
  double low = std::log(1e-9), high = std::log(1.0);  // wavelengths from 6e9 m to 6 m
  if (PredictedCoherence(std::exp(high), te, loadRatio, plate) >= 0.5) {
    return 0.0;
  }
  if (PredictedCoherence(std::exp(low), te, loadRatio, plate) <= 0.5) {
    return std::numeric_limits<double>::infinity();
  }
  for (int n = 0; n < 60; ++n) {  // 60 halvings leave 1e-17 of the bracket
    const double mid = 0.5 * (low + high);
    if (PredictedCoherence(std::exp(mid), te, loadRatio, plate) > 0.5) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return 2.0 * std::numbers::pi / std::exp(0.5 * (low + high));
}

double TeOfTransition(double wavelength, const PlateConstants& plate) {
  // The transition grows with Te (as Te^(3/4)).
  double low = std::log(1.0), high = std::log(1e7);
  for (int n = 0; n < 60; ++n) {
    const double mid = 0.5 * (low + high);
    if (TransitionWavelength(std::exp(mid), 0.5, plate) < wavelength) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return std::exp(0.5 * (low + high));
}

TeRange ResolvableTe(double windowLength, double spacing, const PlateConstants& plate) {
  return {TeOfTransition(4.0 * spacing, plate), TeOfTransition(windowLength, plate)};
}

namespace {

// The load deconvolution of one annulus (Forsyth 1985): the observed topography H and
// Moho relief W taken back, for a trial Te, to the initial surface load h_i and Moho load
// b_i that make them,
//   H = (1 - s) h_i + u b_i,   W = s h_i + (1 - u) b_i,
// whose powers (their cross term dropped: the loads are taken as uncorrelated) give the
// coherence the plate would show. Only the annulus' sums S_HH, S_WW, Re S_HW are needed.
struct Deconvolved {
  double coherence = 0.0;
  double surfacePower = 0.0;  // of rho_c h_i
  double basePower = 0.0;     // of (rho_m - rho_c) b_i
};

// rigidity: D of the trial Te, made once per trial by the callers.
Deconvolved Deconvolve(double k, double rigidity, double hh, double ww, double hw,
                       const PlateConstants& p) {
  const double rhoC = p.crust * kKgPerGramCm3, rhoM = p.mantle * kKgPerGramCm3;
  const double contrast = rhoM - rhoC;
  const double k2 = k * k;
  const double response = 1.0 / (1.0 + rigidity * k2 * k2 / (rhoM * p.gravity));
  const double s = (rhoC / rhoM) * response;
  const double u = (contrast / rhoM) * response;
  const double det = 1.0 - s - u;  // 1 - response: the two loads part only where the plate bends
  Deconvolved out;
  if (!(det > 1e-12)) {
    out.coherence = 1.0;
    return out;
  }
  const double ph = ((1.0 - u) * (1.0 - u) * hh - 2.0 * u * (1.0 - u) * hw + u * u * ww) / (det * det);
  const double pb = (s * s * hh - 2.0 * s * (1.0 - s) * hw + (1.0 - s) * (1.0 - s) * ww) / (det * det);
  const double h1 = 1.0 - s, w1 = s, h2 = u, w2 = 1.0 - u;
  const double phh = h1 * h1 * ph + h2 * h2 * pb;
  const double pww = w1 * w1 * ph + w2 * w2 * pb;
  const double phw = h1 * w1 * ph + h2 * w2 * pb;
  out.coherence = phh > 0.0 && pww > 0.0 ? phw * phw / (phh * pww) : 0.0;
  out.surfacePower = rhoC * rhoC * ph;
  out.basePower = contrast * contrast * pb;
  return out;
}

// The annuli's sums with one taper left out (leftOut >= tapers: none).
struct AnnulusSums {
  std::vector<double> hh, ww, hw, observed;
  std::size_t fitted = 0;  // the annuli of the fitted band, the first ones
};

AnnulusSums SumsOf(const WindowSpectra& spectra, std::size_t leftOut, std::size_t fitted) {
  const std::size_t annuli = spectra.Annuli();
  AnnulusSums sums{std::vector<double>(annuli, 0.0), std::vector<double>(annuli, 0.0),
                   std::vector<double>(annuli, 0.0), std::vector<double>(annuli, 0.0), fitted};
  for (std::size_t t = 0; t < spectra.tapers; ++t) {
    if (t == leftOut) continue;
    for (std::size_t a = 0; a < annuli; ++a) {
      sums.hh[a] += spectra.topography[t * annuli + a];
      sums.ww[a] += spectra.relief[t * annuli + a];
      sums.hw[a] += spectra.reliefCross[t * annuli + a];
    }
  }
  for (std::size_t a = 0; a < annuli; ++a) sums.observed[a] = spectra.Coherence(a, leftOut);
  return sums;
}

double DeconvolvedMisfit(const WindowSpectra& spectra, const AnnulusSums& sums, double te,
                         const PlateConstants& plate) {
  const double rigidity = Rigidity(te, plate);
  double sum = 0.0;
  for (std::size_t a = 0; a < sums.fitted; ++a) {
    const double r = sums.observed[a] -
                     Deconvolve(spectra.wavenumber[a], rigidity, sums.hh[a], sums.ww[a], sums.hw[a], plate).coherence;
    sum += r * r;
  }
  return sum;
}

double FitTe(const WindowSpectra& spectra, const AnnulusSums& sums, const TeRange& range,
             const PlateConstants& plate, double& misfit) {
  constexpr int kTeNodes = 60;
  const double logLow = std::log(range.low), logHigh = std::log(range.high);
  const double step = (logHigh - logLow) / (kTeNodes - 1);
  int bestNode = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int n = 0; n < kTeNodes; ++n) {
    const double m = DeconvolvedMisfit(spectra, sums, std::exp(logLow + step * n), plate);
    if (m < best) {
      best = m;
      bestNode = n;
    }
  }
  const double a = logLow + step * std::max(0, bestNode - 1);
  const double b = logLow + step * std::min(kTeNodes - 1, bestNode + 1);
  const double logTe = GoldenMinimum(
      a, b, [&](double x) { return DeconvolvedMisfit(spectra, sums, std::exp(x), plate); }, 50);
  const double refined = DeconvolvedMisfit(spectra, sums, std::exp(logTe), plate);
  if (refined <= best) {
    misfit = refined;
    return std::exp(logTe);
  }
  misfit = best;
  return std::exp(logLow + step * bestNode);
}

// F of the fitted Te: the internal loads' share of the loads' power over the annuli within
// an octave of the transition (where the coherence, and so the fit, sees the loads part).
double LoadRatioNear(const WindowSpectra& spectra, const AnnulusSums& sums, double te,
                     const PlateConstants& plate) {
  const double transition = TransitionWavelength(te, 0.5, plate);
  const double rigidity = Rigidity(te, plate);
  double surface = 0.0, base = 0.0;
  for (std::size_t a = 0; a < sums.fitted; ++a) {
    const double wavelength = 2.0 * std::numbers::pi / spectra.wavenumber[a];
    if (wavelength < 0.5 * transition || wavelength > 2.0 * transition) continue;
    const Deconvolved d = Deconvolve(spectra.wavenumber[a], rigidity, sums.hh[a], sums.ww[a], sums.hw[a], plate);
    surface += d.surfacePower;
    base += d.basePower;
  }
  return surface + base > 0.0 ? base / (surface + base) : 0.5;
}

}  // namespace

TeEstimate FitTwoLoads(const WindowSpectra& spectra, double windowLength, double spacing,
                       double mohoDepth, const PlateConstants& plate) {
  CheckPlate(plate);
  return FitTwoLoads(spectra, windowLength, ResolvableTe(windowLength, spacing, plate), mohoDepth, plate);
}

TeEstimate FitTwoLoads(const WindowSpectra& spectra, double windowLength, const TeRange& range,
                       double mohoDepth, const PlateConstants& plate) {
  CheckPlate(plate);
  if (!(range.low > 0.0) || !(range.high > range.low)) {
    throw std::invalid_argument("the range of Te is empty");
  }
  if (spectra.tapers < 2) {
    throw std::invalid_argument("the jackknife of Te needs at least 2 tapers");
  }
  if (spectra.relief.size() != spectra.topography.size()) {
    throw std::invalid_argument("the spectra hold no Moho relief");
  }
  TeEstimate estimate;
  estimate.windowLength = windowLength;
  estimate.range = range;
  estimate.bins = spectra.Bins();
  // The fitted band ends where the Moho's signal has fallen to e^-kMaximumDepthDecay of its
  // value at the surface: beyond, the relief taken back from the anomaly is its noise
  // (rounding alone, in synthetic grids) grown by e^(|k| z_m).
  std::size_t fitted = 0;
  while (fitted < spectra.Annuli() && spectra.wavenumber[fitted] * mohoDepth <= kMaximumDepthDecay) {
    ++fitted;
  }
  if (fitted < 3) {
    throw std::invalid_argument("the window holds fewer than 3 annuli above the Moho's noise");
  }
  estimate.shortestFitted = 2.0 * std::numbers::pi / spectra.wavenumber[fitted - 1];
  const AnnulusSums all = SumsOf(spectra, spectra.tapers, fitted);
  double misfit = 0.0;
  estimate.te = FitTe(spectra, all, estimate.range, plate, misfit);
  estimate.loadRatio = LoadRatioNear(spectra, all, estimate.te, plate);
  estimate.misfit = std::sqrt(misfit / static_cast<double>(fitted));
  // Within a hundredth of the logarithmic range of an end: the valley lies beyond it.
  const double margin = 0.01 * std::log(estimate.range.high / estimate.range.low);
  estimate.atLowerBound = std::log(estimate.te / estimate.range.low) < margin;
  estimate.atUpperBound = std::log(estimate.range.high / estimate.te) < margin;
  estimate.transitionWavelength = TransitionWavelength(estimate.te, estimate.loadRatio, plate);
  estimate.predicted.resize(spectra.Annuli());
  const double fittedRigidity = Rigidity(estimate.te, plate);
  for (std::size_t a = 0; a < spectra.Annuli(); ++a) {
    estimate.predicted[a] =
        a < fitted ? Deconvolve(spectra.wavenumber[a], fittedRigidity, all.hh[a], all.ww[a], all.hw[a], plate).coherence
                   : PredictedCoherence(spectra.wavenumber[a], estimate.te, estimate.loadRatio, plate);
  }

  // The jackknife: the fit with each taper left out.
  const std::size_t n = spectra.tapers;
  std::vector<double> tes(n), ratios(n);
  for (std::size_t t = 0; t < n; ++t) {
    const AnnulusSums left = SumsOf(spectra, t, fitted);
    double unused = 0.0;
    tes[t] = FitTe(spectra, left, estimate.range, plate, unused);
    ratios[t] = LoadRatioNear(spectra, left, tes[t], plate);
  }
  const auto jackknife = [n](const std::vector<double>& values) {
    double mean = 0.0;
    for (const double v : values) mean += v;
    mean /= static_cast<double>(n);
    double spread = 0.0;
    for (const double v : values) spread += (v - mean) * (v - mean);
    return std::sqrt(spread * static_cast<double>(n - 1) / static_cast<double>(n));
  };
  estimate.teError = jackknife(tes);
  estimate.loadRatioError = jackknife(ratios);
  return estimate;
}

namespace {

// The settings' plate and Moho, refused when out of range or not set.
void CheckSettings(const EstimateSettings& settings) {
  CheckPlate(settings.plate);
  if (!(settings.mohoDepth > 0.0) || !std::isfinite(settings.mohoDepth)) {
    throw std::invalid_argument("the Moho's depth must be positive");
  }
}

MohoSettings MohoOf(const EstimateSettings& settings) {
  return {settings.mohoDepth, settings.plate.mantle - settings.plate.crust};
}

}  // namespace

TeEstimate EstimateWholeGrid(const spectral::PlanarGrid& topography,
                             const spectral::PlanarGrid& bouguer, const EstimateSettings& settings) {
  CheckSettings(settings);
  WindowSpectra spectra;
  if (settings.method == SpectralMethod::kFanWavelet) {
    spectra = MeasureFanWavelet(topography, bouguer, settings.fanAzimuths, settings.tapers, MohoOf(settings));
  } else {
    const WindowTapers tapers = MakeTapers(topography.nx, topography.ny, settings.tapers);
    spectra = MeasureWindow(topography, bouguer, 0, 0, tapers, settings.tapers, MohoOf(settings));
  }
  const double length = std::min(static_cast<double>(topography.nx) * topography.dx,
                                 static_cast<double>(topography.ny) * topography.dy);
  return FitTwoLoads(spectra, length, std::max(topography.dx, topography.dy), settings.mohoDepth,
                     settings.plate);
}

std::optional<TeMap> EstimateTeMap(const spectral::PlanarGrid& topography,
                                   const spectral::PlanarGrid& bouguer, const TeMapSettings& map,
                                   const EstimateSettings& settings, IMessages* messages) {
  CheckSettings(settings);
  if (!(map.window > 0.0) || !(map.step > 0.0) || !std::isfinite(map.window) ||
      !std::isfinite(map.step)) {
    throw std::invalid_argument("the window and the step must be positive");
  }
  const auto nodes = [](double length, double spacing) {
    return static_cast<std::size_t>(std::llround(length / spacing));
  };
  TeMap result;
  result.windowNodesX = nodes(map.window, topography.dx);
  result.windowNodesY = nodes(map.window, topography.dy);
  const std::size_t stepX = nodes(map.step, topography.dx);
  const std::size_t stepY = nodes(map.step, topography.dy);
  if (result.windowNodesX > topography.nx || result.windowNodesY > topography.ny) {
    throw std::invalid_argument("the window is larger than the grid");
  }
  if (stepX < 1 || stepY < 1) {
    throw std::invalid_argument("the step must be at least one node spacing");
  }
  const WindowTapers tapers = MakeTapers(result.windowNodesX, result.windowNodesY, settings.tapers);
  const std::size_t mapNx = (topography.nx - result.windowNodesX) / stepX + 1;
  const std::size_t mapNy = (topography.ny - result.windowNodesY) / stepY + 1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double sx = static_cast<double>(stepX) * topography.dx;
  const double sy = static_cast<double>(stepY) * topography.dy;
  result.te = spectral::PlanarGrid(mapNx, mapNy, sx, sy, nan);
  result.teError = spectral::PlanarGrid(mapNx, mapNy, sx, sy, nan);
  result.loadRatio = spectral::PlanarGrid(mapNx, mapNy, sx, sy, nan);
  result.offsetX = 0.5 * static_cast<double>(result.windowNodesX - 1) * topography.dx;
  result.offsetY = 0.5 * static_cast<double>(result.windowNodesY - 1) * topography.dy;
  const double length = std::min(static_cast<double>(result.windowNodesX) * topography.dx,
                                 static_cast<double>(result.windowNodesY) * topography.dy);
  const double spacing = std::max(topography.dx, topography.dy);
  result.range = ResolvableTe(length, spacing, settings.plate);
  const AnnulusLayout layout = MakeAnnulusLayout(result.windowNodesX, result.windowNodesY, topography.dx,
                                                 topography.dy, settings.tapers, MohoOf(settings));
  // Windows are independent: rows of them go to the workers in turn, each writing its own
  // map nodes; the counts are summed at the end. The first error a worker meets is
  // raised once all have stopped.
  const std::size_t workers = std::max<std::size_t>(
      1, std::min<std::size_t>(mapNy, map.threads > 0 ? map.threads : UsableCpus()));
  std::atomic<std::size_t> nextRow{0};
  std::atomic<std::size_t> bounded{0}, beyondQuarter{0};
  std::mutex errorLock;
  std::exception_ptr error;
  std::atomic<std::size_t> rowsDone{0};
  std::atomic<bool> cancelled{false};
  std::atomic<std::size_t> workersRunning{workers - 1};
  // The calling thread alone speaks to messages (which need not be thread-safe): before
  // each of its rows, and while the workers finish theirs, it reports the rows done and
  // asks whether to stop. It asks before its first row, so that a stop already requested
  // is heard even when the workers take every row.
  const auto askCaller = [&] {
    if (messages == nullptr) return;
    messages->ReportProgress(rowsDone, mapNy);
    if (messages->CancelRequested()) cancelled = true;
  };
  const auto work = [&](bool caller) {
    try {
      for (;;) {
        if (caller) askCaller();
        if (cancelled) break;
        const std::size_t j = nextRow++;
        if (j >= mapNy) break;
        for (std::size_t i = 0; i < mapNx; ++i) {
          const WindowSpectra spectra = MeasureWindow(topography, bouguer, i * stepX, j * stepY, tapers, layout);
          const TeEstimate estimate =
              FitTwoLoads(spectra, length, result.range, settings.mohoDepth, settings.plate);
          if (estimate.TransitionBeyondQuarter()) ++beyondQuarter;
          if (estimate.Bounded()) {
            ++bounded;
            continue;
          }
          result.te.At(i, j) = estimate.te;
          result.teError.At(i, j) = estimate.teError;
          result.loadRatio.At(i, j) = estimate.loadRatio;
        }
        ++rowsDone;
      }
    } catch (...) {
      const std::lock_guard<std::mutex> guard(errorLock);
      if (!error) error = std::current_exception();
      nextRow = mapNy;
    }
    if (!caller) --workersRunning;
  };
  std::vector<std::thread> pool;
  for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work, false);
  work(true);
  while (workersRunning > 0) {
    askCaller();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (std::thread& t : pool) t.join();
  if (!cancelled && !error) askCaller();  // every row done: the last report
  if (error) std::rethrow_exception(error);
  if (cancelled) return std::nullopt;
  result.bounded = bounded;
  result.beyondQuarter = beyondQuarter;
  return result;
}

std::optional<MapQuantity> MapQuantityFromName(std::string_view name) {
  if (name == "te") return MapQuantity::kTe;
  if (name == "te-error") return MapQuantity::kTeError;
  if (name == "load-ratio") return MapQuantity::kLoadRatio;
  return std::nullopt;
}

std::string MapQuantityNames() { return "te, te-error, load-ratio"; }

}  // namespace palvick::estimation
