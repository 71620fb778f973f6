// The spherical-harmonic transform of a real field on an equiangular grid of the whole
// sphere, behind a seam of its own (one implementation on libsharp, spectral/sphere/sharp/).
//
// A grid is nx columns of longitude by ny rows of latitude, rows from the south as the grid
// sources hand them out, each row from the west; value (i, j) at map[j * nx + i].
//   - Node-registered: columns lon0, lon0 + 360 / (nx - 1), ... lon0 + 360 with the seam
//     column repeated, rows at -90 ... 90 with the pole rows (Clenshaw-Curtis rings).
//   - Pixel-registered: columns at lon0 + (i + 1/2) 360 / nx, rows at
//     -90 + (j + 1/2) 180 / ny (Fejér's first rule: no ring at the poles).
// The highest degree follows the spacing of the columns: lmax = (columns of a ring) / 2 - 1,
// the last one a ring resolves (21600 columns, 1' spacing: 10 799).
//
// Coefficients are complex, m = 0 .. l for l = 0 .. lmax (the field is real, so m < 0 is
// the conjugate), of orthonormal harmonics; a filter that depends on the degree alone
// (every operator of the models) does not depend on the normalisation, which stays behind
// the seam. Synthesis(Analysis(f)) gives f back to the rounding for a field of degree at
// most lmax whose samples the quadrature integrates exactly: see ExactDegree().
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace palvick::spectral::sphere {

enum class Registration { kNode, kPixel };

struct SphereGrid {
  std::size_t nx = 0;  // columns, with the repeated seam column when node-registered
  std::size_t ny = 0;  // rows, with the pole rows when node-registered
  Registration registration = Registration::kNode;
  double lon0 = -180.0;  // degrees: the first column, or the west edge of the first cell

  std::size_t Nodes() const { return nx * ny; }
  // Columns of a ring that the transform sees (the seam column left out).
  std::size_t RingColumns() const { return registration == Registration::kNode ? nx - 1 : nx; }
  // Spacings in degrees.
  double LonSpacing() const { return 360.0 / static_cast<double>(RingColumns()); }
  double LatSpacing() const {
    return registration == Registration::kNode ? 180.0 / static_cast<double>(ny - 1)
                                               : 180.0 / static_cast<double>(ny);
  }
  // Longitude of column i and latitude of row j, degrees.
  double Lon(std::size_t i) const;
  double Lat(std::size_t j) const;
};

// Throws std::invalid_argument for a grid the transforms cannot take: fewer than 2 rows or
// 4 columns of a ring, or a size beyond what libsharp indexes (int rings and columns).
void CheckSphereGrid(const SphereGrid& grid);

// The highest degree the grid's spacing resolves.
int HighestDegree(const SphereGrid& grid);

// The coefficients of a field to degree lmax, (lmax + 1)(lmax + 2) / 2 of them: index of
// (l, m) = m (2 lmax + 3 - m) / 2 + l - m, the degrees of one order one after another.
struct Coefficients {
  int lmax = 0;
  std::vector<std::complex<double>> values;

  Coefficients() = default;
  explicit Coefficients(int highest)
      : lmax(highest), values(Count(highest), std::complex<double>(0.0, 0.0)) {}
  static std::size_t Count(int highest) {
    const auto l = static_cast<std::size_t>(highest);
    return (l + 1) * (l + 2) / 2;
  }
  std::size_t Index(int l, int m) const {
    const auto um = static_cast<std::size_t>(m);
    return um * (2 * static_cast<std::size_t>(lmax) + 3 - um) / 2 + static_cast<std::size_t>(l - m);
  }
  std::complex<double>& At(int l, int m) { return values[Index(l, m)]; }
  std::complex<double> At(int l, int m) const { return values[Index(l, m)]; }
  // f(l, value) for every coefficient, order by order.
  template <typename F>
  void ForEach(F f) {
    std::size_t index = 0;
    for (int m = 0; m <= lmax; ++m) {
      for (int l = m; l <= lmax; ++l) {
        f(l, values[index++]);
      }
    }
  }
};

class SphericalTransform {
 public:
  virtual ~SphericalTransform() = default;
  SphericalTransform(const SphericalTransform&) = delete;
  SphericalTransform& operator=(const SphericalTransform&) = delete;

  const SphereGrid& Grid() const { return grid_; }
  int Lmax() const { return lmax_; }
  // The highest degree d such that a field of degree at most d times a harmonic of degree
  // at most lmax is integrated exactly by the analysis' quadrature: the analysis of a
  // field of degree d or less is exact. Beyond it the analysis aliases.
  virtual int ExactDegree() const = 0;

  // map (grid.Nodes() values; the seam column is not read) into coefficients to Lmax().
  virtual void Analysis(std::span<const double> map, Coefficients& coefficients) const = 0;
  // coefficients (degree Lmax()) into map (grid.Nodes(); the seam column repeats the first).
  virtual void Synthesis(const Coefficients& coefficients, std::span<double> map) const = 0;

  // The field of the coefficients (degree Lmax()) at one point, latitude and longitude in
  // degrees, anywhere on the sphere: what Synthesis gives at a node, for stations. It
  // costs Lmax()^2 (14.6 M terms at 1'). degreeFactors (Lmax() + 1 values, or empty for
  // none) multiply each degree on the way, as a station's own upward continuation.
  virtual double SynthesisAt(const Coefficients& coefficients, double lat, double lon,
                             std::span<const double> degreeFactors) const = 0;
  double SynthesisAt(const Coefficients& coefficients, double lat, double lon) const {
    return SynthesisAt(coefficients, lat, lon, {});
  }

  // The quadrature weight of a node of row j: the weights of all the nodes of a ring (the
  // seam column left out) summed over the rings make 1, so that the weighted sum of a
  // field is its mean over the sphere.
  virtual double NodeWeight(std::size_t j) const = 0;
  // A bound on the largest value over the sphere of the field of degree l of the
  // coefficients (the addition theorem: sqrt((2l + 1) / 4 pi * sum over m of |a_lm|^2),
  // m != 0 counted twice), for l = 0 .. Lmax().
  virtual std::vector<double> DegreeBounds(const Coefficients& coefficients) const = 0;

 protected:
  SphericalTransform(const SphereGrid& grid, int lmax) : grid_(grid), lmax_(lmax) {}

 private:
  SphereGrid grid_;
  int lmax_;
};

// The transform of grid to degree lmax (-1: HighestDegree(grid)), running on threads
// threads (0: every core). Throws std::invalid_argument for a grid CheckSphereGrid refuses
// or an lmax beyond HighestDegree(grid), std::bad_alloc when memory runs out.
std::unique_ptr<SphericalTransform> MakeSphericalTransform(const SphereGrid& grid, int lmax = -1,
                                                           int threads = 0);

// Bytes of the coefficients of degree lmax.
std::size_t CoefficientBytes(int lmax);

}  // namespace palvick::spectral::sphere
