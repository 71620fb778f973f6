// The isostatic correction of every model on a real relief, by Parker's series (the run's
// default) against the prisms (--method prisms), both through the grid run.
//
// The relief is GMT's Kilauea DEM (30 m nodes, UTM), every 16th node of the rows north of
// the coast (its sea is blank): 54 x 35 nodes 480 m apart, 26 x 16 km, 300 to 1494 m. A
// crop of a few thousand of its own nodes would span 2 km, a fifteenth of the compensation
// depth, and its correction would be the mean root's slab and nothing else.
//
// Even so the window is narrower than one compensation depth: what lies beyond it matters
// at every node. The series takes the masses to go on at their mean levels beyond the
// window (and the window to repeat, far away); the prisms take nothing there. So the series
// is expected to be the prisms plus the pull of that mean layer outside the window: the
// infinite slab less the block under the window, a closed form, about 100 mGal here. What
// is left is the series' own error: the window's periodic copies (0.02 mGal for Airy) and,
// for Pratt, whose masses reach the observation level at the summit, the truncation of the
// series after its fourth term there (0.045 mGal; 0.013 with eight terms).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "runs/Calc.h"
#include "formats/GridDetection.h"
#include "models/regional/GravityConstants.h"
#include "models/regional/Prisms.h"
#include "tests/support/SharedGrids.h"

namespace palvick {
namespace {

using namespace testing;

constexpr char kRealRelief[] = "gmt_Kilauea.utm.nc";
constexpr std::uint32_t kStep = 16;       // nodes of the file per node of the relief
constexpr std::uint32_t kFirstRow = 240;  // the southern rows hold the sea's blanks

// Every value of a grid file, read by our own readers; NaN for blank.
std::vector<double> ReadGrid(const std::string& path, GridGeometry* geometry = nullptr) {
  std::vector<double> values;
  for (const float v : ReadValues(path, geometry)) {
    values.push_back(IsBlankValue(v) ? std::nan("") : static_cast<double>(v));
  }
  return values;
}

// Every kStep-th node of the real relief from kFirstRow on.
GridSpec ThinnedRelief(const std::string& path) {
  GridGeometry g;
  const std::vector<double> all = ReadGrid(path, &g);
  GridSpec relief;
  if (all.empty()) {
    return relief;
  }
  relief.dx = g.dx * kStep;
  relief.dy = g.dy * kStep;
  relief.xmin = g.xmin;
  relief.ymin = g.ymin + kFirstRow * g.dy;
  for (std::uint32_t j = kFirstRow; j < g.nrow; j += kStep) {
    ++relief.nrow;
    relief.ncol = 0;
    for (std::uint32_t i = 0; i < g.ncol; i += kStep) {
      ++relief.ncol;
      const double h = all[std::size_t{j} * g.ncol + i];
      relief.values.push_back(std::isnan(h) ? kBlankValue : static_cast<float>(h));
    }
  }
  return relief;
}

struct ModelCase {
  const char* name;
  ModelKind kind;
  const char* depth;  // m
  const char* te;     // km (flexure)
  const char* ice;    // m, a constant
  bool sediments;     // a grid of the relief's nodes, written by the test
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class RealGridCorrection : public ::testing::TestWithParam<ModelCase> {
 protected:
  // The request's quantity on the relief, as a Surfer 6 grid read back; method as given.
  std::vector<double> Run(RunRequest request, Quantity quantity,
                          std::optional<GravityMethod> method, const char* name) {
    request.outName = dir_.File(name);
    request.model.quantity = quantity;
    request.model.method = method;
    EventLog log;
    const bool done = RunGridCalc(request, log);
    EXPECT_TRUE(done) << name << ": " << (log.texts.empty() ? "" : log.texts[0]);
    return done ? ReadGrid(request.outName) : std::vector<double>{};
  }

  TempDir dir_;
};

TEST_P(RealGridCorrection, SeriesIsThePrismsAndTheMeanLayerBeyondTheWindow) {
  const ModelCase& c = GetParam();
  const std::filesystem::path path = kSharedGrids / kRealRelief;
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no " << path;
  }
#ifndef PALVICK_TEST_GDAL
  GTEST_SKIP() << "netCDF-4 is read through GDAL";
#endif
  const GridSpec relief = ThinnedRelief(path.string());
  ASSERT_EQ(relief.ncol * relief.nrow, 54U * 35U);
  double top = 0.0;
  for (const float h : relief.values) {
    ASSERT_FALSE(IsBlankValue(h));
    top = std::max(top, static_cast<double>(h));
  }
  WriteInputGrid(dir_.File("relief.grd"), relief, Encoding::kSurfer6);

  RunRequest request;
  request.inputType = InputType::kGrid;
  request.gridName = dir_.File("relief.grd");
  request.outputType = OutputType::kGrid;
  request.gridFormat = GridFormat::kSurfer6;
  request.rhoText = "2.67";
  request.delrhoText = "0.35";
  request.depthText = c.depth;
  request.model.kind = c.kind;
  request.flexure.te = c.te;
  request.model.ice = c.ice;
  if (c.sediments) {
    GridSpec sediments = relief;
    for (std::uint32_t j = 0; j < relief.nrow; ++j) {
      for (std::uint32_t i = 0; i < relief.ncol; ++i) {
        sediments.values[std::size_t{j} * relief.ncol + i] =
            static_cast<float>(250.0 + 200.0 * std::sin(0.3 * i) * std::cos(0.2 * j));
      }
    }
    WriteInputGrid(dir_.File("sediments.grd"), sediments, Encoding::kSurfer6);
    request.model.sediments = dir_.File("sediments.grd");
    request.model.sedimentDensityText = "2.4";
  }
  const bool pratt = c.kind == ModelKind::kPratt;
  double observation = 0.0;
  if (pratt) {
    // The level the series raises Pratt's observation to, the top of the masses, given
    // to both methods.
    char level[32];
    std::snprintf(level, sizeof level, "%.9g", top);
    request.model.observationHeightText = level;
    observation = std::stod(level);
  }

  // The layer's mean: the levels of its surfaces and its contrast over the columns.
  const double depth = std::stod(c.depth);
  const std::vector<double> columns =
      Run(request, pratt ? Quantity::kDensityContrast : Quantity::kRoot, std::nullopt, "m.grd");
  const std::vector<double> series = Run(request, Quantity::kCorrection, std::nullopt, "s.grd");
  const std::vector<double> prisms =
      Run(request, Quantity::kCorrection, GravityMethod::kPrisms, "p.grd");
  ASSERT_EQ(columns.size(), relief.values.size());
  ASSERT_EQ(series.size(), relief.values.size());
  ASSERT_EQ(prisms.size(), relief.values.size());
  double upper = 0.0;
  double lower = 0.0;
  double contrast = 0.0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    ASSERT_FALSE(std::isnan(columns[k])) << k;
    upper += pratt ? relief.values[k] : depth;
    lower += pratt ? depth : depth - columns[k];
    contrast += pratt ? columns[k] : -0.35;
  }
  const auto n = static_cast<double>(columns.size());
  upper /= n;
  lower /= n;
  contrast /= n;
  const double slab = 2.0 * std::numbers::pi * regional::kGravitationalConstant *
                      regional::kKilogramsPerCubicMetre *
                      regional::kMilligalPerMetrePerSecondSquared * contrast * (upper - lower);
  // The columns' cells under the window.
  const regional::Prism window{relief.xmin - 0.5 * relief.dx,
                               relief.xmin + (relief.ncol - 0.5) * relief.dx,
                               relief.ymin - 0.5 * relief.dy,
                               relief.ymin + (relief.nrow - 0.5) * relief.dy,
                               lower,
                               upper,
                               contrast};

  double worst = 0.0;
  double beyond = 0.0;
  for (std::uint32_t j = 0; j < relief.nrow; ++j) {
    for (std::uint32_t i = 0; i < relief.ncol; ++i) {
      const std::size_t k = std::size_t{j} * relief.ncol + i;
      const regional::Station station{relief.xmin + i * relief.dx, relief.ymin + j * relief.dy,
                                      observation};
      const double outside = slab - regional::PrismGravity(window, station);
      ASSERT_FALSE(std::isnan(series[k]) || std::isnan(prisms[k])) << k;
      worst = std::max(worst, std::abs(series[k] - (prisms[k] + outside)));
      beyond = std::max(beyond, std::abs(outside));
    }
  }
  EXPECT_LT(worst, 0.05) << "the mean layer beyond the window pulls up to " << beyond << " mGal";
}

INSTANTIATE_TEST_SUITE_P(
    Models, RealGridCorrection,
    ::testing::Values(ModelCase{"Airy", ModelKind::kAiry, "-30000", "", "", false},
                      ModelCase{"AiryIceAndSediments", ModelKind::kAiry, "-30000", "", "150", true},
                      ModelCase{"Flexure", ModelKind::kFlexure, "-30000", "10", "", false},
                      ModelCase{"Pratt", ModelKind::kPratt, "-100000", "", "", false}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace palvick
