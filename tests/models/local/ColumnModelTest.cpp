#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/local/ColumnModel.h"
#include "models/local/ModelSettings.h"

namespace palvick {
namespace {

AirySettings Settings(double rho, double delrho, double depthComp = -30000.0) {
  AirySettings airy;
  airy.rho = rho;
  airy.delrho = delrho;
  airy.depthComp = depthComp;
  airy.rhoMinusWater = rho - rhoWater;
  return airy;
}

LayerDensities Densities(double water, double ice, double sediments) {
  LayerDensities densities;
  densities.water = water;
  densities.ice = ice;
  densities.sediments = sediments;
  return densities;
}

// Reference columns with closed-form results: the cases and Harmonica's layered
// example (crust 1, mantle 3: the basement is the solid surface less the sediments, the
// water thickness given as it stands).
struct AiryCase {
  const char* name;
  double rho, delrho;
  LayerDensities densities;
  Column column;
  double ret, root;  // NaN: not checked
};

TEST(LayeredAiry, ReferenceColumns) {
  const double kNotChecked = std::numeric_limits<double>::quiet_NaN();
  const LayerDensities sea = Densities(1.027, 0.917, kNotChecked);
  const LayerDensities harmonica = Densities(0.5, 0.917, 0.75);
  const AiryCase cases[] = {
      {"water layer as the sea rule",
       2.67,
       0.35,
       sea,
       {-3000.0, 0, 0, 3000.0},
       kNotChecked,
       -14082.857142857},
      {"ice on bedrock", 2.67, 0.35, sea, {500.0, 2000.0, 0, 0}, 1186.891385768, 9054.285714286},
      {"harmonica 1", 1.0, 2.0, harmonica, {-2.0 + 1.0, 0, 1.0, 2.0}, kNotChecked, -0.125},
      {"harmonica 2", 1.0, 2.0, harmonica, {-1.0 + 2.0, 0, 2.0, 1.0}, kNotChecked, 0.5},
      {"harmonica 3", 1.0, 2.0, harmonica, {0.0 + 1.0, 0, 1.0, 0.0}, kNotChecked, 0.375},
      {"harmonica 4", 1.0, 2.0, harmonica, {1.0, 0, 0.0, 0.0}, kNotChecked, 0.5},
      {"harmonica 5", 1.0, 2.0, harmonica, {2.0 + 1.5, 0, 1.5, 0.0}, kNotChecked, 1.5625},
      {"harmonica 6", 1.0, 2.0, harmonica, {3.0, 0, 0.0, 0.0}, kNotChecked, 1.5},
  };
  for (const AiryCase& c : cases) {
    const AirySettings airy = Settings(c.rho, c.delrho);
    const ColumnResult result = ComputeAiryColumn(c.column, airy, c.densities);
    if (!std::isnan(c.ret)) {
      EXPECT_NEAR(result.ret, c.ret, 1e-6) << c.name;
    }
    EXPECT_NEAR(result.root, c.root, 1e-6) << c.name;
    EXPECT_DOUBLE_EQ(result.depth, airy.depthComp - result.root) << c.name;
    EXPECT_NEAR(result.root, result.ret * c.rho / c.delrho, 1e-9 * (1 + std::fabs(result.root)))
        << c.name;
  }
}

// Without layers a column is the Airy model's own computation, to the bit, so that the
// default outputs do not change.
TEST(LayeredAiry, WithoutLayersTheAiryRuleBitForBit) {
  const AirySettings airy = Settings(2.67, 0.34);
  const LayerDensities none;
  for (const double h : {-11034.0, -4000.0, -0.001, -0.0, 0.0, 0.25, 1000.0, 8848.86, 1e30}) {
    const Column column{h, 0.0, 0.0, WaterDepth(h, SeaRule::kHeight)};
    const ColumnResult layered = ComputeAiryColumn(column, airy, none);
    const AiryResult plain = ComputeAiry(h, airy);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(layered.root),
              std::bit_cast<std::uint64_t>(plain.airyRoot))
        << h;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(layered.depth),
              std::bit_cast<std::uint64_t>(plain.airyDepth))
        << h;
  }
}

TEST(SeaRules, MaskDecidesOverTheHeight) {
  struct Case {
    double h;
    SeaRule rule;
    double water;
  };
  const Case cases[] = {
      {-400.0, SeaRule::kHeight, 400.0},
      {0.0, SeaRule::kHeight, 0.0},
      {12.0, SeaRule::kHeight, 0.0},
      {-400.0, SeaRule::kMaskLand, 0.0},  // the Dead Sea shore: dry rock below sea level
      {-400.0, SeaRule::kMaskSea, 400.0},
      {12.0, SeaRule::kMaskSea, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaterDepth(c.h, c.rule), c.water) << c.h;
  }
  // Dry land below sea level is compensated as rock: a negative load of its own density.
  const AirySettings airy = Settings(2.67, 0.35);
  const ColumnResult dry = ComputeAiryColumn({-400.0, 0, 0, 0.0}, airy, LayerDensities{});
  EXPECT_NEAR(dry.root, -400.0 * 2.67 / 0.35, 1e-9);
}

TEST(Pratt, ReferenceColumns) {
  const AirySettings airy = Settings(2.8, 0.5, -100000.0);
  const LayerDensities water = Densities(1.0, 0.917, 2.2);
  struct Case {
    const char* name;
    Column column;
    double density;
  };
  const Case cases[] = {
      {"land 2000 m", {2000.0, 0, 0, 0}, 2.745098039},
      {"sea 4000 m", {-4000.0, 0, 0, 4000.0}, 2.875},
      {"sea level", {0.0, 0, 0, 0}, 2.8},
      // Ice is mass on the column: 1000 m of ice at 0.917 over a 0 m surface.
      {"ice sheet", {0.0, 1000.0, 0, 0}, (2.8 * 100000.0 - 917.0) / 100000.0},
      // Sediments hold their own density; the crust below balances the rest.
      {"basin", {0.0, 0, 2000.0, 0}, (2.8 * 100000.0 - 2.2 * 2000.0) / 98000.0},
  };
  for (const Case& c : cases) {
    const ColumnResult result = ComputePrattColumn(c.column, airy, water);
    EXPECT_NEAR(result.density, c.density, 1e-6) << c.name;
    EXPECT_NEAR(result.densityContrast, c.density - 2.8, 1e-6) << c.name;
  }
}

TEST(ModelTables, NamesAndColumns) {
  EXPECT_EQ(FindModel("flexure"), ModelKind::kFlexure);
  EXPECT_FALSE(FindModel("Airy"));
  EXPECT_EQ(FindQuantity("density-contrast"), Quantity::kDensityContrast);
  EXPECT_EQ(QuantityColumn(ModelKind::kAiry, Quantity::kRoot), "Airy_depth[m.a.s]");
  EXPECT_EQ(QuantityColumn(ModelKind::kFlexure, Quantity::kDepth), "Flexural_depth[m]");
  EXPECT_TRUE(ModelComputes(ModelKind::kPratt, Quantity::kDensity));
  EXPECT_FALSE(ModelComputes(ModelKind::kPratt, Quantity::kRoot));
  ModelRequest plain;
  EXPECT_TRUE(plain.IsPlainAiry());
  plain.ice = "100";
  EXPECT_FALSE(plain.IsPlainAiry());
}

// The memory budget's sizes: binary multiples, any case, an optional B; nothing else.
TEST(ModelTables, MemorySizes) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"512M", std::uint64_t{512} << 20},
      {"2G", std::uint64_t{2} << 30},
      {"1.5g", std::uint64_t{3} << 29},
      {"64KB", std::uint64_t{64} << 10},
      {"1t", std::uint64_t{1} << 40},
      {"65536", 65536},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-1M", std::nullopt},
      {"2 G", std::nullopt},
      {"2GiB", std::nullopt},
      {"M", std::nullopt},
      {"1e3", std::nullopt},
      {"0.1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace palvick
