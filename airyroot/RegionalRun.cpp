#include "airyroot/RegionalRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "models/regional/Prisms.h"
#include "models/regional/StationGravity.h"

namespace palvick {

namespace {

constexpr double kMeanEarthRadius = 6371008.8;  // metres
constexpr double kLargestFlatExtent = 60.0;     // degrees of latitude or longitude

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
}

// Stations into the plane of the layer: the grid's coordinates into node indices (the
// grid's rotation undone), then metres at the plane's spacings.
std::optional<std::vector<double>> CorrectionsAtStations(const regional::MassLayer& layer,
                                                         const GridGeometry& geometry,
                                                         const PlaneSpacing& spacing,
                                                         const RunRequest& request,
                                                         const ModelSettings& model,
                                                         std::span<const StationPosition> stations,
                                                         IMessages& messages) {
  const double c = std::cos(geometry.rotation * kRadiansPerDegree);
  const double s = std::sin(geometry.rotation * kRadiansPerDegree);
  std::vector<regional::Station> onPlane(stations.size());
  for (std::size_t k = 0; k < stations.size(); ++k) {
    const double u = stations[k].x - geometry.xmin;
    const double v = stations[k].y - geometry.ymin;
    onPlane[k] = {layer.x0 + (u * c + v * s) / geometry.dx * spacing.dx,
                  layer.y0 + (-u * s + v * c) / geometry.dy * spacing.dy, stations[k].z};
  }
  regional::StationSettings settings;
  settings.method = !request.model.method ? regional::DefaultStationMethod(stations.size())
                    : *request.model.method == GravityMethod::kPrisms ? regional::StationMethod::kPrisms
                                                                      : regional::StationMethod::kSeries;
  settings.series.terms = request.model.terms;
  (void)model;
  return regional::StationCorrections(layer, onPlane, settings, messages);
}

}  // namespace

std::optional<PlaneSpacing> SpacingOnPlane(const GridGeometry& geometry,
                                           const RunRequest& request, IMessages& messages) {
  if (geometry.xyUnit != "degrees") {
    // Grids that name no unit are taken as metres, as the plane asks.
    return PlaneSpacing{geometry.dx, geometry.dy};
  }
  const double lonExtent = (geometry.ncol - 1) * geometry.dx;
  const double latExtent = (geometry.nrow - 1) * geometry.dy;
  if (lonExtent > kLargestFlatExtent || latExtent > kLargestFlatExtent ||
      geometry.rotation != 0.0) {
    messages.ShowMessage(
        "Grid " + request.gridName + " spans more than 60 degrees" +
        (geometry.rotation != 0.0 ? " or is rotated" : "") +
        ": a flat plate cannot stand for so much of the sphere; compute it in parts");
    return std::nullopt;
  }
  if (!request.model.flatEarth) {
    messages.ShowMessage("Grid " + request.gridName +
                         " is in degrees: give --flat-earth to compute on one scale at its "
                         "middle latitude");
    return std::nullopt;
  }
  const double south = geometry.ymin;
  const double north = geometry.ymin + latExtent;
  const double middle = 0.5 * (south + north);
  const double metresPerDegree = kMeanEarthRadius * kRadiansPerDegree;
  const double scale = std::cos(middle * kRadiansPerDegree);
  if (!(scale > 0.0)) {
    messages.ShowMessage("Grid " + request.gridName + " reaches a pole: it has no flat scale");
    return std::nullopt;
  }
  double worst = 0.0;
  for (const double latitude : {south, north}) {
    worst = std::max(worst, std::fabs(std::cos(latitude * kRadiansPerDegree) / scale - 1.0));
  }
  messages.ShowNote("Flat earth at latitude " + std::to_string(middle) +
                    ": worst scale error " + Percent(worst));
  return PlaneSpacing{geometry.dx * metresPerDegree * scale, geometry.dy * metresPerDegree};
}

std::optional<std::vector<double>> RegionalRoot(std::vector<double> loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request,
                                                const AirySettings& airy,
                                                const ModelSettings& model, IMessages& messages) {
  const std::optional<PlaneSpacing> spacing = SpacingOnPlane(geometry, request, messages);
  if (!spacing) {
    return std::nullopt;
  }
  spectral::PlanarGrid ret;
  ret.nx = geometry.ncol;
  ret.ny = geometry.nrow;
  ret.dx = spacing->dx;
  ret.dy = spacing->dy;
  ret.values = std::move(loads);

  regional::FlexureSettings flexure;
  flexure.te = model.teMetres;
  flexure.young = model.young;
  flexure.poisson = model.poisson;
  flexure.gravity = model.gravity;
  flexure.rho = airy.rho;
  flexure.delrho = airy.delrho;
  if (!request.model.padding.empty()) {
    flexure.padding = *spectral::PaddingFromName(request.model.padding);
  }
  // A margin wider than the grid itself adds nodes without adding accuracy: whatever lies
  // beyond one grid's width is the padding's guess in any case.
  const double widest = std::max(ret.dx * static_cast<double>(ret.nx),
                                 ret.dy * static_cast<double>(ret.ny));
  flexure.marginMetres = std::min(regional::FlexureMargin(flexure), widest);
  spectral::PlanarGrid root;
  try {
    root = regional::FlexuralRoot(ret, flexure, messages);
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(error.what());
    return std::nullopt;
  }
  if (root.nx == 0) {
    return std::nullopt;  // cancelled
  }
  return std::move(root.values);
}

std::optional<std::vector<double>> GridCorrection(std::vector<double> surface,
                                                  std::vector<double> contrast,
                                                  const GridGeometry& geometry,
                                                  const RunRequest& request,
                                                  const AirySettings& airy,
                                                  const ModelSettings& model,
                                                  IMessages& messages,
                                                  std::span<const StationPosition> stations) {
  const std::optional<PlaneSpacing> spacing = SpacingOnPlane(geometry, request, messages);
  if (!spacing) {
    return std::nullopt;
  }
  const auto onPlane = [&](std::vector<double> values) {
    spectral::PlanarGrid grid;
    grid.nx = geometry.ncol;
    grid.ny = geometry.nrow;
    grid.dx = spacing->dx;
    grid.dy = spacing->dy;
    grid.values = std::move(values);
    return grid;
  };
  const bool pratt = request.model.kind == ModelKind::kPratt;
  const spectral::PlanarGrid surfaceGrid = onPlane(std::move(surface));
  const spectral::PlanarGrid contrastGrid = onPlane(std::move(contrast));
  regional::MassLayer layer;
  if (pratt) {
    layer.nx = surfaceGrid.nx;
    layer.ny = surfaceGrid.ny;
    layer.dx = surfaceGrid.dx;
    layer.dy = surfaceGrid.dy;
    layer.upper.grid = &surfaceGrid;
    layer.lower.constant = airy.depthComp;
    layer.contrast.grid = &contrastGrid;
  } else {
    layer = regional::CompensationLayer(surfaceGrid, airy.depthComp, airy.delrho);
  }
  try {
    if (!stations.empty()) {
      return CorrectionsAtStations(layer, geometry, *spacing, request, model, stations, messages);
    }
    if (request.model.method == GravityMethod::kPrisms) {
      // One station over every node, at the observation level.
      std::vector<regional::Station> stations(layer.Nodes());
      for (std::size_t j = 0; j < layer.ny; ++j) {
        for (std::size_t i = 0; i < layer.nx; ++i) {
          stations[j * layer.nx + i] = {layer.X(i), layer.Y(j), model.observationHeight};
        }
      }
      std::optional<std::vector<double>> pulls =
          regional::LayerGravityByPrisms(layer, stations, messages);
      if (pulls) {
        for (std::size_t node = 0; node < layer.Nodes(); ++node) {
          if (layer.Blank(node)) {
            (*pulls)[node] = std::numeric_limits<double>::quiet_NaN();
          }
        }
      }
      return pulls;
    }
    regional::SeriesSettings series;
    series.terms = request.model.terms;
    series.observationLevel = model.observationHeight;
    std::optional<regional::SeriesCorrection> result =
        regional::LayerGravityBySeries(layer, series, messages);
    if (!result) {
      return std::nullopt;
    }
    char bound[32];
    std::snprintf(bound, sizeof bound, "%.3g", result->lastTermBound);
    messages.ShowNote("Isostatic correction by Parker's series of " +
                      std::to_string(series.terms) + " terms: the last term at most " + bound +
                      " mGal");
    return std::move(result->correction.values);
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(error.what());
    return std::nullopt;
  }
}

}  // namespace palvick
