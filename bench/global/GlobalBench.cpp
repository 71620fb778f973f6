// The global operators' benchmarks, one program in three modes, each on a synthetic global
// relief made here (continents and oceans over a few scales) at a spacing in arc minutes,
// node-registered with the seam and the poles:
//
//   global_bench transform MINUTES THREADS [LMAX]
//       one analysis and one synthesis at LMAX (default: the grid's exact degree, the
//       correction's), with their times and the round trip's largest error;
//   global_bench correction MINUTES THREADS TERMS
//       the Airy root of the relief and its correction on the sphere, the time of the
//       correction alone, the transforms it made, the degree-0 value and the last term's
//       bound;
//   global_bench flexure MINUTES THREADS TE_KM
//       the root of a thin elastic shell under the relief;
//   global_bench stations MINUTES THREADS COUNT
//       the correction (N = 4) at COUNT stations spread over the globe at 0 to 3 km, the
//       time of the series and of the stations apart.
// Each line ends with the process's peak memory (MiB) and its bytes a node.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "models/global/ShellFlexure.h"
#include "models/global/SphericalGravity.h"
#include "platform/Messages.h"
#include "spectral/sphere/SphericalTransform.h"

namespace {

using palvick::RecordedMessages;
using palvick::spectral::sphere::Registration;
using palvick::spectral::sphere::SphereGrid;
namespace global = palvick::global;
namespace sphere = palvick::spectral::sphere;

constexpr double kRadius = 6371008.8;
constexpr double kLevel = -35000.0;
constexpr double kRho = 2.8;
constexpr double kWater = 1.03;
constexpr double kDelrho = 0.5;
constexpr double kPi = std::numbers::pi;

double Relief(double lat, double lon) {
  const double u = lon * kPi / 180.0;
  const double v = lat * kPi / 180.0;
  return 2500.0 * std::sin(3.0 * u + 0.4) * std::cos(2.0 * v) - 500.0 +
         1200.0 * std::sin(17.0 * u + 9.0 * v) * std::cos(13.0 * v - 1.1) +
         400.0 * std::sin(181.0 * u - 97.0 * v + 0.7) + 150.0 * std::cos(1201.0 * u + 603.0 * v);
}

double MinusRoot(double h) { return -(h > 0.0 ? h * kRho : h * (kRho - kWater)) / kDelrho; }

double PeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

SphereGrid Globe(double minutes) {
  const auto rows = static_cast<std::size_t>(std::llround(180.0 * 60.0 / minutes));
  return {2 * rows + 1, rows + 1, Registration::kNode, -180.0};
}

std::vector<double> Field(const SphereGrid& grid, bool root) {
  std::vector<double> values(grid.Nodes());
  for (std::size_t j = 0; j < grid.ny; ++j) {
    for (std::size_t i = 0; i < grid.nx; ++i) {
      const double h = Relief(grid.Lat(j), grid.Lon(i));
      values[j * grid.nx + i] = root ? kLevel + MinusRoot(h) : h;
    }
  }
  return values;
}

void Tail(const SphereGrid& grid) {
  const double peak = PeakMiB();
  std::printf("  peak %.0f MiB, %.1f bytes a node\n", peak,
              peak * 1048576.0 / static_cast<double>(grid.Nodes()));
}

int Transform(double minutes, int threads, int lmax) {
  const SphereGrid grid = Globe(minutes);
  if (lmax < 0) {
    lmax = global::CorrectionDegree(grid);
  }
  const auto transform = sphere::MakeSphericalTransform(grid, lmax, threads);
  const std::vector<double> map = Field(grid, false);
  sphere::Coefficients field;
  auto start = std::chrono::steady_clock::now();
  transform->Analysis(map, field);
  const double analysis = Seconds(start);
  std::vector<double> back(grid.Nodes());
  start = std::chrono::steady_clock::now();
  transform->Synthesis(field, back);
  const double synthesis = Seconds(start);
  // A second analysis of the synthesised field: the round trip of a field of degree lmax.
  sphere::Coefficients again;
  transform->Analysis(back, again);
  double worst = 0.0;
  double largest = 0.0;
  for (std::size_t k = 0; k < field.values.size(); ++k) {
    worst = std::max(worst, std::abs(again.values[k] - field.values[k]));
    largest = std::max(largest, std::abs(field.values[k]));
  }
  std::printf("transform %g' (%zu x %zu), lmax %d, %d threads: analysis %.3f s, synthesis %.3f s, "
              "round trip %.1e of the largest coefficient\n",
              minutes, grid.nx, grid.ny, lmax, threads, analysis, synthesis, worst / largest);
  Tail(grid);
  return 0;
}

int Correction(double minutes, int threads, int terms) {
  const SphereGrid grid = Globe(minutes);
  const std::vector<double> surface = Field(grid, true);
  const global::SphereLayer layer = global::CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  global::SphereSeriesSettings settings;
  settings.terms = terms;
  settings.threads = threads;
  RecordedMessages messages;
  const auto start = std::chrono::steady_clock::now();
  const auto result = global::LayerGravityOnSphere(layer, settings, messages);
  const double seconds = Seconds(start);
  if (!result) {
    return 1;
  }
  std::printf("correction %g' (%zu x %zu), lmax %d, N = %d, %d threads: %.3f s (%d transforms), "
              "degree 0 %.3f mGal, last term %.2e mGal, beyond lmax x %.1e\n",
              minutes, grid.nx, grid.ny, result->lmax, terms, threads, seconds, terms + 1,
              result->degreeZero, result->lastTermBound, result->cutoffAttenuation);
  Tail(grid);
  return 0;
}

int Flexure(double minutes, int threads, double teKm) {
  const SphereGrid grid = Globe(minutes);
  std::vector<double> ret = Field(grid, false);
  for (double& h : ret) {
    h = h > 0.0 ? h : h * (kRho - kWater) / kRho;
  }
  global::ShellSettings settings;
  settings.te = teKm * 1000.0;
  settings.rho = kRho;
  settings.delrho = kDelrho;
  settings.radius = kRadius;
  settings.threads = threads;
  RecordedMessages messages;
  const auto start = std::chrono::steady_clock::now();
  const auto root = global::ShellFlexuralRoot(grid, ret, settings, messages);
  const double seconds = Seconds(start);
  if (!root) {
    return 1;
  }
  std::printf("shell flexure %g' (%zu x %zu), lmax %d, Te %g km, %d threads: %.3f s\n", minutes,
              grid.nx, grid.ny, root->lmax, teKm, threads, seconds);
  Tail(grid);
  return 0;
}

int Stations(double minutes, int threads, std::size_t count) {
  const SphereGrid grid = Globe(minutes);
  const std::vector<double> surface = Field(grid, true);
  const global::SphereLayer layer = global::CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  global::SphereSeriesSettings settings;
  settings.threads = threads;
  std::vector<global::Station> stations(count);
  for (std::size_t s = 0; s < count; ++s) {
    // A spiral from pole to pole.
    const double share = (static_cast<double>(s) + 0.5) / static_cast<double>(count);
    stations[s] = {std::asin(2.0 * share - 1.0) * 180.0 / kPi, std::fmod(137.508 * static_cast<double>(s), 360.0) - 180.0,
                   3000.0 * share};
  }
  RecordedMessages messages;
  const auto start = std::chrono::steady_clock::now();
  const auto result = global::LayerGravityAtStations(layer, settings, stations, messages);
  const double seconds = Seconds(start);
  if (!result) {
    return 1;
  }
  std::printf("stations %g' (%zu x %zu), lmax %d, %zu stations, %d threads: %.3f s in all\n", minutes,
              grid.nx, grid.ny, result->lmax, count, threads, seconds);
  Tail(grid);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc >= 4 && mode == "transform") {
    return Transform(std::atof(argv[2]), std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : -1);
  }
  if (argc == 5 && mode == "correction") {
    return Correction(std::atof(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (argc == 5 && mode == "flexure") {
    return Flexure(std::atof(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
  }
  if (argc == 5 && mode == "stations") {
    return Stations(std::atof(argv[2]), std::atoi(argv[3]), static_cast<std::size_t>(std::atol(argv[4])));
  }
  std::fprintf(stderr,
               "usage: global_bench transform MINUTES THREADS [LMAX]\n"
               "       global_bench correction MINUTES THREADS TERMS\n"
               "       global_bench flexure MINUTES THREADS TE_KM\n"
               "       global_bench stations MINUTES THREADS COUNT\n");
  return 2;
}
