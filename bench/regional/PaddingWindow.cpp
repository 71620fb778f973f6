// Which padding lets the flexure of a window stand for the flexure of the world around it.
//
// A smooth random topography of 2048 x 2048 nodes at 1 km (SmoothTopography.h) is the
// world: its flexure, computed as periodic, is exact. The 512 x 512 window at its centre is flexed alone under each padding
// mode and margin, and compared with the world's root there; so are the eight windows
// around it, half a window apart. For each distance d from the window's nearest edge (in
// flexural lengths alpha), the table gives the largest error over the nodes at least d
// inside, in all nine windows, as a percentage of the RMS of the world's root; and the
// distance beyond which every node is within 1 % and within 0.1 % (- when none is).
//
//   regional_padding_window [TE_KM ...]      (default 5, 10 and 20)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/regional/SmoothTopography.h"
#include "models/regional/Flexure.h"

namespace {

using palvick::RecordedMessages;
using palvick::regional::FlexuralLength;
using palvick::regional::FlexuralRoot;
using palvick::regional::FlexureSettings;
using palvick::spectral::Padding;
using palvick::spectral::PlanarGrid;

constexpr std::size_t kWorld = 2048;
constexpr std::size_t kWindow = 512;
constexpr double kSpacing = 1000.0;

PlanarGrid Window(const PlanarGrid& world, std::size_t firstX, std::size_t firstY) {
  PlanarGrid window(kWindow, kWindow, world.dx, world.dy);
  for (std::size_t j = 0; j < kWindow; ++j) {
    for (std::size_t i = 0; i < kWindow; ++i) {
      window.At(i, j) = world.At(firstX + i, firstY + j);
    }
  }
  return window;
}

// The central window and the eight around it.
constexpr std::size_t kFirsts[] = {(kWorld - kWindow) / 2 - kWindow / 2, (kWorld - kWindow) / 2,
                                   (kWorld - kWindow) / 2 + kWindow / 2};

// Largest error over the nodes at least d nodes from the nearest edge, for every d.
std::vector<double> ErrorBeyond(const PlanarGrid& got, const PlanarGrid& want) {
  std::vector<double> atDistance(kWindow / 2, 0.0);
  for (std::size_t j = 0; j < kWindow; ++j) {
    for (std::size_t i = 0; i < kWindow; ++i) {
      const std::size_t d = std::min({i, j, kWindow - 1 - i, kWindow - 1 - j});
      atDistance[d] = std::max(atDistance[d], std::abs(got.At(i, j) - want.At(i, j)));
    }
  }
  for (std::size_t d = atDistance.size() - 1; d-- > 0;) {
    atDistance[d] = std::max(atDistance[d], atDistance[d + 1]);
  }
  return atDistance;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> thicknesses;
  for (int a = 1; a < argc; ++a) {
    thicknesses.push_back(std::atof(argv[a]) * 1000.0);
  }
  if (thicknesses.empty()) {
    thicknesses = {5000.0, 10000.0, 20000.0};
  }
  const PlanarGrid world = palvick::bench::SmoothTopography(kWorld, kSpacing, 2048);
  RecordedMessages messages;
  const double distances[] = {0.0, 0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0};
  for (const double te : thicknesses) {
    FlexureSettings settings;
    settings.te = te;
    settings.rho = 2.8;
    settings.delrho = 0.5;
    settings.padding = Padding::kNone;
    const double alpha = FlexuralLength(settings);
    const PlanarGrid worldRoot = FlexuralRoot(world, settings, messages);
    double sum2 = 0.0;
    for (const double v : worldRoot.values) {
      sum2 += v * v;
    }
    const double rms = std::sqrt(sum2 / static_cast<double>(worldRoot.values.size()));
    // Distances a window's half reaches.
    std::vector<double> shown;
    for (const double d : distances) {
      if (d * alpha < 0.5 * kWindow * kSpacing) {
        shown.push_back(d);
      }
    }
    std::printf("\nTe %.0f km, rho 2.8, delrho 0.5: alpha %.1f km; windows of %zu km; root RMS %.0f m\n\n",
                te / 1000.0, alpha / 1000.0, kWindow, rms);
    std::printf("| padding | margin");
    for (const double d : shown) {
      std::printf(" | %.1f a", d);
    }
    std::printf(" | 1 %% beyond | 0.1 %% beyond |\n|---|---");
    for (std::size_t k = 0; k < shown.size() + 2; ++k) {
      std::printf("|---:");
    }
    std::printf("|\n");
    for (const double margin : {0.0, 1.0, 2.0, 3.0, 4.0, 8.0}) {
      for (const Padding padding : palvick::spectral::kPaddings) {
        if ((padding == Padding::kNone) != (margin == 0.0)) {
          continue;
        }
        settings.padding = padding;
        settings.marginMetres = margin * alpha;
        std::vector<double> error(kWindow / 2, 0.0);
        for (const std::size_t firstY : kFirsts) {
          for (const std::size_t firstX : kFirsts) {
            const std::vector<double> one = ErrorBeyond(
                FlexuralRoot(Window(world, firstX, firstY), settings, messages), Window(worldRoot, firstX, firstY));
            for (std::size_t d = 0; d < error.size(); ++d) {
              error[d] = std::max(error[d], one[d]);
            }
          }
        }
        std::printf("| %s | %.0f a", std::string(PaddingName(padding)).c_str(), margin);
        for (const double d : shown) {
          std::printf(" | %.2f", 100.0 * error[static_cast<std::size_t>(std::lround(d * alpha / kSpacing))] / rms);
        }
        const auto beyond = [&](double fraction) {
          std::size_t d = 0;
          while (d < error.size() && error[d] > fraction * rms) {
            ++d;
          }
          char text[32] = "-";
          if (d < error.size()) {
            std::snprintf(text, sizeof text, "%.1f a", static_cast<double>(d) * kSpacing / alpha);
          }
          return std::string(text);
        };
        std::printf(" | %s | %s |\n", beyond(0.01).c_str(), beyond(0.001).c_str());
      }
    }
  }
  return 0;
}
