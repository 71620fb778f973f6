#include "airyroot/RegionalRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "models/regional/Flexure.h"

namespace palvick {

namespace {

constexpr double kMeanEarthRadius = 6371008.8;  // metres
constexpr double kLargestFlatExtent = 60.0;     // degrees of latitude or longitude

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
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

}  // namespace palvick
