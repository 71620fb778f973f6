#include "spectral/projection/gdal/GdalProjection.h"

#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/gdal/GdalErrors.h"
#include "platform/MemoryStatus.h"
#include "platform/UsableCpus.h"

namespace palvick::spectral {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();

// Node positions interpolated along rows (RowTransformer) stay within this fraction of a
// node spacing of PROJ's: a bilinear sample moves by far less than the interpolation itself
// errs.
constexpr double kPositionTolerance = 1e-6;
// A plane node counts as inside the grid's footprint this close outside it, in degree-grid
// spacings: nodes on an edge, moved by rounding or by the approximation.
constexpr double kFootprintSlack = 1e-6;
// The farthest, in degree-grid spacings, the edge cells' values are extended: far enough for
// the plane nodes just outside the footprint in most grids, and no farther, as the plane's
// cells span many spacings of longitude close to a pole.
constexpr double kMaxExtension = 1.0;
// A degree node this far outside the plane, in plane spacings, is taken at its edge: the
// plane was bounded by the footprint's edges sampled at half-node steps, and an edge bulges
// slightly between those samples.
constexpr double kEdgeSlack = 0.01;
// Rows are shared out to threads in blocks; the calling thread reports progress and asks
// whether to stop between its blocks.
constexpr std::size_t kRowsPerBlock = 64;
constexpr unsigned kMostThreads = 8;

// The value at fractional node (u, v) of nx x ny values: bilinear, blank when a node with a
// weight is blank. Beyond the edges the nearest cell's bilinear surface is extended (a smooth
// field stays within second order of its values a node or two outside).
double Bilinear(const double* values, std::size_t nx, std::size_t ny, double u, double v) {
  const double cellU = std::clamp(std::floor(u), 0.0, static_cast<double>(nx - 2));
  const double cellV = std::clamp(std::floor(v), 0.0, static_cast<double>(ny - 2));
  const double fu = u - cellU;
  const double fv = v - cellV;
  const auto i = static_cast<std::size_t>(cellU);
  const auto j = static_cast<std::size_t>(cellV);
  // A weight of zero leaves its node out, blank or not.
  const auto lerp = [](double a, double b, double t) {
    return t == 0.0 ? a : (t == 1.0 ? b : a + t * (b - a));
  };
  const double* low = values + j * nx + i;
  const double* high = low + nx;
  return lerp(lerp(low[0], low[1], fu), lerp(high[0], high[1], fu), fv);
}

struct SrsDestroyer {
  void operator()(OGRSpatialReference* srs) const {
    OGRSpatialReference::DestroySpatialReference(srs);
  }
};
using SrsPtr = std::unique_ptr<OGRSpatialReference, SrsDestroyer>;

struct ReprojectionDestroyer {
  void operator()(void* transformer) const { GDALDestroyReprojectionTransformer(transformer); }
};

// The degree grid's geographic coordinate system and the local plane centred on the grid,
// both with longitude first.
struct Frames {
  SrsPtr geographic;
  OGRSpatialReference plane;
  double lonCentre = 0.0;  // degrees, as the grid's longitudes run (may pass 180)
  double latCentre = 0.0;
};

bool MakeFrames(const DegreeGrid& degrees, LocalProjection projection, Frames& frames,
                IMessages& messages) {
  GdalErrors errors;
  OGRSpatialReference named;
  const OGRErr parsed = degrees.geographicCrs.empty()
                            ? named.SetWellKnownGeogCS("WGS84")
                            : named.SetFromUserInput(degrees.geographicCrs.c_str());
  if (parsed != OGRERR_NONE) {
    messages.ShowMessage("The grid's coordinate system is not understood: " +
                         errors.Reason({}, "GDAL cannot read it"));
    return false;
  }
  if (!named.IsGeographic()) {
    messages.ShowMessage(
        "The grid's coordinate system is not geographic: a grid in degrees needs one");
    return false;
  }
  // The horizontal part only: a compound system's heights play no part in the plane.
  frames.geographic.reset(named.CloneGeogCS());
  if (frames.geographic == nullptr) {
    messages.ShowMessage("The grid's coordinate system has no geographic part: " +
                         errors.Reason({}, "GDAL gives none"));
    return false;
  }
  frames.geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  frames.lonCentre = degrees.lon0 + 0.5 * static_cast<double>(degrees.nlon - 1) * degrees.dlon;
  frames.latCentre = degrees.lat0 + 0.5 * static_cast<double>(degrees.nlat - 1) * degrees.dlat;
  const double lonOrigin = std::remainder(frames.lonCentre, 360.0);
  OGRSpatialReference& plane = frames.plane;
  plane.SetProjCS(projection == LocalProjection::kEquidistant ? "Local azimuthal equidistant"
                                                              : "Local azimuthal equal-area");
  const bool made = plane.CopyGeogCSFrom(frames.geographic.get()) == OGRERR_NONE &&
                    (projection == LocalProjection::kEquidistant
                         ? plane.SetAE(frames.latCentre, lonOrigin, 0.0, 0.0)
                         : plane.SetLAEA(frames.latCentre, lonOrigin, 0.0, 0.0)) == OGRERR_NONE &&
                    plane.SetLinearUnits(SRS_UL_METER, 1.0) == OGRERR_NONE;
  if (!made) {
    messages.ShowMessage("The local plane of the grid cannot be set up: " +
                         errors.Reason({}, "GDAL gives no reason"));
    return false;
  }
  plane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return true;
}

// Positions between the grid's degrees and the plane's metres, by PROJ. Rows of evenly
// spaced points, which is all the grids need, are transformed exactly at every stride-th
// point and by cubic interpolation between (PROJ's ellipsoidal azimuthal equidistant costs
// about a microsecond a point); the interpolation is checked against PROJ halfway between
// every two exact points, and the stride halved until it is within the tolerance.
class RowTransformer {
 public:
  bool Open(Frames& frames, IMessages& messages) {
    GdalErrors errors;
    exact_.reset(
        GDALCreateReprojectionTransformerEx(OGRSpatialReference::ToHandle(frames.geographic.get()),
                                            OGRSpatialReference::ToHandle(&frames.plane), nullptr));
    if (exact_ == nullptr) {
      messages.ShowMessage("PROJ cannot project the grid onto a plane: " +
                           errors.Reason({}, "no reason given"));
      return false;
    }
    lonCentre_ = frames.lonCentre;
    return true;
  }

  // The points (x, y) transformed in place, exactly; NaN where PROJ finds no position.
  // Longitudes come out as the grid's run, across 180° too.
  void Exact(bool planeToDegrees, std::vector<double>& x, std::vector<double>& y) {
    z_.assign(x.size(), 0.0);
    done_.assign(x.size(), 0);
    GDALReprojectionTransform(exact_.get(), planeToDegrees ? TRUE : FALSE,
                              static_cast<int>(x.size()), x.data(), y.data(), z_.data(),
                              done_.data());
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (done_[k] == 0) {
        x[k] = y[k] = kBlank;
      } else if (planeToDegrees) {
        x[k] = lonCentre_ + std::remainder(x[k] - lonCentre_, 360.0);
      }
    }
  }

  // The n points xStart + k * step, y (k from 0) into x and y (resized to n), within
  // tolerance (units of the output, along each axis) of PROJ's positions.
  void Row(bool planeToDegrees, double xStart, double step, double rowY, std::size_t n,
           double tolerance, std::vector<double>& x, std::vector<double>& y) {
    for (std::size_t stride = kFirstStride; stride >= kLeastStride; stride /= 2) {
      if (Interpolated(planeToDegrees, xStart, step, rowY, n, stride, tolerance, x, y)) {
        return;
      }
    }
    x.resize(n);
    y.assign(n, rowY);
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = xStart + static_cast<double>(k) * step;
    }
    Exact(planeToDegrees, x, y);
  }

 private:
  static constexpr std::size_t kFirstStride = 64;
  static constexpr std::size_t kLeastStride = 4;

  bool Interpolated(bool planeToDegrees, double xStart, double step, double rowY, std::size_t n,
                    std::size_t stride, double tolerance, std::vector<double>& x,
                    std::vector<double>& y) {
    // Exact points: every stride-th and the last; checks: halfway between each two.
    at_.clear();
    for (std::size_t k = 0; k + 1 < n; k += stride) {
      at_.push_back(k);
    }
    at_.push_back(n - 1);
    const std::size_t exactPoints = at_.size();
    for (std::size_t m = 0; m + 1 < exactPoints; ++m) {
      if (at_[m + 1] - at_[m] >= 2) {
        at_.push_back((at_[m] + at_[m + 1]) / 2);
      }
    }
    sampleX_.resize(at_.size());
    sampleY_.assign(at_.size(), rowY);
    for (std::size_t m = 0; m < at_.size(); ++m) {
      sampleX_[m] = xStart + static_cast<double>(at_[m]) * step;
    }
    Exact(planeToDegrees, sampleX_, sampleY_);
    for (std::size_t m = 0; m < at_.size(); ++m) {
      if (std::isnan(sampleX_[m])) {
        return false;  // a row partly off the Earth: exactly, point by point
      }
    }
    for (std::size_t m = exactPoints; m < at_.size(); ++m) {
      const std::size_t k = at_[m];
      if (std::abs(Cubic(sampleX_, exactPoints, stride, k) - sampleX_[m]) > tolerance ||
          std::abs(Cubic(sampleY_, exactPoints, stride, k) - sampleY_[m]) > tolerance) {
        return false;
      }
    }
    x.resize(n);
    y.resize(n);
    for (std::size_t m = 0; m + 1 < exactPoints; ++m) {
      Window window(at_, exactPoints, m);
      for (std::size_t k = at_[m]; k < at_[m + 1]; ++k) {
        double weights[4];
        window.Weights(static_cast<double>(k), weights);
        double sumX = 0.0;
        double sumY = 0.0;
        for (std::size_t a = 0; a < window.count; ++a) {
          sumX += weights[a] * sampleX_[window.first + a];
          sumY += weights[a] * sampleY_[window.first + a];
        }
        x[k] = sumX;
        y[k] = sumY;
      }
    }
    x[n - 1] = sampleX_[exactPoints - 1];
    y[n - 1] = sampleY_[exactPoints - 1];
    return true;
  }

  // The exact points a cubic between exact points m and m + 1 goes through: the four nearest,
  // fewer in a short row; and its Lagrange weights.
  struct Window {
    Window(const std::vector<std::size_t>& at, std::size_t exactPoints, std::size_t m)
        : count(std::min<std::size_t>(4, exactPoints)),
          first(std::min(m > 0 ? m - 1 : 0, exactPoints - count)) {
      for (std::size_t a = 0; a < count; ++a) {
        abscissa[a] = static_cast<double>(at[first + a]);
      }
      for (std::size_t a = 0; a < count; ++a) {
        double denominator = 1.0;
        for (std::size_t b = 0; b < count; ++b) {
          if (b != a) {
            denominator *= abscissa[a] - abscissa[b];
          }
        }
        inverseDenominator[a] = 1.0 / denominator;
      }
    }
    void Weights(double t, double* weights) const {
      for (std::size_t a = 0; a < count; ++a) {
        double numerator = inverseDenominator[a];
        for (std::size_t b = 0; b < count; ++b) {
          if (b != a) {
            numerator *= t - abscissa[b];
          }
        }
        weights[a] = numerator;
      }
    }
    std::size_t count;
    std::size_t first;
    double abscissa[4] = {};
    double inverseDenominator[4] = {};
  };

  // Point k from the exact points around it (the first exactPoints of at_ and values).
  double Cubic(const std::vector<double>& values, std::size_t exactPoints, std::size_t stride,
               std::size_t k) const {
    const Window window(at_, exactPoints, std::min(k / stride, exactPoints - 2));
    double weights[4];
    window.Weights(static_cast<double>(k), weights);
    double sum = 0.0;
    for (std::size_t a = 0; a < window.count; ++a) {
      sum += weights[a] * values[window.first + a];
    }
    return sum;
  }

  std::unique_ptr<void, ReprojectionDestroyer> exact_;
  double lonCentre_ = 0.0;
  std::vector<double> z_;
  std::vector<int> done_;
  std::vector<std::size_t> at_;  // node indices of the exact points, then of the checks
  std::vector<double> sampleX_;
  std::vector<double> sampleY_;
};

// Rows [0, rows) in blocks on up to one thread per core, each thread with a transformer of
// its own, opened here on the calling thread (a coordinate system is not read from two
// threads at once). body(first, end, transformer) does rows first to end - 1. The calling
// thread works too, and between its blocks reports progress (rowNodes nodes a row) and asks
// whether to stop. False when cancelled (not told) or out of memory or PROJ failed (told).
template <typename Body>
bool ForBlocksOfRows(std::size_t rows, std::uint64_t rowNodes, Frames& frames, IMessages& messages,
                     Body body) {
  const std::size_t blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
  const auto threads =
      static_cast<std::size_t>(std::clamp(UsableCpus(), 1u, kMostThreads));
  std::vector<RowTransformer> transformers(std::min(threads, std::max<std::size_t>(blocks, 1)));
  for (RowTransformer& transformer : transformers) {
    if (!transformer.Open(frames, messages)) {
      return false;
    }
  }
  std::atomic<std::size_t> nextBlock{0};
  std::atomic<std::uint64_t> rowsDone{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> outOfMemory{false};
  const std::uint64_t total = std::uint64_t{rows} * rowNodes;
  const auto work = [&](RowTransformer& transformer, bool reports) {
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        if (reports) {
          if (messages.CancelRequested()) {
            stop = true;
            return;
          }
          messages.ReportProgress(rowsDone.load() * rowNodes, total);
        }
        const std::size_t block = nextBlock.fetch_add(1);
        if (block >= blocks) {
          return;
        }
        const std::size_t first = block * kRowsPerBlock;
        const std::size_t end = std::min(first + kRowsPerBlock, rows);
        body(first, end, transformer);
        rowsDone += end - first;
      }
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      stop = true;
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < transformers.size(); ++k) {
    try {
      workers.emplace_back(work, std::ref(transformers[k]), false);
    } catch (const std::system_error&) {
      break;  // fewer threads: the blocks wait for those there are
    }
  }
  work(transformers[0], true);
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (outOfMemory) {
    messages.ShowMessage("The grid's local plane does not fit in memory");
    return false;
  }
  if (stop) {
    return false;  // cancelled
  }
  messages.ReportProgress(total, total);
  return true;
}

// Metres of one degree of longitude along the parallel lat, and of latitude along the
// meridian at lat, on the ellipsoid (a, f).
double MetresPerDegreeLongitude(double a, double f, double lat) {
  const double e2 = f * (2.0 - f);
  const double s = std::sin(lat * kRadiansPerDegree);
  return kRadiansPerDegree * a * std::cos(lat * kRadiansPerDegree) / std::sqrt(1.0 - e2 * s * s);
}
double MetresPerDegreeLatitude(double a, double f, double lat) {
  const double e2 = f * (2.0 - f);
  const double s = std::sin(lat * kRadiansPerDegree);
  const double w = 1.0 - e2 * s * s;
  return kRadiansPerDegree * a * (1.0 - e2) / (w * std::sqrt(w));
}

std::string MiB(double bytes) {
  return std::to_string(static_cast<std::uint64_t>(bytes / 1048576.0 + 0.5));
}

// Where the nodes of one plane row fall on the degree grid: fractional node indices, NaN
// where a node is no point of the Earth.
struct RowOnGrid {
  std::vector<double> u;
  std::vector<double> v;
};

std::optional<ProjectedGrid> ToPlane(const DegreeGrid& degrees, std::span<const double> values,
                                     LocalProjection projection, IMessages& messages,
                                     std::uint64_t budgetBytes) {
  Frames frames;
  if (!MakeFrames(degrees, projection, frames, messages)) {
    return std::nullopt;
  }

  // The finest spacings: along the parallel nearest a pole, along the meridian nearest the
  // equator.
  const double latTop = degrees.lat0 + static_cast<double>(degrees.nlat - 1) * degrees.dlat;
  const double poleward = std::max(std::abs(degrees.lat0), std::abs(latTop));
  const double equatorward = degrees.lat0 <= 0.0 && latTop >= 0.0
                                 ? 0.0
                                 : std::min(std::abs(degrees.lat0), std::abs(latTop));
  const double a = frames.geographic->GetSemiMajor();
  const double inverseFlattening = frames.geographic->GetInvFlattening();
  const double f = inverseFlattening == 0.0 ? 0.0 : 1.0 / inverseFlattening;
  const double dx = degrees.dlon * MetresPerDegreeLongitude(a, f, poleward);
  const double dy = degrees.dlat * MetresPerDegreeLatitude(a, f, equatorward);

  RowTransformer transformer;
  if (!transformer.Open(frames, messages)) {
    return std::nullopt;
  }

  // The plane's bounds: the footprint's edges at half-node steps, exactly.
  std::vector<double> x;
  std::vector<double> y;
  const auto edge = [&](double lonA, double latA, double lonB, double latB, std::size_t steps) {
    for (std::size_t k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(steps);
      x.push_back(lonA + t * (lonB - lonA));
      y.push_back(latA + t * (latB - latA));
    }
  };
  const double lonRight = degrees.lon0 + static_cast<double>(degrees.nlon - 1) * degrees.dlon;
  edge(degrees.lon0, degrees.lat0, lonRight, degrees.lat0, 2 * (degrees.nlon - 1));
  edge(degrees.lon0, latTop, lonRight, latTop, 2 * (degrees.nlon - 1));
  edge(degrees.lon0, degrees.lat0, degrees.lon0, latTop, 2 * (degrees.nlat - 1));
  edge(lonRight, degrees.lat0, lonRight, latTop, 2 * (degrees.nlat - 1));
  transformer.Exact(false, x, y);
  if (std::any_of(x.begin(), x.end(), [](double value) { return std::isnan(value); })) {
    messages.ShowMessage("PROJ cannot project the edges of the grid onto a plane");
    return std::nullopt;
  }
  const auto [xLowAt, xHighAt] = std::minmax_element(x.begin(), x.end());
  const auto [yLowAt, yHighAt] = std::minmax_element(y.begin(), y.end());
  const double xLow = *xLowAt;
  const double xHigh = *xHighAt;
  const double yLow = *yLowAt;
  const double yHigh = *yHighAt;
  // Enough nodes to cover the bounds, centred on them.
  const double columnsWanted = std::ceil((xHigh - xLow) / dx - 1e-9) + 1.0;
  const double rowsWanted = std::ceil((yHigh - yLow) / dy - 1e-9) + 1.0;
  const double bytes = columnsWanted * rowsWanted * static_cast<double>(sizeof(double));
  const double stretch = columnsWanted * rowsWanted / static_cast<double>(degrees.Nodes());
  if (!(stretch <= kMostPlaneNodesPerGridNode)) {
    char text[640];
    std::snprintf(text, sizeof text,
                  "The grid's local plane at its finest spacing would have %.0f x %.0f nodes, "
                  "%.3g for each of the grid's (at most %.0f): a degree of longitude at %.6g° "
                  "is %.3g times shorter than a degree of latitude. A grid this near a pole "
                  "is computed in metres of a polar projection (gdalwarp -t_srs EPSG:3413 in "
                  "the north, EPSG:3031 in the south)",
                  columnsWanted, rowsWanted, stretch, kMostPlaneNodesPerGridNode, poleward,
                  (dy / degrees.dlat) / (dx / degrees.dlon));
    messages.ShowMessage(text);
    return std::nullopt;
  }
  if (budgetBytes > 0 && bytes > static_cast<double>(budgetBytes)) {
    messages.ShowMessage("The grid's local plane at its finest spacing, " +
                         std::to_string(static_cast<std::uint64_t>(columnsWanted)) + " x " +
                         std::to_string(static_cast<std::uint64_t>(rowsWanted)) + " nodes, needs " +
                         MiB(bytes) + " MiB, more than the run's memory budget leaves it (" +
                         MiB(static_cast<double>(budgetBytes)) + " MiB)");
    return std::nullopt;
  }
  const double available = static_cast<double>(AvailablePhysicalMemory());
  constexpr double kMaxRowNodes = static_cast<double>(std::numeric_limits<int>::max());
  if (!(columnsWanted <= kMaxRowNodes && rowsWanted <= kMaxRowNodes) ||
      (available > 0.0 && bytes > available)) {
    messages.ShowMessage("The grid's local plane at its finest spacing, " +
                         std::to_string(static_cast<std::uint64_t>(columnsWanted)) + " x " +
                         std::to_string(static_cast<std::uint64_t>(rowsWanted)) + " nodes, needs " +
                         MiB(bytes) + " MiB, more than the memory available (" + MiB(available) +
                         " MiB)");
    return std::nullopt;
  }
  const auto columns = static_cast<std::size_t>(columnsWanted);
  const auto rows = static_cast<std::size_t>(rowsWanted);

  std::optional<ProjectedGrid> result;
  try {
    result.emplace(ProjectedGrid{PlanarGrid(columns, rows, dx, dy, kBlank), LocalPlane{}});
  } catch (const std::bad_alloc&) {
    messages.ShowMessage("The grid's local plane, " + MiB(bytes) + " MiB, does not fit in memory");
    return std::nullopt;
  }
  LocalPlane& plane = result->plane;
  plane.projection = projection;
  plane.x0 = 0.5 * (xLow + xHigh) - 0.5 * static_cast<double>(columns - 1) * dx;
  plane.y0 = 0.5 * (yLow + yHigh) - 0.5 * static_cast<double>(rows - 1) * dy;
  plane.degrees = degrees;

  const double lastColumn = static_cast<double>(degrees.nlon - 1);
  const double lastRow = static_cast<double>(degrees.nlat - 1);
  const double halfTurn = 180.0 / degrees.dlon;  // spacings: neighbours across 180° apart
  PlanarGrid& grid = result->grid;
  // Rows below, at and above the one being filled. A plane node outside the footprint takes
  // the edge cell's value extended when it is no farther outside than its neighbours are
  // from it (in degree-grid spacings, along each axis): then the four plane nodes around
  // every degree node, edges included, have values to sample back.
  const auto fill = [&](std::size_t first, std::size_t end, RowTransformer& transformer) {
    std::vector<double> x;
    std::vector<double> y;
    RowOnGrid band[3];
    for (RowOnGrid& row : band) {
      row.u.assign(columns, kBlank);
      row.v.assign(columns, kBlank);
    }
    const auto locate = [&](std::size_t j, RowOnGrid& row) {
      if (j >= rows) {
        std::fill(row.u.begin(), row.u.end(), kBlank);
        return;
      }
      transformer.Row(true, plane.x0, dx, plane.y0 + static_cast<double>(j) * dy, columns,
                      kPositionTolerance * std::min(degrees.dlon, degrees.dlat), x, y);
      for (std::size_t i = 0; i < columns; ++i) {
        row.u[i] = (x[i] - degrees.lon0) / degrees.dlon;  // NaN off the Earth
        row.v[i] = (y[i] - degrees.lat0) / degrees.dlat;
      }
    };
    RowOnGrid* below = &band[0];
    RowOnGrid* here = &band[1];
    RowOnGrid* above = &band[2];
    if (first > 0) {
      locate(first - 1, *below);
    }
    locate(first, *here);
    for (std::size_t j = first; j < end; ++j) {
      locate(j + 1, *above);
      for (std::size_t i = 0; i < columns; ++i) {
        const double u = here->u[i];
        const double v = here->v[i];
        if (std::isnan(u)) {
          continue;  // no point of the Earth
        }
        if (u >= 0.0 && u <= lastColumn && v >= 0.0 && v <= lastRow) {
          grid.At(i, j) = Bilinear(values.data(), degrees.nlon, degrees.nlat, u, v);
          continue;
        }
        double reachU = 0.0;
        double reachV = 0.0;
        const std::size_t left = i > 0 ? i - 1 : i;
        const std::size_t right = i + 1 < columns ? i + 1 : i;
        for (const RowOnGrid* row : {below, here, above}) {
          for (std::size_t k = left; k <= right; ++k) {
            if (std::isnan(row->u[k]) || std::abs(row->u[k] - u) > halfTurn) {
              continue;
            }
            reachU = std::max(reachU, std::abs(row->u[k] - u));
            reachV = std::max(reachV, std::abs(row->v[k] - v));
          }
        }
        // A cell's nodes are not quite on one plane of (u, v): a percent more.
        reachU = 1.01 * reachU + kFootprintSlack;
        reachV = 1.01 * reachV + kFootprintSlack;
        if (u >= -reachU && u <= lastColumn + reachU && v >= -reachV && v <= lastRow + reachV) {
          grid.At(i, j) = Bilinear(values.data(), degrees.nlon, degrees.nlat,
                                   std::clamp(u, -kMaxExtension, lastColumn + kMaxExtension),
                                   std::clamp(v, -kMaxExtension, lastRow + kMaxExtension));
        }
      }
      std::swap(below, here);
      std::swap(here, above);
    }
  };
  if (!ForBlocksOfRows(rows, columns, frames, messages, fill)) {
    return std::nullopt;
  }
  return result;
}

bool ToDegrees(const PlanarGrid& planar, const LocalPlane& plane, std::span<double> values,
               IMessages& messages) {
  const DegreeGrid& degrees = plane.degrees;
  Frames frames;
  if (!MakeFrames(degrees, plane.projection, frames, messages)) {
    return false;
  }
  const double lastColumn = static_cast<double>(planar.nx - 1);
  const double lastRow = static_cast<double>(planar.ny - 1);
  const auto sample = [&](std::size_t first, std::size_t end, RowTransformer& transformer) {
    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t j = first; j < end; ++j) {
      transformer.Row(false, degrees.lon0, degrees.dlon,
                      degrees.lat0 + static_cast<double>(j) * degrees.dlat, degrees.nlon,
                      kPositionTolerance * std::min(planar.dx, planar.dy), x, y);
      double* row = values.data() + j * degrees.nlon;
      for (std::size_t i = 0; i < degrees.nlon; ++i) {
        const double p = (x[i] - plane.x0) / planar.dx;
        const double q = (y[i] - plane.y0) / planar.dy;
        if (!(p >= -kEdgeSlack && p <= lastColumn + kEdgeSlack && q >= -kEdgeSlack &&
              q <= lastRow + kEdgeSlack)) {
          row[i] = kBlank;  // not on this plane (or off the Earth)
          continue;
        }
        row[i] = Bilinear(planar.values.data(), planar.nx, planar.ny,
                          std::clamp(p, 0.0, lastColumn), std::clamp(q, 0.0, lastRow));
      }
    }
  };
  return ForBlocksOfRows(degrees.nlat, degrees.nlon, frames, messages, sample);
}

}  // namespace

}  // namespace palvick::spectral

extern "C" const void* palvick_gdal_projections() {
  static const palvick::spectral::GdalProjections projections{&palvick::spectral::ToPlane,
                                                              &palvick::spectral::ToDegrees};
  return &projections;
}
