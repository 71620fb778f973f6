// The Python module's façade without Python: its paths through the core's models,
// operators, readers and writers, so that the sanitizer build runs them too.
#include "bindings/python/Facade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace palvick::facade {
namespace {

// Used for both dx and dy of the plane grids, so their cells are square; the globe tests set their
// spacing through DegreeGrid instead.
constexpr double kSpacing = 1000.0;

// A mountain beside a basin, heights that single precision holds exactly.
std::vector<double> Relief(std::size_t nx, std::size_t ny) {
  // Stored row by row, node (i, j) at j * nx + i; the tests index blanks and neighbours by the
  // same rule.
  std::vector<double> h(nx * ny);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      // The summit sits at 0.6 of the width and the basin at 0.2, both at half the height of the
      // grid: for 40 x 30 nodes, columns 24 and 8 on row 15. The places scale with nx and ny but
      // the widths stay at 8 and 6 nodes, so on small grids the two overlap.
      const double x = static_cast<double>(i) - 0.6 * static_cast<double>(nx);
      const double y = static_cast<double>(j) - 0.5 * static_cast<double>(ny);
      const double b = static_cast<double>(i) - 0.2 * static_cast<double>(nx);
      // The cast to float rounds each height before it is widened to double again. Narrowing such
      // a height later loses nothing, which the exact comparisons of single and double precision
      // in these tests depend on.
      h[j * nx + i] = static_cast<float>(2500.0 * std::exp(-(x * x + y * y) / 64.0) -
                                         1500.0 * std::exp(-(b * b + y * y) / 36.0));
    }
  }
  return h;
}

// The heights go in through a span over h, so each caller keeps h in a named vector for as long as
// it uses the Columns. Layers such as ice are left unset; a test that needs one adds it
// afterwards.
Columns ColumnsOf(const std::vector<double>& h, std::size_t nx, std::size_t ny) {
  Columns columns;
  columns.nx = nx;
  columns.ny = ny;
  columns.dx = kSpacing;
  columns.dy = kSpacing;
  columns.heights = Values::Of(std::span<const double>(h));
  return columns;
}

// The densities are in g/cm³, the scale FromSi returns (2670 kg/m³ becomes 2.67). The default
// thickness of 0 serves Airy and Pratt; a test that wants flexure passes its own in metres, such
// as 20e3.
ModelSetup ModelOf(ModelKind kind, double teMetres = 0.0) {
  return MakeSetup(kind, -30000.0, 2.67, 0.34, LayerDensities{}, teMetres, 7.0e10, 0.25,
                   9.806199203, "", false);
}

// Asks to cancel once asked asks times; records the rest.
class CancelAfter final : public RecordedMessages {
 public:
  explicit CancelAfter(int asks) : asks_(asks) {}
  // The count is compared before it is lowered: with asks = 2 the first two calls return false and
  // the third true. It keeps falling after that, so a cancel once given is never taken back. With
  // asks = 0 the very first call cancels.
  bool CancelRequested() override { return asks_-- <= 0; }

 private:
  // Used up as calls are made, so one object serves one operation; a test that starts several
  // needs a fresh object for each.
  int asks_;
};

TEST(Facade, SingleAndDoublePrecisionHeightsGiveTheSameResults) {
  const std::size_t nx = 40, ny = 30;
  const std::vector<double> h = Relief(nx, ny);
  const std::vector<float> single(h.begin(), h.end());
  Columns wide = ColumnsOf(h, nx, ny);
  Columns narrow = wide;
  // Only the heights are replaced; size and spacing are shared with wide, so a difference in the
  // results could come only from the precision of the input.
  narrow.heights = Values::Of(std::span<const float>(single));
  for (const ModelKind kind : {ModelKind::kAiry, ModelKind::kPratt, ModelKind::kFlexure}) {
    const ModelSetup setup = ModelOf(kind, kind == ModelKind::kFlexure ? 20e3 : 0.0);
    std::vector<double> a(nx * ny), b(nx * ny);
    RecordedMessages messages;
    // The empty argument before the output stands for no Bouguer anomaly, so the output is the
    // correction itself. Given an anomaly there, the same call returns the residual.
    ASSERT_TRUE(Correction(wide, setup, GravityMethod::kSeries, 4, 0.0, {}, a, messages));
    ASSERT_TRUE(Correction(narrow, setup, GravityMethod::kSeries, 4, 0.0, {}, b, messages));
    // Exact equality, without a tolerance. It also requires that no result is NaN, since NaN
    // compares unequal to itself.
    EXPECT_EQ(a, b) << DescribeModel(kind).name;
    EXPECT_TRUE(messages.texts.empty());
  }
}

TEST(Facade, ACancelledCallStopsAtEveryStep) {
  const std::size_t nx = 300, ny = 300;  // several bands of columns
  const std::vector<double> h = Relief(nx, ny);
  const Columns columns = ColumnsOf(h, nx, ny);
  std::vector<double> out(nx * ny);
  for (const int asks : {0, 1, 2, 3, 5, 8}) {
    // Three separate counters, because each operation uses up its own; a shared one would already
    // be spent when the second operation started.
    CancelAfter local(asks);
    CancelAfter flexed(asks);
    CancelAfter corrected(asks);
    const bool localDone =
        LocalQuantity(columns, ModelOf(ModelKind::kAiry), Quantity::kRoot, out, local);
    const bool flexDone = FlexuralQuantity(columns, ModelOf(ModelKind::kFlexure, 20e3), false, out,
                                           flexed);
    const bool correctionDone = Correction(columns, ModelOf(ModelKind::kFlexure, 20e3),
                                           GravityMethod::kSeries, 4, 0.0, {}, out, corrected);
    // The correction of a flexure asks more often than any of these counts.
    EXPECT_FALSE(correctionDone) << asks;
    // With asks = 0 the operation must report that it did not finish. With a larger count both
    // outcomes pass, since a short operation may end before it has asked that often.
    EXPECT_TRUE(!localDone || asks > 0);
    EXPECT_TRUE(!flexDone || asks > 0);
    // A cancel tells nothing.
    EXPECT_TRUE(local.texts.empty() && flexed.texts.empty() && corrected.texts.empty());
  }
}

TEST(Facade, TheResidualIsTheBouguerAnomalyLessTheCorrection) {
  const std::size_t nx = 32, ny = 24;
  const std::vector<double> h = Relief(nx, ny);
  const Columns columns = ColumnsOf(h, nx, ny);
  std::vector<double> bouguer(nx * ny);
  for (std::size_t k = 0; k < bouguer.size(); ++k) {
    // The remainder term keeps the anomaly from being a plain multiple of the heights, so a mix-up
    // of nodes shows. For h = 1000 at k = 8 the value is -100 + 1 = -99.
    bouguer[k] = -0.1 * h[k] + static_cast<double>(k % 7);
  }
  for (const GravityMethod method : {GravityMethod::kSeries, GravityMethod::kPrisms}) {
    std::vector<double> correction(nx * ny), residual(nx * ny);
    RecordedMessages messages;
    ASSERT_TRUE(Correction(columns, ModelOf(ModelKind::kAiry), method, 4, 0.0, {}, correction,
                           messages));
    // The same call as before but with the anomaly given, so the output holds the residual in
    // place of the correction.
    ASSERT_TRUE(Correction(columns, ModelOf(ModelKind::kAiry), method, 4, 0.0,
                           Values::Of(std::span<const double>(bouguer)), residual, messages));
    for (std::size_t k = 0; k < residual.size(); ++k) {
      // Equality is exact: both runs must arrive at the same correction, and the residual must be
      // one subtraction in double precision. ASSERT stops at the first bad node rather than
      // reporting up to 768 of them.
      ASSERT_EQ(residual[k], bouguer[k] - correction[k]) << k;
    }
  }
}

TEST(Facade, BlankColumnsStayBlankThroughEveryOperator) {
  const std::size_t nx = 32, ny = 24;
  std::vector<double> h = Relief(nx, ny);
  // NaN marks a blank node, here column 7 of row 5.
  h[5 * nx + 7] = std::numeric_limits<double>::quiet_NaN();
  const Columns columns = ColumnsOf(h, nx, ny);
  std::vector<double> out(nx * ny);
  RecordedMessages messages;
  ASSERT_TRUE(FlexuralQuantity(columns, ModelOf(ModelKind::kFlexure, 10e3), true, out, messages));
  EXPECT_TRUE(std::isnan(out[5 * nx + 7]));
  // The deflection at a node depends on the loads around it, so a NaN fed into the calculation
  // would spread. A finite value right beside the blank shows that it did not.
  EXPECT_TRUE(std::isfinite(out[5 * nx + 8]));
  ASSERT_TRUE(Correction(columns, ModelOf(ModelKind::kPratt), GravityMethod::kPrisms, 4, 0.0, {},
                         out, messages));
  EXPECT_TRUE(std::isnan(out[5 * nx + 7]));
  EXPECT_TRUE(std::isfinite(out[5 * nx + 8]));
}

TEST(Facade, LayersOfOtherSizesAreRefused) {
  const std::size_t nx = 8, ny = 6;
  const std::vector<double> h = Relief(nx, ny);
  // 47 values for 48 nodes: one short is enough to be refused. The mismatch is reported by an
  // exception, not by a false return with a message.
  const std::vector<double> ice(nx * ny - 1, 100.0);
  Columns columns = ColumnsOf(h, nx, ny);
  columns.ice.grid = Values::Of(std::span<const double>(ice));
  std::vector<double> out(nx * ny);
  RecordedMessages messages;
  EXPECT_THROW(LocalQuantity(columns, ModelOf(ModelKind::kAiry), Quantity::kRoot, out, messages),
               std::invalid_argument);
}

TEST(Facade, AWrittenGridReadsBackAndAFailedWriteLeavesTheEarlierFile) {
  // The process number in the name keeps test processes that run at the same time out of each
  // other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("facade-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::size_t nx = 9, ny = 7;
  std::vector<double> values = Relief(nx, ny);
  values[3] = std::numeric_limits<double>::quiet_NaN();
  GridGeometry geometry;
  geometry.ncol = nx;
  geometry.nrow = ny;
  geometry.xmin = 100.0;
  geometry.ymin = 200.0;
  geometry.dx = 50.0;
  geometry.dy = 25.0;
  for (const std::string format : {"surfer6", "surfer7", "geosoft"}) {
    const std::string path = (folder / ("grid-" + format + ".grd")).string();
    RecordedMessages messages;
    ASSERT_TRUE(WriteGridFile(path, format, geometry, Values::Of(std::span<const double>(values)),
                              "Airy root", "m", "", messages))
        << format;
    std::vector<float> back;
    // The reader hands over the geometry first, and the callback sizes the buffer from it and
    // returns the span to fill. The vector must therefore outlive the call and must not be resized
    // again while the reader fills it.
    const std::optional<GridGeometry> read =
        ReadGridInto(path, 1, "", true, messages, [&](const GridGeometry& g) {
          back.resize(g.Nodes());
          return std::span<float>(back);
        });
    ASSERT_TRUE(read) << format;
    EXPECT_EQ(read->ncol, nx);
    EXPECT_DOUBLE_EQ(read->ymin, 200.0);
    EXPECT_TRUE(std::isnan(back[3]));
    // Index 10 is column 1 of row 1 on this grid 9 nodes wide, so a file read back with its rows
    // reversed would fail here.
    EXPECT_EQ(back[10], static_cast<float>(values[10])) << format;
  }
  const std::string kept = (folder / "kept.grd").string();
  // The stream is a temporary, closed and flushed at the end of this statement, so the text is on
  // disk before the write below is tried.
  std::ofstream(kept) << "earlier";
  // 1e300 is finite as a double but far beyond the largest float, about 3.4e38, so the values
  // cannot be narrowed and the write ends in EOverflow.
  std::vector<double> huge(nx * ny, 1e300);
  RecordedMessages messages;
  EXPECT_THROW(WriteGridFile(kept, "surfer6", geometry, Values::Of(std::span<const double>(huge)),
                             "", "", "", messages),
               EOverflow);
  std::ifstream in(kept);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "earlier");
  // An unknown format is refused by a false return, unlike the overflow above, which throws.
  EXPECT_FALSE(WriteGridFile(kept, "png", geometry, Values::Of(std::span<const double>(values)),
                             "", "", "", messages));
  std::filesystem::remove_all(folder);
}

TEST(Facade, ResamplingReproducesALinearFieldAndBlanksWhereItDoesNotReach) {
  GridGeometry from;
  from.ncol = 5;
  from.nrow = 4;
  from.dx = 10.0;
  from.dy = 10.0;
  std::vector<double> field(from.Nodes());
  for (std::size_t j = 0; j < from.nrow; ++j) {
    for (std::size_t i = 0; i < from.ncol; ++i) {
      field[j * from.ncol + i] = 2.0 * static_cast<double>(i) + 3.0 * static_cast<double>(j);
    }
  }
  GridGeometry to = from;
  to.ncol = 12;
  // Eight rows 4 apart reach y = 28, inside the source's 30, while twelve columns reach x = 44,
  // beyond its 40. Only the eastern edge runs out of data.
  to.nrow = 8;
  to.dx = 4.0;
  to.dy = 4.0;
  std::vector<float> out(to.Nodes());
  Resample(Values::Of(std::span<const double>(field)), from, to, out);
  // Column 2 of row 1 lies at x = 8, y = 4, which is 0.8 and 0.4 of a source cell: 1.6 + 1.2 =
  // 2.8. Bilinear interpolation gives a linear field back exactly, up to rounding.
  EXPECT_FLOAT_EQ(out[1 * to.ncol + 2], 2.0 * 0.8 + 3.0 * 0.4);
  EXPECT_TRUE(std::isnan(out[to.ncol - 1]));  // x = 44 lies beyond the last node, 40
}

TEST(Facade, DensitiesInGramsPerCubicCentimetreAreRefusedWhereKilogramsAreExpected) {
  EXPECT_DOUBLE_EQ(FromSi("--rho", "density_crust", 2670.0), 2.67);
  EXPECT_DOUBLE_EQ(FromSi("--water-density", "water_density", 1027.0), 1.027);
  // The negative value shows that the size is judged without regard to sign, as a density contrast
  // may be negative.
  for (const double slip : {2.67, 0.34, 1.027, -3.3}) {
    EXPECT_THROW(FromSi("--rho", "density_crust", slip), std::invalid_argument) << slip;
  }
  try {
    FromSi("--delrho", "density_contrast", 0.34);
  } catch (const std::invalid_argument& error) {
    // The message uses the module's parameter name, the second argument, not the command line's
    // option, and works the slip out for the user: 0.34 times 1000 is 340.
    EXPECT_STREQ(error.what(), "density_contrast 0.34 kg/m³ looks like g/cm³; Palvick's module "
                               "takes kg/m³ (0.34 g/cm³ is 340 kg/m³)");
  }
}

// A global node grid of uniform heights in degrees, for the sphere.
struct Globe {
  // 360 / 2 + 1 columns, so that -180 and 180 are both present, and 180 / 2 + 1 rows from pole to
  // pole. These must be declared before h, whose size the constructor takes from them.
  std::size_t nx = 181, ny = 91;  // 2 degrees, the seam column and the pole rows
  std::vector<double> h;
  Columns columns;
  explicit Globe(double height) : h(nx * ny, height) {
    columns.nx = nx;
    columns.ny = ny;
    columns.heights = Values::Of(std::span<const double>(h));
    // This flag selects the geographic grid below; dx and dy are left alone, as the spacing is in
    // the DegreeGrid.
    columns.inDegrees = true;
    columns.degrees = spectral::DegreeGrid{nx, ny, -180.0, -90.0, 2.0, 2.0, 0.0, ""};
  }
};

// The thickness stays 0 for every kind: the one flexure run made with this setup is expected to be
// refused before it matters.
ModelSetup SphereCrust(ModelKind kind) {
  LayerDensities densities;
  densities.water = 1.03;
  return MakeSetup(kind, -35000.0, 2.8, 0.5, densities, 0.0, 7.0e10, 0.25, 9.806199203, "", false);
}

TEST(FacadeSphere, AUniformGlobePullsAsItsRootShellAndTellsDegreeZero) {
  const Globe globe(1000.0);
  SphereSetup sphere;
  // Set explicitly because the expected figures below depend on it.
  sphere.radius = 6378137.0;
  std::vector<double> out(globe.columns.Nodes());
  RecordedMessages messages;
  ASSERT_TRUE(OnSphere(globe.columns, SphereCrust(ModelKind::kAiry), sphere,
                       SphereOutput::kCorrection, {}, out, messages));
  for (const double value : out) {
    // Airy's root under 1000 m is 2.8 / 0.5 * 1000 = 5600 m. A shell that thick below 35 km,
    // lighter by 0.5 g/cm³, pulls about 232.07 mGal less at the sphere's radius. Uniform heights
    // must give this at every node, the seam and the poles included.
    ASSERT_NEAR(value, -232.065534, 1e-6);
  }
  EXPECT_TRUE(messages.texts.empty());
  // The remark on degree 0 arrives as a note; texts stays empty, since it is reserved for refusals
  // here.
  ASSERT_FALSE(messages.notes.empty());
  EXPECT_NE(messages.notes.front().find("degree 0"), std::string::npos);

  sphere.sphericalBalance = true;
  ASSERT_TRUE(OnSphere(globe.columns, SphereCrust(ModelKind::kAiry), sphere, SphereOutput::kRoot,
                       {}, out, messages));
  // Balancing masses rather than column heights deepens the root from 5600 m: the shell at depth
  // has a smaller area, so it must be thicker to hold the same mass.
  EXPECT_NEAR(out[0], 5667.920, 1e-3);
}

TEST(FacadeSphere, RefusalsAreToldAndACancelTellsNothing) {
  const Globe globe(1000.0);
  std::vector<double> out(globe.columns.Nodes());
  SphereSetup sphere;
  sphere.sphericalBalance = true;
  RecordedMessages refused;
  EXPECT_FALSE(OnSphere(globe.columns, SphereCrust(ModelKind::kFlexure), sphere,
                        SphereOutput::kRoot, {}, out, refused));
  ASSERT_EQ(refused.texts.size(), 1u);
  EXPECT_NE(refused.texts[0].find("Airy's"), std::string::npos);

  // A copy, as the globe is const. Its DegreeGrid stays filled in, so the flag alone must bring
  // about the refusal.
  Columns plane = globe.columns;
  plane.inDegrees = false;
  RecordedMessages projected;
  EXPECT_FALSE(OnSphere(plane, SphereCrust(ModelKind::kAiry), SphereSetup{},
                        SphereOutput::kCorrection, {}, out, projected));
  EXPECT_EQ(projected.texts.size(), 1u);

  CancelAfter cancelled(0);
  // A cancel and a refusal both return false; only the empty texts tell the caller that it was a
  // cancel.
  EXPECT_FALSE(OnSphere(globe.columns, SphereCrust(ModelKind::kAiry), SphereSetup{},
                        SphereOutput::kCorrection, {}, out, cancelled));
  EXPECT_TRUE(cancelled.texts.empty());
}

TEST(FacadeSphere, TheFlatPlateRefusesWhatAutoPutsOnTheSphere) {
  struct Case {
    spectral::DegreeGrid grid;
    bool pixel;
    bool sphere;
  };
  // Node grids span (nlon - 1) * 2 degrees, cells nlon * 2: 31 nodes and 30 cells both make 60,
  // which the plate still takes, while 32 nodes make 62. For the pole, 70 + 10 * 2 = 90 counts as
  // reaching it, and so do cells centred up to 71 + 9 * 2 = 89, whose edge lies half a cell
  // further.
  const Case cases[] = {
      {{181, 91, -180.0, -90.0, 2.0, 2.0, 0.0, ""}, false, true},  // the globe
      {{180, 90, -179.0, -89.0, 2.0, 2.0, 0.0, ""}, true, true},   // its cells
      {{31, 11, 0.0, 10.0, 2.0, 2.0, 0.0, ""}, false, false},      // exactly 60 degrees wide
      {{32, 11, 0.0, 10.0, 2.0, 2.0, 0.0, ""}, false, true},       // 62 degrees
      {{30, 10, 1.0, 11.0, 2.0, 2.0, 0.0, ""}, true, false},       // 60 degrees of cells
      {{11, 11, 0.0, 70.0, 2.0, 2.0, 0.0, ""}, false, true},       // reaching the pole
      {{11, 10, 0.0, 71.0, 2.0, 2.0, 0.0, ""}, true, true},        // cells reaching it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlatPlateRefuses(c.grid, c.pixel), c.sphere) << c.grid.nlon << " " << c.grid.lat0;
  }
}

}  // namespace
}  // namespace palvick::facade
