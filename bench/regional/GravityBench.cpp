// The isostatic correction's benchmarks, one program in three modes:
//
//   gravity_bench generate FILE N SPACING
//       writes the surface of an Airy root of a synthetic relief, N x N nodes, as little-endian
//       doubles row by row from the smallest y: the height of the compensation surface above
//       the normal level of -30 km (minus the root), as gmt gravfft takes it;
//   gravity_bench series FILE N SPACING TERMS OUT [quiet]
//       reads it, computes the correction by the series (margin of 10 compensation depths)
//       and writes it to OUT the same way; tells the time, the peak memory per node and the
//       bound on the last term on stderr, unless quiet;
//   gravity_bench prisms COLUMNS STATIONS
//       sums COLUMNS x COLUMNS prisms at STATIONS stations and tells columns x stations per
//       second (the best of three).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "models/regional/IsostaticGravity.h"
#include "models/regional/Prisms.h"

namespace {

using palvick::RecordedMessages;
using palvick::spectral::PlanarGrid;
namespace regional = palvick::regional;

constexpr double kNormalLevel = -30000.0;
constexpr double kRho = 2.67;
constexpr double kWater = 1.027;
constexpr double kDelrho = 0.35;

// Relief of continents and oceans, -5000 to +4000 m, over a few scales.
double Relief(double x, double y, double size) {
  const double u = 2.0 * std::numbers::pi * x / size;
  const double v = 2.0 * std::numbers::pi * y / size;
  return 2500.0 * std::sin(1.3 * u + 0.4) * std::cos(0.9 * v) - 500.0 +
         1200.0 * std::sin(7.1 * u + 3.3 * v) * std::cos(5.3 * v - 1.1) +
         400.0 * std::sin(29.0 * u - 17.0 * v + 0.7) + 150.0 * std::cos(91.0 * u + 53.0 * v);
}

double MinusRoot(double h) { return -(h > 0.0 ? h * kRho : h * (kRho - kWater)) / kDelrho; }

double PeakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

bool WriteDoubles(const std::string& path, const std::vector<double>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(double)));
  return static_cast<bool>(out);
}

int Generate(const std::string& path, std::size_t n, double spacing) {
  std::vector<double> values(n * n);
  const double size = static_cast<double>(n) * spacing;
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      values[j * n + i] = MinusRoot(
          Relief(static_cast<double>(i) * spacing, static_cast<double>(j) * spacing, size));
    }
  }
  return WriteDoubles(path, values) ? 0 : 1;
}

int Series(const std::string& path, std::size_t n, double spacing, int terms,
           const std::string& outPath, bool quiet) {
  PlanarGrid surface(n, n, spacing, spacing);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(surface.values.data()),
          static_cast<std::streamsize>(n * n * sizeof(double)));
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  for (double& v : surface.values) {
    v += kNormalLevel;
  }
  const auto start = std::chrono::steady_clock::now();
  RecordedMessages messages;
  regional::SeriesSettings settings;
  settings.terms = terms;
  const auto result = regional::LayerGravityBySeries(
      regional::CompensationLayer(surface, kNormalLevel, kDelrho), settings, messages);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!result || !WriteDoubles(outPath, result->correction.values)) {
    return 1;
  }
  const auto [low, high] =
      std::minmax_element(result->correction.values.begin(), result->correction.values.end());
  if (quiet) {
    return 0;
  }
  std::fprintf(stderr,
               "  series %zu x %zu, N = %d: %.3f s computing, peak %.1f bytes a node, last term at "
               "most %.2g mGal, correction %.1f to %.1f mGal\n",
               n, n, terms, seconds, PeakBytes() / static_cast<double>(n * n),
               result->lastTermBound, *low, *high);
  return 0;
}

int Prisms(std::size_t columns, std::size_t stationCount) {
  PlanarGrid surface(columns, columns, 1000.0, 1000.0);
  for (std::size_t j = 0; j < columns; ++j) {
    for (std::size_t i = 0; i < columns; ++i) {
      surface.At(i, j) = kNormalLevel + MinusRoot(Relief(static_cast<double>(i) * 1000.0,
                                                         static_cast<double>(j) * 1000.0,
                                                         1000.0 * static_cast<double>(columns)));
    }
  }
  const regional::MassLayer layer = regional::CompensationLayer(surface, kNormalLevel, kDelrho);
  std::vector<regional::Station> stations;
  for (std::size_t s = 0; s < stationCount; ++s) {
    const double t = static_cast<double>(s) / static_cast<double>(stationCount);
    stations.push_back({t * 1000.0 * static_cast<double>(columns),
                        (1.0 - t) * 1000.0 * static_cast<double>(columns), 500.0 * t});
  }
  double best = 0.0;
  for (int run = 0; run < 3; ++run) {
    RecordedMessages messages;
    const auto start = std::chrono::steady_clock::now();
    const auto gravity = regional::LayerGravityByPrisms(layer, stations, messages);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!gravity) {
      return 1;
    }
    best = std::max(best, static_cast<double>(columns * columns * stationCount) / seconds);
  }
  std::printf("  prisms, %zu x %zu columns at %zu stations: %.3g columns x stations per second\n",
              columns, columns, stationCount, best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 5) {
    return Generate(argv[2], std::strtoul(argv[3], nullptr, 10), std::strtod(argv[4], nullptr));
  }
  if (mode == "series" && (argc == 7 || (argc == 8 && std::string(argv[7]) == "quiet"))) {
    return Series(argv[2], std::strtoul(argv[3], nullptr, 10), std::strtod(argv[4], nullptr),
                  std::atoi(argv[5]), argv[6], argc == 8);
  }
  if (mode == "prisms" && argc == 4) {
    return Prisms(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
  }
  std::fprintf(stderr,
               "usage: %s generate FILE N SPACING | series FILE N SPACING TERMS OUT [quiet] | prisms "
               "COLUMNS STATIONS\n",
               argv[0]);
  return 2;
}
