#include "spectral/gdal/GdalProjection.h"

#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "gridimport/gdal/GdalErrors.h"
#include "platform/MemoryStatus.h"

namespace palvick::spectral {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();

// Node positions come from PROJ exactly at a few points of each row and linearly between
// them wherever that stays within this fraction of a node spacing (GDAL's approximating
// transformer): PROJ's ellipsoidal azimuthal equidistant costs about a microsecond a point,
// and a position error of 1e-6 of a spacing moves a bilinear sample by far less than
// the interpolation itself errs.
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
constexpr std::size_t kRowsBetweenChecks = 16;

// The value at fractional node (u, v) of nx x ny values: bilinear, blank when a node with a
// weight is blank. Beyond the edges the nearest cell's plane is extended (linearly: a smooth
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
  void operator()(OGRSpatialReference* srs) const { OGRSpatialReference::DestroySpatialReference(srs); }
};
using SrsPtr = std::unique_ptr<OGRSpatialReference, SrsDestroyer>;

struct ReprojectionDestroyer {
  void operator()(void* transformer) const { GDALDestroyReprojectionTransformer(transformer); }
};
struct ApproxDestroyer {
  void operator()(void* transformer) const { GDALDestroyApproxTransformer(transformer); }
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
  const bool made =
      plane.CopyGeogCSFrom(frames.geographic.get()) == OGRERR_NONE &&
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

// Transforms between the grid's degrees and the plane's metres: exact, and approximating
// within tolerance (units of the output) along rows.
struct Transformers {
  std::unique_ptr<void, ReprojectionDestroyer> exact;
  std::unique_ptr<void, ApproxDestroyer> approximate;
};

bool MakeTransformers(Frames& frames, double tolerance, Transformers& transformers,
                      IMessages& messages) {
  GdalErrors errors;
  transformers.exact.reset(GDALCreateReprojectionTransformerEx(
      OGRSpatialReference::ToHandle(frames.geographic.get()),
      OGRSpatialReference::ToHandle(&frames.plane), nullptr));
  if (transformers.exact == nullptr) {
    messages.ShowMessage("PROJ cannot project the grid onto a plane: " +
                         errors.Reason({}, "no reason given"));
    return false;
  }
  // The approximating transformer does not own the exact one, which the plane's bounds use.
  transformers.approximate.reset(
      GDALCreateApproxTransformer(GDALReprojectionTransform, transformers.exact.get(), tolerance));
  if (transformers.approximate == nullptr) {
    messages.ShowMessage("PROJ cannot project the grid onto a plane: " +
                         errors.Reason({}, "no reason given"));
    return false;
  }
  return true;
}

// One row of points through a transformer; false when a point could not be transformed.
bool TransformRow(void* transformer, GDALTransformerFunc transform, bool planeToDegrees,
                  std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                  std::vector<int>& done) {
  std::fill(z.begin(), z.end(), 0.0);
  transform(transformer, planeToDegrees ? TRUE : FALSE, static_cast<int>(x.size()), x.data(),
            y.data(), z.data(), done.data());
  return std::all_of(done.begin(), done.end(), [](int ok) { return ok != 0; });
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

std::string MiB(double bytes) { return std::to_string(static_cast<std::uint64_t>(bytes / 1048576.0 + 0.5)); }

// Where the nodes of one plane row fall on the degree grid: fractional node indices, NaN
// where a node is no point of the Earth.
struct RowOnGrid {
  std::vector<double> u;
  std::vector<double> v;
};

std::optional<ProjectedGrid> ToPlane(const DegreeGrid& degrees, std::span<const double> values,
                                     LocalProjection projection, IMessages& messages) {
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

  Transformers transformers;
  if (!MakeTransformers(frames, kPositionTolerance * std::min(degrees.dlon, degrees.dlat),
                        transformers, messages)) {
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
  std::vector<double> z(x.size());
  std::vector<int> done(x.size());
  if (!TransformRow(transformers.exact.get(), GDALReprojectionTransform, false, x, y, z, done)) {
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
    x.assign(columns, 0.0);
    y.assign(columns, 0.0);
    z.assign(columns, 0.0);
    done.assign(columns, 0);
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
  const auto locate = [&](std::size_t j, RowOnGrid& row) {
    const double rowY = plane.y0 + static_cast<double>(j) * dy;
    for (std::size_t i = 0; i < columns; ++i) {
      x[i] = plane.x0 + static_cast<double>(i) * dx;
      y[i] = rowY;
    }
    TransformRow(transformers.approximate.get(), GDALApproxTransform, true, x, y, z, done);
    for (std::size_t i = 0; i < columns; ++i) {
      // Longitudes as the grid's run, even across 180°.
      const double lon = frames.lonCentre + std::remainder(x[i] - frames.lonCentre, 360.0);
      const double u = (lon - degrees.lon0) / degrees.dlon;
      const double v = (y[i] - degrees.lat0) / degrees.dlat;
      const bool found = done[i] != 0 && std::isfinite(u) && std::isfinite(v);
      row.u[i] = found ? u : kBlank;
      row.v[i] = found ? v : kBlank;
    }
  };
  // Rows below, at and above the one being filled. A plane node outside the footprint takes
  // the edge cell's value extended when it is no farther outside than its neighbours are
  // from it (in degree-grid spacings, along each axis): then the four plane nodes around
  // every degree node, edges included, have values to sample back.
  RowOnGrid band[3];
  try {
    for (RowOnGrid& row : band) {
      row.u.assign(columns, kBlank);
      row.v.assign(columns, kBlank);
    }
  } catch (const std::bad_alloc&) {
    messages.ShowMessage("The grid's local plane does not fit in memory");
    return std::nullopt;
  }
  RowOnGrid* below = &band[0];
  RowOnGrid* here = &band[1];
  RowOnGrid* above = &band[2];
  locate(0, *here);
  const double halfTurn = 180.0 / degrees.dlon;  // spacings: neighbours across 180° apart
  const std::uint64_t total = std::uint64_t{columns} * rows;
  PlanarGrid& grid = result->grid;
  for (std::size_t j = 0; j < rows; ++j) {
    if (j % kRowsBetweenChecks == 0) {
      if (messages.CancelRequested()) {
        return std::nullopt;
      }
      messages.ReportProgress(std::uint64_t{j} * columns, total);
    }
    if (j + 1 < rows) {
      locate(j + 1, *above);
    } else {
      std::fill(above->u.begin(), above->u.end(), kBlank);
    }
    for (std::size_t i = 0; i < columns; ++i) {
      const double u = here->u[i];
      const double v = here->v[i];
      if (std::isnan(u)) {
        continue;  // no point of the Earth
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
  messages.ReportProgress(total, total);
  return result;
}

bool ToDegrees(const PlanarGrid& planar, const LocalPlane& plane, std::span<double> values,
               IMessages& messages) {
  const DegreeGrid& degrees = plane.degrees;
  Frames frames;
  Transformers transformers;
  if (!MakeFrames(degrees, plane.projection, frames, messages) ||
      !MakeTransformers(frames, kPositionTolerance * std::min(planar.dx, planar.dy), transformers,
                        messages)) {
    return false;
  }
  std::vector<double> x(degrees.nlon);
  std::vector<double> y(degrees.nlon);
  std::vector<double> z(degrees.nlon);
  std::vector<int> done(degrees.nlon);
  const double lastColumn = static_cast<double>(planar.nx - 1);
  const double lastRow = static_cast<double>(planar.ny - 1);
  const std::uint64_t total = degrees.Nodes();
  for (std::size_t j = 0; j < degrees.nlat; ++j) {
    if (j % kRowsBetweenChecks == 0) {
      if (messages.CancelRequested()) {
        return false;
      }
      messages.ReportProgress(std::uint64_t{j} * degrees.nlon, total);
    }
    const double lat = degrees.lat0 + static_cast<double>(j) * degrees.dlat;
    for (std::size_t i = 0; i < degrees.nlon; ++i) {
      x[i] = degrees.lon0 + static_cast<double>(i) * degrees.dlon;
      y[i] = lat;
    }
    TransformRow(transformers.approximate.get(), GDALApproxTransform, false, x, y, z, done);
    double* row = values.data() + j * degrees.nlon;
    for (std::size_t i = 0; i < degrees.nlon; ++i) {
      const double p = (x[i] - plane.x0) / planar.dx;
      const double q = (y[i] - plane.y0) / planar.dy;
      if (done[i] == 0 || p < -kEdgeSlack || p > lastColumn + kEdgeSlack || q < -kEdgeSlack ||
          q > lastRow + kEdgeSlack) {
        row[i] = kBlank;  // not on this plane: another grid's
        continue;
      }
      row[i] = Bilinear(planar.values.data(), planar.nx, planar.ny, std::clamp(p, 0.0, lastColumn),
                        std::clamp(q, 0.0, lastRow));
    }
  }
  messages.ReportProgress(total, total);
  return true;
}

}  // namespace

}  // namespace palvick::spectral

extern "C" const void* palvick_gdal_projections() {
  static const palvick::spectral::GdalProjections projections{&palvick::spectral::ToPlane,
                                                              &palvick::spectral::ToDegrees};
  return &projections;
}
