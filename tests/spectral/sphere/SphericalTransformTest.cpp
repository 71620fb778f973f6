/*
 * Checks a spherical harmonic transform against itself and against closed forms. Analysis turns a
 * map of node values, row by row from index j * nx + i, into coefficients; Synthesis turns
 * coefficients back into a map, and SynthesisAt evaluates them at one latitude and longitude.
 * Random coefficients with fixed seeds drive the round trip, point and bound tests, so a failure
 * repeats exactly. The tests share only the read-only grid table, and each builds its own
 * transforms, so their order does not matter.
 */
#include "spectral/sphere/SphericalTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <utility>
#include <stdexcept>
#include <vector>

namespace palvick::spectral::sphere {
namespace {

constexpr double kPi = std::numbers::pi;

struct GridCase {
  const char* name;
  SphereGrid grid;
};

// Odd and even ring counts both matter: an odd count puts a ring on the equator, an even one
// straddles it. The node grids repeat their first meridian in the last column, so 73 columns hold
// 72 distinct longitudes.
const GridCase kGrids[] = {
    {"node, -180..180 with the seam and the poles", {73, 37, Registration::kNode, -180.0}},
    {"pixel, 0..360", {72, 36, Registration::kPixel, 0.0}},
    {"node, 0..360, odd rings", {129, 65, Registration::kNode, 0.0}},
    {"pixel, -180..180", {128, 64, Registration::kPixel, -180.0}},
};

// Coefficients of degree at most degree, random, with real m = 0 terms.
Coefficients RandomField(int lmax, int degree, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Coefficients field(lmax);
  for (int m = 0; m <= degree; ++m) {
    for (int l = m; l <= degree; ++l) {
      // A real field has no imaginary part at m = 0, so a random one there could not survive a
      // round trip. Braces evaluate left to right, which keeps the sequence of draws the same for
      // a given seed.
      field.At(l, m) = {value(random), m == 0 ? 0.0 : value(random)};
    }
  }
  return field;
}

TEST(SphericalTransform, TheLayoutIndexesEveryCoefficientOnce) {
  Coefficients field(7);
  std::vector<int> seen(field.values.size(), 0);
  for (int m = 0; m <= 7; ++m) {
    for (int l = m; l <= 7; ++l) {
      // The at() call throws on an index past the end, and the counts below expose both gaps and
      // collisions among the 36 pairs.
      ++seen.at(field.Index(l, m));
    }
  }
  for (int count : seen) {
    EXPECT_EQ(count, 1);
  }
}

TEST(SphericalTransform, HighestDegreeFollowsTheColumns) {
  // The seam column is not counted: 21601 columns give 21600 distinct ones, and 21600 / 2 - 1 =
  // 10799, the same as the pixel grid below.
  EXPECT_EQ(HighestDegree({21601, 10801, Registration::kNode, -180.0}), 10799);
  EXPECT_EQ(HighestDegree({21600, 10800, Registration::kPixel, 0.0}), 10799);
  // 73 columns with a seam allow degree 72 / 2 - 1 = 35, so 36 is the first degree refused.
  EXPECT_THROW(MakeSphericalTransform({73, 37, Registration::kNode, -180.0}, 36),
               std::invalid_argument);
  EXPECT_THROW(CheckSphereGrid({3, 2, Registration::kPixel, 0.0}), std::invalid_argument);
}

TEST(SphericalTransform, RoundTripOfAFieldTheQuadratureIntegrates) {
  for (const GridCase& c : kGrids) {
    SCOPED_TRACE(c.name);
    const auto transform = MakeSphericalTransform(c.grid, -1, 2);
    // A field of degree d needs d + lmax within the rule's exact degree.
    const int degree = (static_cast<int>(c.grid.ny) - 1) / 2;
    // The limit comes from the rings, not the columns: 37 rings give degree 18, while the columns
    // alone would allow 35.
    const auto exact = MakeSphericalTransform(c.grid, degree, 2);
    ASSERT_GE(exact->ExactDegree(), degree);
    const Coefficients field = RandomField(degree, degree, 7);
    std::vector<double> map(c.grid.Nodes());
    exact->Synthesis(field, map);
    Coefficients back;
    exact->Analysis(map, back);
    double worst = 0.0;
    for (std::size_t k = 0; k < field.values.size(); ++k) {
      worst = std::max(worst, std::abs(back.values[k] - field.values[k]));
    }
    EXPECT_LT(worst, 1e-12);
    // The full degree synthesises what the lower one does.
    Coefficients wide(transform->Lmax());
    for (int m = 0; m <= degree; ++m) {
      for (int l = m; l <= degree; ++l) {
        // Copied by degree and order, since the two sets have different maximum degrees and a
        // position in values need not mean the same pair in both.
        wide.At(l, m) = field.At(l, m);
      }
    }
    std::vector<double> wideMap(c.grid.Nodes());
    transform->Synthesis(wide, wideMap);
    for (std::size_t k = 0; k < map.size(); ++k) {
      ASSERT_NEAR(wideMap[k], map[k], 1e-12);
    }
  }
}

TEST(SphericalTransform, SynthesisPlacesTheFieldOnTheGridsNodes) {
  // Y_1^1 ~ cos(lat) cos(lon) and Y_2^0 ~ 3 sin^2(lat) - 1, checked node by node, with the
  // seam column repeating the first.
  for (const GridCase& c : kGrids) {
    SCOPED_TRACE(c.name);
    const auto transform = MakeSphericalTransform(c.grid, 4, 1);
    std::vector<double> map(c.grid.Nodes());
    for (std::size_t j = 0; j < c.grid.ny; ++j) {
      const double lat = c.grid.Lat(j) * kPi / 180.0;
      for (std::size_t i = 0; i < c.grid.nx; ++i) {
        const double lon = c.grid.Lon(i) * kPi / 180.0;
        map[j * c.grid.nx + i] = std::cos(lat) * std::cos(lon) + 3.0 * std::sin(lat) * std::sin(lat) - 1.0;
      }
    }
    Coefficients field;
    transform->Analysis(map, field);
    for (int m = 0; m <= 4; ++m) {
      for (int l = m; l <= 4; ++l) {
        // The (0, 0) term must vanish too: sin^2(lat) has mean 1/3 over the sphere, so 3
        // sin^2(lat) - 1 has mean zero.
        if (!((l == 1 && m == 1) || (l == 2 && m == 0))) {
          EXPECT_NEAR(std::abs(field.At(l, m)), 0.0, 1e-13) << l << " " << m;
        }
      }
    }
    std::vector<double> back(c.grid.Nodes());
    transform->Synthesis(field, back);
    for (std::size_t k = 0; k < map.size(); ++k) {
      ASSERT_NEAR(back[k], map[k], 1e-13) << k;
    }
    // The weights make the mean: of sin^2(lat), 1/3.
    double mean = 0.0;
    for (std::size_t j = 0; j < c.grid.ny; ++j) {
      const double s = std::sin(c.grid.Lat(j) * kPi / 180.0);
      // The weight belongs to one node, so a ring counts once per distinct column; using nx would
      // count the seam twice. The weights already sum to one, hence no division by the sphere's
      // area.
      mean += transform->NodeWeight(j) * static_cast<double>(c.grid.RingColumns()) * s * s;
    }
    EXPECT_NEAR(mean, 1.0 / 3.0, 1e-14);
  }
}

TEST(SphericalTransform, SynthesisAtAPointIsTheGridsAtItsNodes) {
  for (const GridCase& c : kGrids) {
    SCOPED_TRACE(c.name);
    const auto transform = MakeSphericalTransform(c.grid, -1, 1);
    // The full degree is usable here because only two syntheses are compared and no quadrature is
    // involved.
    const Coefficients field = RandomField(transform->Lmax(), transform->Lmax(), 11);
    std::vector<double> map(c.grid.Nodes());
    transform->Synthesis(field, map);
    for (std::size_t j = 0; j < c.grid.ny; j += 3) {
      for (std::size_t i = 0; i < c.grid.nx; i += 5) {
        ASSERT_NEAR(transform->SynthesisAt(field, c.grid.Lat(j), c.grid.Lon(i)), map[j * c.grid.nx + i], 1e-11)
            << i << " " << j;
      }
    }
  }
  // Between the nodes, a field known in closed form.
  const SphereGrid grid{72, 36, Registration::kPixel, 0.0};
  const auto transform = MakeSphericalTransform(grid, 8, 1);
  // The field has degree 3 at most, from the cubed sine, so a transform of degree 8 represents it
  // completely.
  const auto f = [](double lat, double lon) {
    const double a = lat * kPi / 180.0;
    const double b = lon * kPi / 180.0;
    return std::cos(a) * std::sin(b) + std::pow(std::sin(a), 3) - 0.5;
  };
  std::vector<double> map(grid.Nodes());
  for (std::size_t j = 0; j < grid.ny; ++j) {
    for (std::size_t i = 0; i < grid.nx; ++i) {
      map[j * grid.nx + i] = f(grid.Lat(j), grid.Lon(i));
    }
  }
  Coefficients field;
  transform->Analysis(map, field);
  // At the pole the cosine vanishes and the value is 1 - 0.5 = 0.5 for any longitude. The last
  // point has a negative longitude, outside the grid's own 0..360 range.
  for (const auto& [lat, lon] : {std::pair{90.0, 0.0}, std::pair{-37.3, 123.4}, std::pair{61.7, -171.2}}) {
    EXPECT_NEAR(transform->SynthesisAt(field, lat, lon), f(lat, lon), 1e-13);
  }
}

TEST(SphericalTransform, SynthesisAtAPointOfAHighOrder) {
  // sin(theta)^m underflows at 45 degrees for m beyond 2046, yet degree 3000 of order 2080
  // is not small there: the sectoral values must be carried scaled. Five rings and the
  // columns of degree 3000 make the grid's own synthesis cheap.
  const SphereGrid grid{6003, 5, Registration::kNode, -180.0};
  const auto transform = MakeSphericalTransform(grid, 3000, 2);
  Coefficients field(transform->Lmax());
  // At 45 degrees sin(theta)^2080 is 2^-1040, below the smallest normal double, 2^-1022.
  field.At(3000, 2080) = {1.0, 0.5};
  field.At(2990, 2100) = {-0.3, 0.2};
  field.At(10, 3) = {0.01, 0.0};
  std::vector<double> map(grid.Nodes());
  transform->Synthesis(field, map);
  const std::size_t row = 3;  // 45 degrees north
  double largest = 0.0;
  for (std::size_t i : {0U, 17U, 1000U, 4321U}) {
    const double expected = map[row * grid.nx + i];
    largest = std::max(largest, std::abs(expected));
    EXPECT_NEAR(transform->SynthesisAt(field, grid.Lat(row), grid.Lon(i)), expected, 1e-10);
  }
  // Without this, two results that both underflowed to zero would agree and pass.
  EXPECT_GT(largest, 1e-3);
  EXPECT_THROW(transform->SynthesisAt(field, 91.0, 0.0), std::invalid_argument);
}

TEST(SphericalTransform, DegreeBoundsHoldTheLargestValue) {
  const SphereGrid grid{73, 37, Registration::kNode, -180.0};
  const auto transform = MakeSphericalTransform(grid, 18, 1);
  const Coefficients field = RandomField(18, 18, 3);
  std::vector<double> map(grid.Nodes());
  transform->Synthesis(field, map);
  double bound = 0.0;
  // Each degree's part is bounded separately, so by the triangle inequality the sum bounds the
  // whole field at every node.
  for (double b : transform->DegreeBounds(field)) {
    bound += b;
  }
  for (double v : map) {
    EXPECT_LE(std::abs(v), bound);
  }
}

TEST(SphericalTransform, RefusesAMapOfAnotherSize) {
  const auto transform = MakeSphericalTransform({72, 36, Registration::kPixel, 0.0}, -1, 1);
  std::vector<double> map(10);
  Coefficients field;
  EXPECT_THROW(transform->Analysis(map, field), std::invalid_argument);
  // The coefficients fit the transform here, so only the map's size can cause the refusal; below,
  // the map fits and the degree, 3 instead of 35, is wrong.
  EXPECT_THROW(transform->Synthesis(Coefficients(transform->Lmax()), map), std::invalid_argument);
  std::vector<double> whole(72 * 36);
  EXPECT_THROW(transform->Synthesis(Coefficients(3), whole), std::invalid_argument);
}

}  // namespace
}  // namespace palvick::spectral::sphere
