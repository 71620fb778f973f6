// The regional operators out of core give their in-memory results: the flexure of a load
// and Parker's series of a layer, under every padding, on odd and even sizes, with a
// budget small enough to force the scratch file (down to one row a band and one column a
// block) and one that leaves a remainder band and block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/files/OutputFile.h"
#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "tests/models/regional/CancelAfter.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::regional {
namespace {

using spectral::Padding;
using spectral::PlanarGrid;
using spectral::TransformRoom;

// Smooth hills and basins with a few blank nodes, heights in metres.
PlanarGrid Terrain(std::size_t nx, std::size_t ny, double spacing, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
  const double a = phase(random);
  const double b = phase(random);
  PlanarGrid grid(nx, ny, spacing, spacing);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      const double x = static_cast<double>(i) / static_cast<double>(nx);
      const double y = static_cast<double>(j) / static_cast<double>(ny);
      grid.At(i, j) = 800.0 * std::sin(7.0 * x + a) * std::cos(5.0 * y + b) + 300.0 * x - 150.0 * y * y + 400.0;
    }
  }
  grid.At(nx / 3, ny / 2) = std::numeric_limits<double>::quiet_NaN();
  return grid;
}

// The largest difference, over the largest magnitude of expected; blanks must match.
double RelativeDifference(const PlanarGrid& expected, const PlanarGrid& actual) {
  EXPECT_EQ(expected.values.size(), actual.values.size());
  double largest = 0.0;
  double difference = 0.0;
  for (std::size_t k = 0; k < std::min(expected.values.size(), actual.values.size()); ++k) {
    EXPECT_EQ(std::isnan(expected.values[k]), std::isnan(actual.values[k])) << k;
    if (!std::isnan(expected.values[k])) {
      largest = std::max(largest, std::fabs(expected.values[k]));
      difference = std::max(difference, std::fabs(expected.values[k] - actual.values[k]));
    }
  }
  return difference / largest;
}

class CountingMessages final : public IMessages {
 public:
  void ShowMessage(const std::string&) override {}
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    EXPECT_GE(done, last);
    EXPECT_LE(done, total);
    last = done;
    lastTotal = total;
  }
  std::uint64_t last = 0;
  std::uint64_t lastTotal = 0;
};

enum class Model { kFlexure, kSeries, kSeriesVaryingContrast };

struct Case {
  Model model;
  Padding padding;  // flexure; the series pads with its mean margin
  double marginDepths;  // the series' margin (0: periodic)
  std::size_t nx;
  std::size_t ny;
  std::uint64_t budget;  // bytes
  // Node spacing, m: at 200 m the series needs the spectrum in fewer than a fifth of its
  // columns (e^(-|k| z) negligible beyond), and leaves the others out.
  double spacing = 2000.0;
};

std::string Describe(const Case& c) {
  const char* model = c.model == Model::kFlexure ? "flexure" : c.model == Model::kSeries ? "series" : "series, varying contrast";
  return std::string(model) + " " + std::string(spectral::PaddingName(c.padding)) + " margin " +
         std::to_string(c.marginDepths) + " " + std::to_string(c.nx) + " x " + std::to_string(c.ny) +
         " budget " + std::to_string(c.budget) + " spacing " + std::to_string(c.spacing);
}

TEST(OutOfCore, EqualsInMemory) {
  std::vector<Case> cases;
  for (const Padding padding : spectral::kPaddings) {
    cases.push_back({Model::kFlexure, padding, 0.0, 37, 23, 1});
    cases.push_back({Model::kFlexure, padding, 0.0, 50, 41, 3000});
  }
  for (const double margin : {0.0, 10.0}) {
    cases.push_back({Model::kSeries, Padding::kMean, margin, 31, 17, 1});
    cases.push_back({Model::kSeries, Padding::kMean, margin, 40, 33, 5000});
    cases.push_back({Model::kSeriesVaryingContrast, Padding::kMean, margin, 29, 35, 7000});
  }
  // Periodic: a margin of 10 depths is thousands of nodes at 200 m.
  cases.push_back({Model::kSeries, Padding::kMean, 0.0, 40, 33, 5000, 200.0});
  cases.push_back({Model::kSeriesVaryingContrast, Padding::kMean, 0.0, 29, 35, 7000, 200.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    ScratchFile scratch;
    ASSERT_TRUE(scratch.Open(""));
    const TransformRoom outOfCore{c.budget, scratch.Descriptor()};
    const PlanarGrid terrain = Terrain(c.nx, c.ny, c.spacing, static_cast<unsigned>(c.nx * 31 + c.ny));
    CountingMessages inMemory;
    CountingMessages throughScratch;
    if (c.model == Model::kFlexure) {
      FlexureSettings settings;
      settings.te = 15000.0;
      settings.padding = c.padding;
      settings.marginMetres = 20000.0;
      std::size_t ny = 0;
      const std::size_t nx = FlexureTransformNodes(c.nx, c.ny, c.spacing, c.spacing, settings, ny);
      ASSERT_TRUE(spectral::NeedsScratch(nx, ny, false, outOfCore));
      const PlanarGrid expected = FlexuralRoot(terrain, settings, inMemory);
      const PlanarGrid actual = FlexuralRoot(terrain, settings, throughScratch, outOfCore);
      EXPECT_LE(RelativeDifference(expected, actual), 1e-12);
    } else {
      PlanarGrid surface = terrain;
      PlanarGrid contrast = terrain;
      for (std::size_t k = 0; k < surface.values.size(); ++k) {
        surface.values[k] = -30000.0 - terrain.values[k] * 2.67 / 0.35;
        contrast.values[k] = 0.35 + 1e-4 * terrain.values[k];
      }
      MassLayer layer = CompensationLayer(surface, -30000.0, 0.35);
      if (c.model == Model::kSeriesVaryingContrast) {
        layer.contrast.grid = &contrast;
      }
      const SeriesSettings settings{4, 0.0, c.marginDepths};
      const auto [nx, ny] = SeriesTransformSize(layer, MeansOf(layer), settings);
      ASSERT_TRUE(spectral::NeedsScratch(nx, ny, true, outOfCore));
      const auto expected = LayerGravityBySeries(layer, settings, inMemory);
      const auto actual = LayerGravityBySeries(layer, settings, throughScratch, outOfCore);
      ASSERT_TRUE(expected && actual);
      EXPECT_LE(RelativeDifference(expected->correction, actual->correction), 1e-12);
      EXPECT_NEAR(actual->lastTermBound, expected->lastTermBound, 1e-12 * expected->lastTermBound);
    }
    EXPECT_EQ(throughScratch.last, throughScratch.lastTotal);
    EXPECT_EQ(inMemory.last, inMemory.lastTotal);
  }
}

// A cancel asked in the middle of an out-of-core pass ends the run at the next band or
// block, with nothing.
TEST(OutOfCore, CancelStopsEveryPass) {
  const PlanarGrid terrain = Terrain(40, 30, 2000.0, 7);
  FlexureSettings settings;
  settings.te = 15000.0;
  settings.marginMetres = 20000.0;
  PlanarGrid surface = terrain;
  for (double& value : surface.values) {
    value = -30000.0 - value * 2.67 / 0.35;
  }
  const MassLayer layer = CompensationLayer(surface, -30000.0, 0.35);
  // Flexure's one pass is 13 bands of rows, 16 blocks of columns and 13 bands back at
  // this budget: asks in the row pass, the column pass and the way back; the series'
  // later ones fall in later terms.
  for (const int asks : {0, 3, 20, 40, 90, 200}) {
    ScratchFile scratch;
    ASSERT_TRUE(scratch.Open(""));
    const TransformRoom room{2000, scratch.Descriptor()};
    if (asks < 42) {
      CancelAfter flexureCancel(asks);
      EXPECT_EQ(FlexuralRoot(terrain, settings, flexureCancel, room).nx, 0U) << asks;
    }
    CancelAfter seriesCancel(asks);
    EXPECT_FALSE(LayerGravityBySeries(layer, {}, seriesCancel, room)) << asks;
  }
}

// A scratch file that cannot be written is a failure the run reports, never a result.
TEST(OutOfCore, UnwritableScratchThrows) {
  const PlanarGrid terrain = Terrain(20, 20, 2000.0, 9);
  FlexureSettings settings;
  settings.te = 15000.0;
  RecordedMessages messages;
  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  EXPECT_THROW(FlexuralRoot(terrain, settings, messages, TransformRoom{1, readOnly}), std::runtime_error);
  ::close(readOnly);
}

}  // namespace
}  // namespace palvick::regional
