// The spherical-harmonic transform on libsharp (C, OpenMP): the rings of the grid described
// ring by ring, so that the rows stay in the grid's own order (from the south) and the seam
// column is stepped over, and libsharp's own quadrature weights of the ring set (read back
// from its Clenshaw-Curtis and Fejér geometries).
#include <libsharp/sharp.h>
#include <libsharp/sharp_geomhelpers.h>
#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "spectral/sphere/SphericalTransform.h"
#include "platform/UsableCpus.h"

namespace palvick::spectral::sphere {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

struct GeomDeleter {
  void operator()(sharp_geom_info* info) const { sharp_destroy_geom_info(info); }
};
struct AlmDeleter {
  void operator()(sharp_alm_info* info) const { sharp_destroy_alm_info(info); }
};
using GeomInfo = std::unique_ptr<sharp_geom_info, GeomDeleter>;
using AlmInfo = std::unique_ptr<sharp_alm_info, AlmDeleter>;

// libsharp's weight of each ring by colatitude, from its own geometry of the ring set.
std::map<double, double> WeightsByColatitude(const SphereGrid& grid) {
  sharp_geom_info* raw = nullptr;
  const int rings = static_cast<int>(grid.ny);
  const int columns = static_cast<int>(grid.RingColumns());
  if (grid.registration == Registration::kNode) {
    sharp_make_cc_geom_info(rings, columns, 0.0, 1, columns, &raw);
  } else {
    sharp_make_fejer1_geom_info(rings, columns, 0.0, 1, columns, &raw);
  }
  if (raw == nullptr) {
    throw std::bad_alloc();
  }
  const GeomInfo helper(raw);
  std::map<double, double> weights;
  for (int p = 0; p < helper->npairs; ++p) {
    for (const sharp_ringinfo* ring : {&helper->pair[p].r1, &helper->pair[p].r2}) {
      if (ring->nph > 0) {
        weights[ring->theta] = ring->weight;
      }
    }
  }
  return weights;
}

class SharpTransform final : public SphericalTransform {
 public:
  using SphericalTransform::SynthesisAt;
  SharpTransform(const SphereGrid& grid, int lmax, int threads)
      : SphericalTransform(grid, lmax), threads_(threads) {
    const int rings = static_cast<int>(grid.ny);
    const int columns = static_cast<int>(grid.RingColumns());
    const std::map<double, double> byColatitude = WeightsByColatitude(grid);
    if (byColatitude.size() != grid.ny) {
      throw std::logic_error("libsharp's geometry has another number of rings than the grid");
    }
    // From the north, as libsharp's helpers order them.
    const std::vector<std::pair<double, double>> fromNorth(byColatitude.begin(), byColatitude.end());
    std::vector<int> nph(grid.ny, columns);
    std::vector<int> stride(grid.ny, 1);
    std::vector<ptrdiff_t> ofs(grid.ny);
    std::vector<double> phi0(grid.ny);
    std::vector<double> theta(grid.ny);
    std::vector<double> weight(grid.ny);
    nodeWeights_.resize(grid.ny);
    const double firstColumn = grid.Lon(0) * kDegree;
    for (std::size_t j = 0; j < grid.ny; ++j) {
      ofs[j] = static_cast<ptrdiff_t>(j * grid.nx);
      phi0[j] = firstColumn;
      // The helper's colatitude of the ring, found by its position from the north.
      const auto& [colatitude, ringWeight] = fromNorth[grid.ny - 1 - j];
      theta[j] = colatitude;
      weight[j] = ringWeight;
      // libsharp's ring weight is the area of a node: 4 pi over all of them.
      nodeWeights_[j] = ringWeight / (4.0 * std::numbers::pi);
    }
    sharp_geom_info* geom = nullptr;
    sharp_make_geom_info(rings, nph.data(), ofs.data(), stride.data(), phi0.data(), theta.data(),
                         weight.data(), &geom);
    if (geom == nullptr) {
      throw std::bad_alloc();
    }
    geom_.reset(geom);
    std::vector<ptrdiff_t> mstart(static_cast<std::size_t>(lmax) + 1);
    Coefficients layout;
    layout.lmax = lmax;
    for (int m = 0; m <= lmax; ++m) {
      // The hypothetical index of (0, m): the layout's Index(l, m) = mstart[m] + l.
      mstart[static_cast<std::size_t>(m)] =
          static_cast<ptrdiff_t>(layout.Index(m, m)) - static_cast<ptrdiff_t>(m);
    }
    sharp_alm_info* alm = nullptr;
    sharp_make_alm_info(lmax, lmax, 1, mstart.data(), &alm);
    if (alm == nullptr) {
      throw std::bad_alloc();
    }
    alm_.reset(alm);
    // Exact for polynomials in cos(theta) of degree rings - 1 (Fejér's first rule and
    // Clenshaw-Curtis alike; an odd Clenshaw-Curtis set one more, not counted).
    exactDegree_ = rings - 1 - lmax;
  }

  int ExactDegree() const override { return exactDegree_; }

  void Analysis(std::span<const double> map, Coefficients& coefficients) const override {
    CheckMap(map.size());
    if (coefficients.lmax != Lmax() || coefficients.values.size() != Coefficients::Count(Lmax())) {
      coefficients = Coefficients(Lmax());
    }
    void* alm[1] = {coefficients.values.data()};
    const void* maps[1] = {map.data()};
    Execute(SHARP_MAP2ALM, alm, const_cast<void**>(maps));
  }

  void Synthesis(const Coefficients& coefficients, std::span<double> map) const override {
    CheckMap(map.size());
    if (coefficients.lmax != Lmax() || coefficients.values.size() != Coefficients::Count(Lmax())) {
      throw std::invalid_argument("the coefficients are not of the transform's degree");
    }
    const void* alm[1] = {coefficients.values.data()};
    void* maps[1] = {map.data()};
    Execute(SHARP_ALM2MAP, const_cast<void**>(alm), maps);
    if (Grid().registration == Registration::kNode) {
      for (std::size_t j = 0; j < Grid().ny; ++j) {
        map[j * Grid().nx + Grid().nx - 1] = map[j * Grid().nx];
      }
    }
  }

  double NodeWeight(std::size_t j) const override { return nodeWeights_.at(j); }

  // libsharp's harmonics: orthonormal, with the Condon-Shortley phase, the field
  // sum_l a_l0 Y_l0 + 2 Re sum_{m > 0} a_lm Y_lm. The associated Legendre functions by the
  // usual recurrence in l from the sectoral one, each order's values carried as a mantissa
  // and a power of 2, so that sin(theta)^m near the poles does not underflow before the
  // higher degrees bring the values back.
  double SynthesisAt(const Coefficients& coefficients, double lat, double lon,
                     std::span<const double> degreeFactors) const override {
    if (coefficients.lmax != Lmax() || coefficients.values.size() != Coefficients::Count(Lmax())) {
      throw std::invalid_argument("the coefficients are not of the transform's degree");
    }
    if (!degreeFactors.empty() && degreeFactors.size() != static_cast<std::size_t>(Lmax()) + 1) {
      throw std::invalid_argument("the degree factors are not one a degree");
    }
    if (!std::isfinite(lat) || !std::isfinite(lon) || lat < -90.0 || lat > 90.0) {
      throw std::invalid_argument("the point is not on the sphere");
    }
    const double theta = (90.0 - lat) * std::numbers::pi / 180.0;
    const double phi = lon * std::numbers::pi / 180.0;
    const double x = std::cos(theta);
    const double sine = std::sin(theta);
    constexpr int kRescale = 600;
    const double big = std::ldexp(1.0, kRescale);
    double sum = 0.0;
    // The sectoral value lambda_mm as mantissa * 2^exponent.
    double sectoral = 1.0 / std::sqrt(4.0 * std::numbers::pi);
    int exponent = 0;
    for (int m = 0; m <= Lmax(); ++m) {
      if (m > 0) {
        sectoral *= -std::sqrt((2.0 * m + 1.0) / (2.0 * m)) * sine;
        if (sectoral != 0.0 && std::abs(sectoral) < 1.0 / big) {
          sectoral *= big;
          exponent -= kRescale;
        }
      }
      std::complex<double> order(0.0, 0.0);
      double previous = 0.0;
      double current = sectoral;
      int scale = exponent;
      for (int l = m; l <= Lmax(); ++l) {
        if (l > m) {
          const double a = std::sqrt((4.0 * l * l - 1.0) / (static_cast<double>(l) * l - static_cast<double>(m) * m));
          const double b = l - 1 > m ? std::sqrt((4.0 * (l - 1.0) * (l - 1.0) - 1.0) /
                                                 ((l - 1.0) * (l - 1.0) - static_cast<double>(m) * m))
                                     : 0.0;
          const double next = a * (x * current - (b > 0.0 ? previous / b : 0.0));
          previous = current;
          current = next;
          if (std::abs(current) > big && scale < 0) {
            current /= big;
            previous /= big;
            scale += kRescale;
          }
        }
        if (scale > -1000 && current != 0.0) {
          const double factor = degreeFactors.empty() ? 1.0 : degreeFactors[static_cast<std::size_t>(l)];
          order += coefficients.At(l, m) * (factor * std::ldexp(current, scale));
        }
      }
      if (m == 0) {
        sum += order.real();
      } else {
        sum += 2.0 * (order * std::polar(1.0, m * phi)).real();
      }
    }
    return sum;
  }

  std::vector<double> DegreeBounds(const Coefficients& coefficients) const override {
    std::vector<double> squares(static_cast<std::size_t>(coefficients.lmax) + 1, 0.0);
    std::size_t index = 0;
    for (int m = 0; m <= coefficients.lmax; ++m) {
      const double times = m == 0 ? 1.0 : 2.0;
      for (int l = m; l <= coefficients.lmax; ++l) {
        squares[static_cast<std::size_t>(l)] += times * std::norm(coefficients.values[index++]);
      }
    }
    for (std::size_t l = 0; l < squares.size(); ++l) {
      squares[l] = std::sqrt(static_cast<double>(2 * l + 1) / (4.0 * std::numbers::pi) * squares[l]);
    }
    return squares;
  }

 private:
  void CheckMap(std::size_t size) const {
    if (size != Grid().Nodes()) {
      throw std::invalid_argument("the map has another size than the transform's grid");
    }
  }

  void Execute(sharp_jobtype type, void** alm, void** map) const {
    // libsharp's OpenMP regions take the calling thread's team size; one run at a time
    // sets it.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const int wanted = threads_ > 0 ? threads_
                                    : static_cast<int>(UsableCpus());
    // At most one thread for 32 rings: a small grid costs less than a team's start.
    const int team = std::min(wanted, static_cast<int>(std::max<std::size_t>(1, Grid().ny / 32)));
    omp_set_num_threads(team);
    sharp_execute(type, 0, alm, map, geom_.get(), alm_.get(), SHARP_DP, nullptr, nullptr);
  }

  int threads_;
  int exactDegree_ = 0;
  GeomInfo geom_;
  AlmInfo alm_;
  std::vector<double> nodeWeights_;
};

}  // namespace

double SphereGrid::Lon(std::size_t i) const {
  const double offset = registration == Registration::kNode ? 0.0 : 0.5;
  return lon0 + (static_cast<double>(i) + offset) * LonSpacing();
}

double SphereGrid::Lat(std::size_t j) const {
  if (registration == Registration::kNode) {
    return -90.0 + static_cast<double>(j) * LatSpacing();
  }
  return -90.0 + (static_cast<double>(j) + 0.5) * LatSpacing();
}

void CheckSphereGrid(const SphereGrid& grid) {
  if (grid.ny < 2 || grid.nx < (grid.registration == Registration::kNode ? 5U : 4U)) {
    throw std::invalid_argument("a global grid needs at least 2 rows and 4 columns a ring");
  }
  if (grid.nx > static_cast<std::size_t>(INT_MAX) / 2 || grid.ny > static_cast<std::size_t>(INT_MAX) / 2) {
    throw std::invalid_argument("the global grid is too large for the transform");
  }
  if (!std::isfinite(grid.lon0)) {
    throw std::invalid_argument("the grid's first longitude is not a number");
  }
}

int HighestDegree(const SphereGrid& grid) {
  CheckSphereGrid(grid);
  return static_cast<int>(grid.RingColumns() / 2) - 1;
}

std::unique_ptr<SphericalTransform> MakeSphericalTransform(const SphereGrid& grid, int lmax,
                                                           int threads) {
  const int highest = HighestDegree(grid);
  if (lmax < 0) {
    lmax = highest;
  }
  if (lmax > highest) {
    throw std::invalid_argument("the degree is beyond what the grid's columns resolve");
  }
  return std::make_unique<SharpTransform>(grid, lmax, threads);
}

std::size_t CoefficientBytes(int lmax) {
  return Coefficients::Count(lmax) * sizeof(std::complex<double>);
}

}  // namespace palvick::spectral::sphere
