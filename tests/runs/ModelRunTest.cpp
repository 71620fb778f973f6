// The model runs on grids and points: layers (grids and constants), the mask, Pratt and
// flexure through the run frame, checked against the column formulas and the Airy run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "runs/Calc.h"
#include "platform/Exceptions.h"
#include "platform/files/OutputRoom.h"
#include "formats/text/ResultTables.h"
#include "formats/GridDetection.h"
#include "tests/support/FormatsTable.h"
#ifdef PALVICK_TEST_GDAL
#include "tests/support/GdalFiles.h"
#endif

namespace palvick {
namespace {

using namespace testing;

// A grid of ncol x nrow nodes, 1000 m apart, its values from f(i, j).
template <typename F>
GridSpec Field(std::uint32_t ncol, std::uint32_t nrow, F f) {
  GridSpec grid{ncol, nrow, 0.0, 0.0, 1000.0, 1000.0, {}};
  for (std::uint32_t j = 0; j < nrow; ++j) {
    for (std::uint32_t i = 0; i < ncol; ++i) {
      grid.values.push_back(static_cast<float>(f(i, j)));
    }
  }
  return grid;
}

class ModelRuns : public ::testing::Test {
 protected:
  // A Surfer 6 float result grid of the request on the heights.
  std::vector<float> Run(const GridSpec& heights, RunRequest request,
                         std::vector<std::string>* texts = nullptr) {
    WriteInputGrid(dir_.File("h.grd"), heights, Encoding::kSurfer6);
    request.inputType = InputType::kGrid;
    request.gridName = dir_.File("h.grd");
    request.outName = dir_.File("out.grd");
    request.outputType = OutputType::kGrid;
    request.gridFormat = GridFormat::kSurfer6;
    EventLog log;
    const bool done = RunGridCalc(request, log);
    if (texts != nullptr) {
      *texts = log.texts;
      return {};
    }
    EXPECT_TRUE(done) << (log.texts.empty() ? "" : log.texts[0]);
    return ReadValues(request.outName);
  }
  std::string Layer(const char* name, const GridSpec& grid) {
    WriteInputGrid(dir_.File(name), grid, Encoding::kSurfer6);
    return dir_.File(name);
  }

  TempDir dir_;
};

RunRequest Settings(const char* rho, const char* delrho, const char* depth = "-30000") {
  RunRequest request;
  request.rhoText = rho;
  request.delrhoText = delrho;
  request.depthText = depth;
  return request;
}

TEST_F(ModelRuns, IceGridOrConstantOnBedrock) {
  // Bedrock 500 m under 2000 m of ice: RET 1186.891 m, root 9054.29 m (rho 2.67, 0.35).
  const GridSpec bedrock = Field(4, 3, [](auto, auto) { return 500.0; });
  GridSpec ice = Field(4, 3, [](auto, auto) { return 2000.0; });
  ice.values[5] = kBlankValue;  // no thickness known: no result
  for (const bool asGrid : {true, false}) {
    RunRequest request = Settings("2.67", "0.35");
    request.model.ice = asGrid ? Layer("ice.grd", ice) : "2000";
    const std::vector<float> roots = Run(bedrock, request);
    request.model.quantity = Quantity::kRet;
    const std::vector<float> rets = Run(bedrock, request);
    ASSERT_EQ(roots.size(), 12U);
    for (std::size_t k = 0; k < roots.size(); ++k) {
      if (asGrid && k == 5) {
        EXPECT_TRUE(IsBlankValue(roots[k]));
        continue;
      }
      EXPECT_NEAR(roots[k], 9054.2857, 2e-3) << k;
      EXPECT_NEAR(rets[k], 1186.8914, 2e-4) << k;
    }
  }
}

TEST_F(ModelRuns, MaskMakesLandBelowSeaLevelDry) {
  const GridSpec heights = Field(3, 2, [](auto i, auto) { return i == 0 ? -400.0 : 250.0; });
  const GridSpec mask = Field(3, 2, [](auto i, auto j) { return j == 0 && i == 0 ? 1.0 : 0.0; });
  RunRequest request = Settings("2.67", "0.35");
  request.model.mask = Layer("mask.grd", mask);
  const std::vector<float> roots = Run(heights, request);
  ASSERT_EQ(roots.size(), 6U);
  EXPECT_NEAR(roots[0], -400.0 * 2.67 / 0.35, 1e-3);            // land by the mask
  EXPECT_NEAR(roots[3], -400.0 * (2.67 - 1.027) / 0.35, 1e-3);  // sea by the mask
  EXPECT_NEAR(roots[1], 250.0 * 2.67 / 0.35, 1e-3);             // land above the sea: still land
}

TEST_F(ModelRuns, LayerGridOfOtherNodesRefusedOrResampled) {
  const GridSpec heights = Field(5, 4, [](auto, auto) { return 1000.0; });
  // Ice on a grid twice as fine, over part of the heights' extent: linear in x and y, so
  // bilinear resampling gives it exactly where it reaches.
  GridSpec ice{7, 5, 0.0, 0.0, 500.0, 500.0, {}};
  for (std::uint32_t j = 0; j < 5; ++j) {
    for (std::uint32_t i = 0; i < 7; ++i) {
      ice.values.push_back(static_cast<float>(100.0 + 0.1 * (i * 500.0) + 0.2 * (j * 500.0)));
    }
  }
  RunRequest request = Settings("2.67", "0.35");
  request.model.ice = Layer("ice.grd", ice);
  request.model.quantity = Quantity::kRet;
  std::vector<std::string> texts;
  Run(heights, request, &texts);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("does not have the nodes of the height grid"), std::string::npos);

  request.model.resample = true;
  const std::vector<float> rets = Run(heights, request);
  ASSERT_EQ(rets.size(), 20U);
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t i = 0; i < 5; ++i) {
      const float ret = rets[j * 5 + i];
      if (i * 1000.0 > 3000.0 || j * 1000.0 > 2000.0) {
        EXPECT_TRUE(IsBlankValue(ret)) << i << " " << j;
      } else {
        const double thickness = 100.0 + 0.1 * i * 1000.0 + 0.2 * j * 1000.0;
        EXPECT_NEAR(ret, 1000.0 + thickness * 0.917 / 2.67, 1e-3) << i << " " << j;
      }
    }
  }
}

TEST_F(ModelRuns, PrattDensities) {
  // rho 2.8, water 1.0, D 100 km: 2.745098 at 2000 m, 2.875 at 4000 m of sea.
  const GridSpec heights = Field(2, 2, [](auto i, auto) { return i == 0 ? 2000.0 : -4000.0; });
  RunRequest request = Settings("2.8", "0.5", "-100000");
  request.model.kind = ModelKind::kPratt;
  request.model.waterDensityText = "1.0";
  const std::vector<float> densities = Run(heights, request);
  ASSERT_EQ(densities.size(), 4U);
  EXPECT_NEAR(densities[0], 2.745098, 1e-6);
  EXPECT_NEAR(densities[1], 2.875, 1e-6);
  request.model.quantity = Quantity::kDensityContrast;
  const std::vector<float> contrasts = Run(heights, request);
  EXPECT_NEAR(contrasts[0], 2.745098 - 2.8, 1e-6);
}

TEST_F(ModelRuns, ProblemsNamedBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    void (*set)(ModelRequest&);
    const char* message;
  };
  const Case cases[] = {
      {"pratt root",
       [](ModelRequest& m) {
         m.kind = ModelKind::kPratt;
         m.quantity = Quantity::kRoot;
       },
       "The Pratt model computes density, density-contrast, not root"},
      {"sediments without density", [](ModelRequest& m) { m.sediments = "200"; },
       "A sediment layer needs its density (--sediment-density)"},
  };
  const GridSpec heights = Field(2, 2, [](auto, auto) { return 100.0; });
  for (const Case& c : cases) {
    RunRequest request;
    c.set(request.model);
    std::vector<std::string> texts;
    Run(heights, request, &texts);
    ASSERT_EQ(texts.size(), 1U) << c.name;
    EXPECT_EQ(texts[0], c.message) << c.name;
  }
}

// Te = 0 is the Airy root on every node, edges and blanks included, under every padding.
TEST_F(ModelRuns, FlexureOfNoStrengthIsTheAiryRoot) {
  GridSpec heights = Field(37, 23, [](auto i, auto j) {
    return 3000.0 * std::sin(0.31 * i) * std::cos(0.17 * j) - 800.0;
  });
  heights.values[40] = kBlankValue;
  const std::vector<float> airy = Run(heights, Settings("2.67", "0.34"));
  for (const char* padding : {"", "none", "zero", "mean", "edge", "mirror", "symmetric"}) {
    RunRequest request = Settings("2.67", "0.34");
    request.model.kind = ModelKind::kFlexure;
    request.flexure.te = std::string("0");
    request.flexure.padding = padding;
    const std::vector<float> flexed = Run(heights, request);
    ASSERT_EQ(flexed.size(), airy.size());
    for (std::size_t k = 0; k < airy.size(); ++k) {
      if (IsBlankValue(airy[k])) {
        EXPECT_TRUE(IsBlankValue(flexed[k])) << padding << " " << k;
      } else {
        EXPECT_NEAR(flexed[k], airy[k], 1e-6 * std::fabs(airy[k]) + 1e-6) << padding << " " << k;
      }
    }
  }
}

// Pratt's masses reach up to the topography: the series, which sums their pull from above
// them only, raises the observation level to their top and says so; prisms sum it where
// asked, and say nothing of a level.
TEST_F(ModelRuns, PrattCorrectionRaisesTheLevelForTheSeriesOnly) {
  class NotedLog final : public EventLog {
   public:
    void ShowNote(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
  };
  const GridSpec heights = Field(12, 9, [](auto i, auto j) { return 100.0 * i + 50.0 * j; });
  WriteInputGrid(dir_.File("h.grd"), heights, Encoding::kSurfer6);
  for (const GravityMethod method : {GravityMethod::kSeries, GravityMethod::kPrisms}) {
    SCOPED_TRACE(method == GravityMethod::kSeries ? "series" : "prisms");
    RunRequest request = GridRequest(dir_.File("h.grd"), dir_.File("c.grd"), 1);
    request.gridFormat = GridFormat::kSurfer6;
    request.model.kind = ModelKind::kPratt;
    request.model.quantity = Quantity::kCorrection;
    request.model.method = method;
    NotedLog log;
    ASSERT_TRUE(RunGridCalc(request, log));
    const bool raised =
        std::any_of(log.notes.begin(), log.notes.end(), [](const std::string& note) {
          return note.starts_with("Observation level raised to 1500 m");
        });
    EXPECT_EQ(raised, method == GravityMethod::kSeries);
  }
}

// A regional run over its memory budget goes out of core, the grid's values and the
// transforms, says so, and writes the run's values: flexure's root, the correction of
// Airy's and Pratt's masses (Pratt's contrast kept beside its surface), and of flexure's
// (the root kept while the masses' surface is made). With no room for the scratch file
// it is refused and writes nothing.
TEST_F(ModelRuns, RegionalRunsOverTheBudgetRunOutOfCore) {
  class NotedLog final : public EventLog {
   public:
    void ShowNote(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
  };
  const GridSpec heights = Field(41, 27, [](auto i, auto j) {
    return 2500.0 * std::sin(0.23 * i) * std::cos(0.19 * j) + 300.0;
  });
  WriteInputGrid(dir_.File("h.grd"), heights, Encoding::kSurfer6);
  const auto run = [&](ModelKind kind, Quantity quantity, const char* memory,
                       const std::string& out, NotedLog& log) {
    RunRequest request = GridRequest(dir_.File("h.grd"), out, 1);
    request.gridFormat = GridFormat::kSurfer6;
    request.rhoText = "2.67";
    request.delrhoText = "0.34";
    request.model.kind = kind;
    request.model.quantity = quantity;
    if (kind == ModelKind::kFlexure) {
      request.flexure.te = "8";
    }
    request.model.memory = memory;
    return RunGridCalc(request, log);
  };
  const struct {
    ModelKind kind;
    Quantity quantity;
    const char* what;  // the transforms' note
  } cases[] = {
      {ModelKind::kFlexure, Quantity::kRoot, "Flexure"},
      {ModelKind::kAiry, Quantity::kCorrection, "Isostatic correction"},
      {ModelKind::kPratt, Quantity::kCorrection, "Isostatic correction"},
      {ModelKind::kFlexure, Quantity::kCorrection, "Isostatic correction"},
  };
  for (const auto& c : cases) {
    const std::string what = c.what;
    SCOPED_TRACE(std::string(DescribeModel(c.kind).name) + " " +
                 std::string(DescribeQuantity(c.quantity).name));
    const auto noted = [](const NotedLog& log, const std::string& start) {
      return std::any_of(log.notes.begin(), log.notes.end(),
                         [&](const std::string& note) { return note.starts_with(start); });
    };
    NotedLog inMemory;
    ASSERT_TRUE(run(c.kind, c.quantity, "1G", dir_.File("memory.grd"), inMemory));
    EXPECT_TRUE(noted(inMemory, what + " in memory"));
    EXPECT_FALSE(noted(inMemory, "Grid values out of core"));
    NotedLog outOfCore;
    ASSERT_TRUE(run(c.kind, c.quantity, "2K", dir_.File("scratch.grd"), outOfCore));
    ASSERT_FALSE(outOfCore.notes.empty());
    EXPECT_TRUE(outOfCore.notes[0].starts_with("Grid values out of core")) << outOfCore.notes[0];
    EXPECT_TRUE(noted(outOfCore, what + " out of core"));
    const std::vector<float> expected = ReadValues(dir_.File("memory.grd"));
    const std::vector<float> actual = ReadValues(dir_.File("scratch.grd"));
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(actual[k], expected[k], 1e-6 * std::fabs(expected[k]) + 1e-9) << k;
    }
  }

  const ScopedFreeSpaceProbe full(
      [](const std::string&) { return std::optional<std::uint64_t>(1000); });
  NotedLog refused;
  EXPECT_FALSE(run(ModelKind::kFlexure, Quantity::kRoot, "2K", dir_.File("none.grd"), refused));
  ASSERT_EQ(refused.texts.size(), 1U);
  EXPECT_TRUE(refused.texts[0].starts_with("Not enough free space for the scratch file in "))
      << refused.texts[0];
  EXPECT_FALSE(std::filesystem::exists(dir_.File("none.grd")));
}

TEST_F(ModelRuns, ModelTableHasEveryQuantity) {
  const GridSpec heights = Field(2, 2, [](auto i, auto) { return i == 0 ? 500.0 : kBlankValue; });
  WriteInputGrid(dir_.File("h.grd"), heights, Encoding::kSurfer6);
  RunRequest request = GridRequest(dir_.File("h.grd"), dir_.File("t.dat"), 0);
  request.rhoText = "2.67";
  request.delrhoText = "0.35";
  request.model.ice = "2000";
  EventLog log;
  ASSERT_TRUE(RunGridCalc(request, log));
  const std::string blank = std::string(" ") + kBlankNodeText;
  std::string expected =
      " Lambda[deg]     Phi[deg]    Height[m] Airy_depth[m] Airy_depth[m.a.s] Ret[m]\r\n";
  for (const char* y : {"    0.000000", " 1000.000000"}) {
    expected += std::string("    0.000000 ") + y +
                "       500.000    -39054.286      9054.286      1186.891\r\n";
    expected += std::string(" 1000.000000 ") + y + blank + blank + blank + blank + "\r\n";
  }
  EXPECT_EQ(ReadFile(dir_.File("t.dat")), expected);
}

// The correction of a uniform plateau and a uniform sea is the slab of the masses they
// displace, whatever the compensation depth and contrast; the residual is the Bouguer
// anomaly less it, blank where the anomaly is.
TEST_F(ModelRuns, CorrectionOfUniformLoadsAndTheResidual) {
  struct Case {
    ModelKind kind;
    double height;
    const char* depth;
    const char* delrho;
    double correction;  // mGal
  };
  const Case cases[] = {
      {ModelKind::kAiry, 1000.0, "-30000", "0.35", -111.96876},
      {ModelKind::kAiry, 1000.0, "-20000", "0.5", -111.96876},
      {ModelKind::kAiry, -4000.0, "-30000", "0.35", 275.60250},
      // Pratt's columns lack the same mass, whatever their depth.
      {ModelKind::kPratt, 1000.0, "-100000", "0.35", -111.96876},
      {ModelKind::kFlexure, 1000.0, "-30000", "0.35", -111.96876},
  };
  for (const Case& c : cases) {
    const GridSpec heights = Field(6, 5, [&](auto, auto) { return c.height; });
    RunRequest request = Settings("2.67", c.delrho, c.depth);
    request.model.kind = c.kind;
    request.flexure.te = "10";
    request.model.quantity = Quantity::kCorrection;
    const std::vector<float> corrections = Run(heights, request);
    ASSERT_EQ(corrections.size(), 30U);
    for (const float value : corrections) {
      EXPECT_NEAR(value, c.correction, 2e-4) << c.height << " " << c.depth;
    }
  }
  GridSpec bouguer = Field(6, 5, [](auto i, auto) { return -100.0 + i; });
  bouguer.values[7] = kBlankValue;
  RunRequest request = Settings("2.67", "0.35");
  request.model.quantity = Quantity::kResidual;
  request.model.bouguer = Layer("bouguer.grd", bouguer);
  const std::vector<float> residuals = Run(Field(6, 5, [](auto, auto) { return 1000.0; }), request);
  ASSERT_EQ(residuals.size(), 30U);
  for (std::size_t k = 0; k < residuals.size(); ++k) {
    if (k == 7) {
      EXPECT_TRUE(IsBlankValue(residuals[k]));
    } else {
      EXPECT_NEAR(residuals[k], -100.0 + static_cast<double>(k % 6) + 111.96876, 2e-4) << k;
    }
  }
}

// Columns no model can have are refused with the node, before anything is written: a
// layer thinner than nothing or thicker than any layer (a grid or a constant), and Pratt's
// compensation depth at or above a column's solid top.
TEST_F(ModelRuns, ColumnsNoModelCanHaveAreRefusedWithTheirNode) {
  // Heights of 1000 m but a sea floor of -2300 m at node (2, 1), at x 2000, y 1000.
  GridSpec heights = Field(4, 3, [](auto, auto) { return 1000.0; });
  heights.values[1 * 4 + 2] = -2300.0f;
  GridSpec negative = Field(4, 3, [](auto, auto) { return 100.0; });
  negative.values[1 * 4 + 2] = -500.0f;
  GridSpec huge = Field(4, 3, [](auto, auto) { return 100.0; });
  huge.values[2 * 4 + 3] = 1e30f;
  const std::string negativeGrid = Layer("negative.grd", negative);
  const std::string hugeGrid = Layer("huge.grd", huge);
  struct Case {
    ModelKind kind;
    std::string ice;
    std::string sediments;
    const char* depth;
    std::string message;
  };
  const std::vector<Case> cases = {
      {ModelKind::kAiry, negativeGrid, "", "-30000",
       "Ice thickness -500 m of grid " + negativeGrid +
           " at node (2, 1) at x 2000, y 1000 is negative: a layer's thickness is 0 or more"},
      {ModelKind::kPratt, "", hugeGrid, "-100000",
       "Sediment thickness 1e+30 m of grid " + hugeGrid +
           " at node (3, 2) at x 3000, y 2000 is thicker than any layer (at most 100000 m): is "
           "the grid in metres?"},
      {ModelKind::kFlexure, "-5", "", "-30000",
       "Ice thickness -5 m of the constant given is negative: a layer's thickness is 0 or more"},
      {ModelKind::kPratt, "", "", "-500",
       "The compensation depth -500 m is not below the solid top of the column at node (2, 1) "
       "at x 2000, y 1000, -2300 m: Pratt's columns reach down from there to the compensation "
       "depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunRequest request = Settings("2.67", "0.35", c.depth);
    request.model.kind = c.kind;
    request.flexure.te = "10";
    request.model.ice = c.ice;
    request.model.sediments = c.sediments;
    request.model.sedimentDensityText = c.sediments.empty() ? "" : "2.2";
    std::string told;
    try {
      std::vector<std::string> texts;
      (void)Run(heights, request, &texts);
      told = texts.empty() ? "" : texts.back();
    } catch (const Exception& error) {
      told = error.Message();
    }
    EXPECT_EQ(told, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.grd")));
  }
}

// A layer grid without a value at some nodes that have a height makes their results
// blank, and the run says how many.
TEST_F(ModelRuns, NodesALayerMadeBlankAreNoted) {
  class NotedLog final : public EventLog {
   public:
    void ShowNote(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
  };
  GridSpec heights = Field(5, 4, [](auto, auto) { return 800.0; });
  heights.values[0] = kBlankValue;  // blank in both: not the layer's doing
  GridSpec ice = Field(5, 4, [](auto, auto) { return 100.0; });
  ice.values[0] = ice.values[7] = ice.values[19] = kBlankValue;
  WriteInputGrid(dir_.File("h.grd"), heights, Encoding::kSurfer6);
  for (const ModelKind kind : {ModelKind::kAiry, ModelKind::kFlexure}) {
    RunRequest request = GridRequest(dir_.File("h.grd"), dir_.File("out.grd"), 1);
    request.gridFormat = GridFormat::kSurfer6;
    request.rhoText = "2.67";
    request.delrhoText = "0.35";
    request.model.kind = kind;
    request.flexure.te = "10";
    request.model.ice = Layer("ice.grd", ice);
    NotedLog log;
    ASSERT_TRUE(RunGridCalc(request, log));
    EXPECT_EQ(std::count(log.notes.begin(), log.notes.end(),
                         "Grid " + request.model.ice +
                             " has no value at 2 of the nodes with a height: their results are "
                             "blank"),
              1);
  }
}

// A Bouguer grid on other nodes is refused before the correction's transforms are made.
TEST_F(ModelRuns, BouguerGridOfOtherNodesRefusedBeforeTheTransforms) {
  class NotedLog final : public EventLog {
   public:
    void ShowNote(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
  };
  WriteInputGrid(dir_.File("h.grd"), Field(6, 5, [](auto, auto) { return 500.0; }),
                 Encoding::kSurfer6);
  const std::string bouguer = Layer("b.grd", Field(7, 5, [](auto, auto) { return -50.0; }));
  for (const ModelKind kind : {ModelKind::kAiry, ModelKind::kFlexure}) {
    RunRequest request = GridRequest(dir_.File("h.grd"), dir_.File("out.grd"), 1);
    request.gridFormat = GridFormat::kSurfer6;
    request.rhoText = "2.67";
    request.delrhoText = "0.35";
    request.model.kind = kind;
    request.flexure.te = "10";
    request.model.quantity = Quantity::kResidual;
    request.model.bouguer = bouguer;
    NotedLog log;
    EXPECT_FALSE(RunGridCalc(request, log));
    ASSERT_EQ(log.texts.size(), 1U);
    EXPECT_TRUE(log.texts[0].starts_with("Grid " + bouguer + " does not have the nodes"))
        << log.texts[0];
    EXPECT_TRUE(log.notes.empty()) << log.notes[0];
    EXPECT_TRUE(log.progress.empty());
  }
}

// Settings that take an operator's arithmetic beyond double precision leave it no finite
// value: the run ends with a message and writes nothing, where it wrote a grid of blanks.
TEST_F(ModelRuns, OperatorWithoutFiniteResultsFails) {
  struct Case {
    ModelKind kind;
    Quantity quantity;
    const char* te;
    const char* young;
    const char* rho;
    const char* depth;
    const char* message;
  };
  constexpr char kFlexure[] = "Flexure has no finite value at 120 of the 120 nodes";
  // The correction refuses masses no plane holds before it sums anything.
  constexpr char kCorrection[] = "a level of the masses (";
  const Case cases[] = {
      {ModelKind::kFlexure, Quantity::kRoot, "1e300", "", "2.67", "-30000", kFlexure},
      {ModelKind::kFlexure, Quantity::kRoot, "10", "1e300", "2.67", "-30000", kFlexure},
      {ModelKind::kAiry, Quantity::kCorrection, "", "", "1e300", "-30000", kCorrection},
      {ModelKind::kAiry, Quantity::kCorrection, "", "", "2.67", "-1e300", kCorrection},
  };
  const GridSpec heights =
      Field(12, 10, [](auto i, auto j) { return 500.0 + 100.0 * i - 50.0 * j; });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.te) + " " + c.young + " " + c.rho + " " + c.depth);
    RunRequest request = Settings(c.rho, "0.35", c.depth);
    request.model.kind = c.kind;
    request.model.quantity = c.quantity;
    request.flexure.te = c.te;
    request.flexure.young = c.young;
    std::vector<std::string> texts;
    (void)Run(heights, request, &texts);
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.back().starts_with(c.message)) << texts.back();
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.grd")));
  }
}

// The node table of a correction (and of a residual) holds every quantity of the model,
// as the model's own table gives them, then the correction and the residual: a local
// model's columns come from the columns alone, a regional model's from its operator.
TEST_F(ModelRuns, CorrectionTableOfEveryModelKeepsTheModelsColumns) {
  const GridSpec heights = Field(6, 5, [](auto, auto) { return 1000.0; });
  WriteInputGrid(dir_.File("h.grd"), heights, Encoding::kSurfer6);
  const std::string bouguer = Layer("bouguer.grd", Field(6, 5, [](auto, auto) { return -80.0; }));
  // The node lines of a table, each split into its numbers (a blank node is a word).
  const auto lines = [](const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = table.find('\n') + 1;  // after the header
    while (start < table.size()) {
      const std::size_t end = table.find('\n', start);
      std::vector<std::string> words;
      std::size_t at = start;
      while (at < end) {
        const std::size_t word = table.find_first_not_of(" \r", at);
        if (word >= end) {
          break;
        }
        const std::size_t after = std::min(table.find_first_of(" \r", word), end);
        words.push_back(table.substr(word, after - word));
        at = after;
      }
      rows.push_back(std::move(words));
      start = end + 1;
    }
    return rows;
  };
  for (const ModelKind kind : {ModelKind::kAiry, ModelKind::kPratt, ModelKind::kFlexure}) {
    for (const bool residual : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (residual ? " residual" : ""));
      RunRequest request = GridRequest(dir_.File("h.grd"), dir_.File("model.dat"), 0);
      request.rhoText = "2.67";
      request.delrhoText = "0.35";
      request.depthText = kind == ModelKind::kPratt ? "-100000" : "-30000";
      request.model.kind = kind;
      request.flexure.te = "10";
      EventLog log;
      ASSERT_TRUE(RunGridCalc(request, log));
      request.outName = dir_.File("gravity.dat");
      request.model.quantity = residual ? Quantity::kResidual : Quantity::kCorrection;
      request.model.bouguer = residual ? bouguer : "";
      ASSERT_TRUE(RunGridCalc(request, log)) << (log.texts.empty() ? "" : log.texts[0]);
      const auto model = lines(ReadFile(dir_.File("model.dat")));
      const auto gravity = lines(ReadFile(dir_.File("gravity.dat")));
      ASSERT_EQ(gravity.size(), 30U);
      ASSERT_EQ(model.size(), gravity.size());
      for (std::size_t k = 0; k < model.size(); ++k) {
        // The plain Airy table leaves out the rock-equivalent height the model's table has.
        const std::size_t extra = residual ? 2 : 1;
        ASSERT_GE(gravity[k].size(), model[k].size() + extra) << k;
        for (std::size_t c = 0; c < model[k].size(); ++c) {
          EXPECT_EQ(gravity[k][c], model[k][c]) << k << " " << c;
        }
        const double correction = std::stod(gravity[k][gravity[k].size() - extra]);
        EXPECT_NEAR(correction, -111.969, 2e-3) << k;
        if (residual) {
          EXPECT_NEAR(std::stod(gravity[k].back()), -80.0 - correction, 2e-3) << k;
        }
      }
    }
  }
}

// Stations on nodes of the grid get the grid's correction (the series, at sea level); a
// fifth field gives the residual.
TEST_F(ModelRuns, StationsOnNodesAgreeWithTheGrid) {
  const GridSpec heights = Field(33, 29, [](auto i, auto j) {
    return 1500.0 * std::exp(-((i - 16.0) * (i - 16.0) + (j - 14.0) * (j - 14.0)) / 40.0);
  });
  RunRequest request = Settings("2.67", "0.35");
  request.model.quantity = Quantity::kCorrection;
  const std::vector<float> grid = Run(heights, request);
  ASSERT_EQ(grid.size(), heights.values.size());
  WriteFile(dir_.File("st.txt"), "16000 14000 top 0 -40\n3000 20000 side 0\n");
  RunRequest points = request;
  points.inputType = InputType::kPoints;
  points.dataName = dir_.File("st.txt");
  points.outName = dir_.File("st.dat");
  points.model.topography = dir_.File("h.grd");
  points.model.quantity = Quantity::kResidual;
  points.model.method = GravityMethod::kSeries;
  EventLog log;
  ASSERT_TRUE(RunGridCalc(points, log)) << (log.texts.empty() ? "" : log.texts[0]);
  const std::string table = ReadFile(points.outName);
  char expected[256];
  const double top = grid[14 * 33 + 16];
  std::snprintf(expected, sizeof expected, "%13.3lf %13.3lf\r\n", top, -40.0 - top);
  EXPECT_NE(table.find(expected), std::string::npos) << table;
  std::snprintf(expected, sizeof expected, "%13.3lf          +NAN\r\n",
                static_cast<double>(grid[20 * 33 + 3]));
  EXPECT_NE(table.find(expected), std::string::npos) << table;
}

#ifdef PALVICK_TEST_GDAL
// A layer in another coordinate system is the same place only through PROJ: refused node
// for node with both systems named, read at the heights' places with --resample (ice of
// 100 m given in degrees, or in the next UTM zone, gives the roots of 100 m everywhere).
TEST(ModelRunsInTwoSystems, LayerOfAnotherSystemRefusedOrReprojected) {
  TempDir dir;
  GdalRaster heights;
  heights.ncol = 10;
  heights.nrow = 8;
  heights.transform = {500000.0, 1000.0, 0.0, 5008000.0, 0.0, -1000.0};
  heights.epsg = 32633;
  heights.values.assign(80, 800.0);
  WriteGdalRaster(dir.File("h.tif"), heights);
  // 100 m of ice over more than the heights' extent, in degrees and in UTM 34N.
  GdalRaster degrees;
  degrees.ncol = 41;
  degrees.nrow = 31;
  degrees.transform = {14.8, 0.01, 0.0, 45.3, 0.0, -0.01};
  degrees.epsg = 4326;
  degrees.values.assign(41 * 31, 100.0);
  WriteGdalRaster(dir.File("ice-degrees.tif"), degrees);
  GdalRaster nextZone;
  nextZone.ncol = 40;
  nextZone.nrow = 40;
  nextZone.transform = {10000.0, 1000.0, 0.0, 5030000.0, 0.0, -1000.0};
  nextZone.epsg = 32634;
  nextZone.values.assign(1600, 100.0);
  WriteGdalRaster(dir.File("ice-34.tif"), nextZone);

  RunRequest request = GridRequest(dir.File("h.tif"), dir.File("out.grd"), 1);
  request.gridFormat = GridFormat::kSurfer6;
  request.rhoText = "2.67";
  request.delrhoText = "0.35";
  request.model.ice = "100";
  EventLog log;
  ASSERT_TRUE(RunGridCalc(request, log));
  const std::vector<float> expected = ReadValues(request.outName);
  ASSERT_EQ(expected.size(), 80U);
  for (const char* ice : {"ice-degrees.tif", "ice-34.tif"}) {
    SCOPED_TRACE(ice);
    request.model.ice = dir.File(ice);
    request.model.resample = false;
    EventLog refused;
    EXPECT_FALSE(RunGridCalc(request, refused));
    ASSERT_EQ(refused.texts.size(), 1U);
    const std::string system =
        std::string(ice) == "ice-34.tif" ? "WGS 84 / UTM zone 34N" : "WGS 84";
    EXPECT_EQ(refused.texts[0], "Grid " + request.model.ice + " is in " + system +
                                    ", the height grid in WGS 84 / UTM zone 33N: give --resample "
                                    "to read it at the height grid's nodes through PROJ");
    request.model.resample = true;
    EventLog resampled;
    ASSERT_TRUE(RunGridCalc(request, resampled)) << resampled.texts[0];
    const std::vector<float> roots = ReadValues(request.outName);
    ASSERT_EQ(roots.size(), expected.size());
    for (std::size_t k = 0; k < roots.size(); ++k) {
      EXPECT_NEAR(roots[k], expected[k], 1e-3) << k;
    }
  }
}

// A grid in degrees: on the local plane and back by default (Te = 0 then gives the Airy
// root but for the two bilinear samplings), on the flat-earth scale with --flat-earth
// (exactly the Airy root), refused beyond 60 degrees.
TEST(ModelRunsInDegrees, PlaneOrFlatEarthOrRefused) {
  TempDir dir;
  const auto write = [&](const std::string& name, int ncol, int nrow, double step) {
    GdalRaster raster;
    raster.ncol = ncol;
    raster.nrow = nrow;
    raster.transform = {10.0, step, 0.0, 50.0, 0.0, -step};
    raster.epsg = 4326;
    for (int j = 0; j < nrow; ++j) {
      for (int i = 0; i < ncol; ++i) {
        raster.values.push_back(2000.0 * std::sin(0.2 * i) * std::cos(0.15 * j) + 300.0);
      }
    }
    WriteGdalRaster(dir.File(name), raster);
    return dir.File(name);
  };
  const std::string grid = write("deg.tif", 41, 31, 0.1);
  RunRequest request;
  request.inputType = InputType::kGrid;
  request.gridName = grid;
  request.outputType = OutputType::kGrid;
  request.gridFormat = GridFormat::kGeosoftFloat;
  request.outName = dir.File("airy.grd");
  EventLog log;
  ASSERT_TRUE(RunGridCalc(request, log));
  const std::vector<float> airy = ReadValues(request.outName);
  double largest = 0.0;
  for (const float value : airy) {
    largest = std::max(largest, std::fabs(static_cast<double>(value)));
  }
  request.model.kind = ModelKind::kFlexure;
  for (const bool flat : {false, true}) {
    request.model.flatEarth = flat;
    request.outName = dir.File(flat ? "flat.grd" : "plane.grd");
    ASSERT_TRUE(RunGridCalc(request, log)) << log.texts.back();
    const std::vector<float> flexed = ReadValues(request.outName);
    ASSERT_EQ(flexed.size(), airy.size());
    for (std::size_t k = 0; k < airy.size(); ++k) {
      // The round trip's two bilinear samplings: second order in the spacing, about 1 % of
      // the amplitude at wavelengths of 30 nodes.
      ASSERT_NEAR(flexed[k], airy[k], flat ? 1e-3 : 0.015 * largest) << flat << " " << k;
    }
  }
  request.gridName = write("wide.tif", 80, 10, 1.0);
  request.model.flatEarth = false;
  // Too wide for a plate: on the plane it is refused, and --geometry auto takes the sphere.
  request.geometry = GeometryChoice::kPlane;
  EventLog refused;
  EXPECT_FALSE(RunGridCalc(request, refused));
  ASSERT_FALSE(refused.texts.empty());
  EXPECT_NE(refused.texts[0].find("60"), std::string::npos) << refused.texts[0];
  request.geometry = GeometryChoice::kAuto;
  RecordedMessages onSphere;
  EXPECT_TRUE(RunGridCalc(request, onSphere)) << onSphere.texts.front();
  EXPECT_TRUE(std::ranges::any_of(onSphere.notes, [](const std::string& note) {
    return note.find("computed on the sphere (geometry auto)") != std::string::npos;
  }));
}
#endif

// Te = 0 on the real grids of every format we read: the Airy run's values, node for node
// (grids in degrees on the flat-earth plane, which a plate of no strength does not feel).
TEST(ModelRunsOnRealGrids, FlexureOfNoStrengthIsTheAiryRoot) {
  if (!FormatsTablePresent()) {
    GTEST_SKIP() << "no shared grids";
  }
  TempDir dir;
  for (const FormatsEntry& entry : ReadFormatsTable()) {
    if (!entry.Accept()) {
      continue;
    }
    RunRequest request;
    request.inputType = InputType::kGrid;
    request.gridName = (kSharedGrids / entry.file).string();
    request.outputType = OutputType::kGrid;
    request.gridFormat = GridFormat::kGeosoftFloat;
    request.outName = dir.File("airy.grd");
    EventLog log;
    const bool airyDone = RunGridCalc(request, log);
    request.model.kind = ModelKind::kFlexure;
    request.model.flatEarth = true;
    request.outName = dir.File("flexure.grd");
    EventLog flexureLog;
    const bool flexureDone = RunGridCalc(request, flexureLog);
    EXPECT_EQ(flexureDone, airyDone)
        << entry.file << ": " << (flexureLog.texts.empty() ? "" : flexureLog.texts[0]);
    if (!airyDone || !flexureDone) {
      continue;
    }
    const std::vector<float> airy = ReadValues(dir.File("airy.grd"));
    const std::vector<float> flexed = ReadValues(dir.File("flexure.grd"));
    ASSERT_EQ(flexed.size(), airy.size()) << entry.file;
    for (std::size_t k = 0; k < airy.size(); ++k) {
      if (IsBlankValue(airy[k])) {
        ASSERT_TRUE(IsBlankValue(flexed[k])) << entry.file << " " << k;
      } else {
        ASSERT_NEAR(flexed[k], airy[k], 1e-6 * std::fabs(airy[k]) + 1e-6) << entry.file << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace palvick
