// The elastic thickness estimate: its accuracy over many seeds of the synthetic reference
// cases, and its speed against one flexure run.
//
//   estimation_bench seeds [N]                the reference cases (512 x 512 at 4 km, F 0.5)
//                                             over N seeds (8), for several taper settings
//                                             and the global fan wavelet
//   estimation_bench whole [SIZE [NW K]]      the whole-grid estimate of SIZE^2 (4096) at
//                                             4 km against one flexure run of it (tapers
//                                             NW 3, K 3 a direction)
//   estimation_bench map [SIZE [WINDOW [STEP]]]  a Te map: windows of WINDOW km (400)
//                                             every STEP km (50) over SIZE^2 (4096) at 4 km
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Measure.h"
#include "models/estimation/TwoLoads.h"
#include "models/regional/Flexure.h"
#include "tests/models/estimation/SyntheticPlate.h"

namespace {

using palvick::estimation::EstimateSettings;
using palvick::estimation::TeEstimate;
using palvick::estimation::testing::MakeSynthetic;
using palvick::estimation::testing::SyntheticCase;

// Runs the elastic thickness estimators on synthetic grids whose true thickness is known, and
// prints how near the estimates come or how long they take. The first argument picks one of three
// modes, and each makes its grids with MakeSynthetic before anything is timed and takes its
// estimator settings from ReferenceSettings. The seeds mode repeats the estimate over many grids
// and the map mode over many windows, so both reduce their results through SpreadOf. The whole
// mode times a single grid against a flexure run. Thicknesses are in metres inside and kilometres
// in the printed lines.
struct Spread {
  double mean = 0.0;
  double deviation = 0.0;
};

// Two passes: the mean first, then the sample deviation about it, divided by n - 1. For 24 and 26
// the mean is 25, the squares sum to 2 and the deviation is 1.41. A single value gives deviation
// 0; an empty vector gives NaN, from 0 / 0.
Spread SpreadOf(const std::vector<double>& v) {
  Spread s;
  for (const double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (const double x : v) s.deviation += (x - s.mean) * (x - s.mean);
  s.deviation = std::sqrt(s.deviation / static_cast<double>(v.size() > 1 ? v.size() - 1 : 1));
  return s;
}

int Seeds(int seeds) {
  // K 0: the global fan wavelet instead of tapers.
  struct Tapers {
    double nw;
    std::size_t k;
  };
  const Tapers settings[] = {{3.0, 3}, {2.0, 3}, {2.0, 2}, {4.0, 4}, {1.5, 2}, {0.0, 0}};
  std::printf("method: NW K (multitaper) or fan (the fan wavelet, 12 directions)\n");
  std::printf("Te_km NW K  Te_mean_km Te_sd_km bias_%% jackknife_mean_km F_mean F_sd\n");
  for (const double te : {10000.0, 25000.0, 50000.0}) {
    // The grids once per seed, every taper setting on them.
    std::vector<palvick::estimation::testing::SyntheticGrids> grids;
    // Seeds run from 1, and the grids of all of them are held at once, so memory grows with N.
    for (int seed = 1; seed <= seeds; ++seed) {
      SyntheticCase c;
      c.te = te;
      c.seed = static_cast<std::uint32_t>(seed);
      grids.push_back(MakeSynthetic(c));
    }
    for (const Tapers& t : settings) {
      EstimateSettings s = palvick::estimation::testing::ReferenceSettings();
      if (t.k == 0) {
        s.method = palvick::estimation::SpectralMethod::kFanWavelet;
      } else {
        s.tapers.timeBandwidth = t.nw;
        s.tapers.perDirection = t.k;
      }
      std::vector<double> tes, errors, ratios;
      for (const auto& g : grids) {
        const TeEstimate e = palvick::estimation::EstimateWholeGrid(g.topography, g.bouguer, s);
        tes.push_back(e.te / 1000.0);
        errors.push_back(e.teError / 1000.0);
        ratios.push_back(e.loadRatio);
      }
      // The mean of the estimator's own errors is printed to be set beside the deviation of Te
      // over the seeds: the two are close when the error bars are realistic.
      const Spread a = SpreadOf(tes), b = SpreadOf(errors), f = SpreadOf(ratios);
      if (t.k == 0) {
        // "fan" and its padding fill the six characters that NW and a one-digit K take below, so
        // the columns stay aligned.
        std::printf("%5.0f fan   %10.2f %8.2f %+6.1f %17.2f %6.3f %5.3f\n", te / 1000.0, a.mean, a.deviation,
                    100.0 * (a.mean / (te / 1000.0) - 1.0), b.mean, f.mean, f.deviation);
        continue;
      }
      // The bias is relative to the true thickness: a mean of 24 km for a true 25 gives 100 * (24
      // / 25 - 1) = -4.0 %.
      std::printf("%5.0f %3.1f %zu %10.2f %8.2f %+6.1f %17.2f %6.3f %5.3f\n", te / 1000.0, t.nw, t.k,
                  a.mean, a.deviation, 100.0 * (a.mean / (te / 1000.0) - 1.0), b.mean, f.mean,
                  f.deviation);
    }
  }
  return 0;
}

int Whole(std::size_t size, double nw, std::size_t k) {
  EstimateSettings settings = palvick::estimation::testing::ReferenceSettings();
  settings.tapers.timeBandwidth = nw;
  settings.tapers.perDirection = k;
  SyntheticCase c;
  c.nodes = size;
  c.te = 25000.0;
  const auto grids = MakeSynthetic(c);
  palvick::bench::Usage estimate, flexure;
  TeEstimate result;
  // The two runs alternate, so that a slow spell of the machine does not fall on only one side of
  // the ratio.
  for (int run = 0; run < 3; ++run) {
    palvick::bench::Measure([&] {
      result = palvick::estimation::EstimateWholeGrid(grids.topography, grids.bouguer, settings);
      return true;
    }, estimate);
    palvick::bench::Measure([&] {
      palvick::estimation::testing::QuietMessages quiet;
      palvick::regional::FlexureSettings plate;  // the run's defaults: padded, symmetric
      // The same thickness as the synthetic case above.
      plate.te = 25000.0;
      plate.rho = 2.7;
      plate.delrho = 0.5;
      return palvick::regional::FlexuralRoot(grids.topography, plate, quiet).nx == size;
    }, flexure);
  }
  // K counts tapers in one direction, so K = 3 means 3 x 3 = 9 over the grid.
  std::printf("NW %.1f, %zu x %zu tapers: ", nw, k, k);
  std::printf("grid %zu^2 at 4 km: estimate %.2f s wall (%.2f s cpu), flexure %.2f s wall (%.2f s cpu), "
              "ratio %.2f; Te %.2f +- %.2f km\n",
              size, estimate.wall, estimate.cpu, flexure.wall, flexure.cpu, estimate.wall / flexure.wall,
              result.te / 1000.0, result.teError / 1000.0);
  return 0;
}

int Map(std::size_t size, double window, double step) {
  SyntheticCase c;
  c.nodes = size;
  // The "true 10" in the printed line is this value in km; change them together.
  c.te = 10000.0;
  const auto grids = MakeSynthetic(c);
  palvick::bench::Usage used;
  palvick::estimation::TeMap map;
  palvick::bench::Measure([&] {
    map = *palvick::estimation::EstimateTeMap(grids.topography, grids.bouguer, {window * 1000.0, step * 1000.0},
                                               palvick::estimation::testing::ReferenceSettings());
    return true;
  }, used);
  std::vector<double> tes;
  // Windows without a finite estimate stay out of the mean and deviation, but still count in the
  // time per window.
  for (const double v : map.te.values) {
    if (std::isfinite(v)) tes.push_back(v / 1000.0);
  }
  const Spread s = SpreadOf(tes);
  const double windows = static_cast<double>(map.te.nx * map.te.ny);
  std::printf("grid %zu^2 at 4 km, windows %.0f km every %.0f km: %.0f windows, %.2f s wall (%.2f s cpu), "
              "%.2f ms a window; Te %.2f +- %.2f km (true 10), %zu bounded\n",
              size, window, step, windows, used.wall, used.cpu, 1000.0 * used.wall / windows, s.mean,
              s.deviation, map.bounded);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "whole";
  // A missing argument takes the fallback, while text that is not a number reads as 0.
  const auto number = [&](int index, double fallback) { return argc > index ? std::atof(argv[index]) : fallback; };
  if (mode == "seeds") return Seeds(static_cast<int>(number(2, 8)));
  if (mode == "whole") {
    return Whole(static_cast<std::size_t>(number(2, 4096)), number(3, 3.0), static_cast<std::size_t>(number(4, 3)));
  }
  if (mode == "map") return Map(static_cast<std::size_t>(number(2, 4096)), number(3, 400), number(4, 50));
  std::fprintf(stderr, "usage: estimation_bench seeds [N] | whole [SIZE [NW K]] | map [SIZE [WINDOW_KM [STEP_KM]]]\n");
  return 2;
}
