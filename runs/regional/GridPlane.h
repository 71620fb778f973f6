// The plane the regional operators work on: how the nodes of a grid lie on it, and the
// steps the regional drivers share.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/GridSource.h"
#include "platform/Messages.h"
#include "request/RunRequest.h"
#include "runs/regional/MemoryBudget.h"
#include "spectral/NodeStore.h"
#include "spectral/PlanarGrid.h"
#include "spectral/projection/Projection.h"
#include "models/regional/StationGravity.h"

namespace palvick {

// True when the regional operators work on a local projection of the grid and sample the
// result back: a grid in degrees without --flat-earth.
bool ProjectsGrid(const GridGeometry& geometry, const RunRequest& request);

// A gravity station, in the grid's coordinates.
struct StationPosition {
  double x = 0.0;  // in the grid's coordinates (degrees or metres)
  double y = 0.0;
  double z = 0.0;  // elevation, m
};

// What the run's memory budget leaves a projected plane: the budget less the node values
// held in memory and the planes made already (held bytes); 1 when nothing is left, 0 when
// the run has no budget of its own.
std::uint64_t BudgetLeft(const ModelSettings& model, const NodeRoom& nodes, std::uint64_t held);

// How many nodes of a store hold a finite value, and how many an infinite one.
struct NodeTally {
  std::size_t finite = 0;
  std::size_t infinite = 0;
};
NodeTally TallyNodes(const spectral::NodeStore& store, std::size_t rowLength);

// False after a message when an operator's result (what: "Flexure", ...) cannot be
// vouched for: a value that is infinite, no finite value where its input had some, or,
// with exact, fewer finite values than its input had (finiteInput). An operator that
// samples its result back from another plane (a projected grid) may blank nodes beside a
// blank one, so it is not held to exact.
bool ResultHolds(const spectral::NodeStore& result, std::size_t rowLength,
                 std::size_t finiteInput, bool exact, const std::string& what,
                 IMessages& messages);

// How the nodes of a grid lie on the plane the regional operators work on: as they are for
// a grid in metres (a grid that names no unit is taken as one) or for a grid in degrees on
// the flat-earth scale; on a local azimuthal plane and back for a grid in degrees
// otherwise.
class GridPlane {
 public:
  // Nothing after a message. Stations are placed on the flat-earth scale on a grid in
  // degrees, whichever plane its grids would take.
  static std::optional<GridPlane> Of(const GridGeometry& geometry, const RunRequest& request,
                                     IMessages& messages, bool forStations = false) {
    GridPlane plane;
    plane.geometry_ = geometry;
    plane.dx_ = geometry.dx;
    plane.dy_ = geometry.dy;
    if (geometry.xyUnit != "degrees") {
      return plane;
    }
    plane.degrees_ = spectral::DegreeGrid{
        geometry.ncol, geometry.nrow, geometry.xmin,     geometry.ymin,
        geometry.dx,   geometry.dy,   geometry.rotation, geometry.coordinateSystem};
    if (!spectral::FitsFlatPlate(plane.degrees_, messages)) {
      return std::nullopt;
    }
    if (ProjectsGrid(geometry, request) && !forStations) {
      plane.projected_ = true;
      messages.ShowNote("Grid " + request.gridName +
                        " is in degrees: computed on an azimuthal equidistant plane centred "
                        "on it and sampled back at its nodes");
      return plane;
    }
    const spectral::FlatEarthScale flat = spectral::FlatEarth(plane.degrees_);
    char latitude[32];
    std::snprintf(latitude, sizeof latitude, "%.6g", flat.latitude);
    messages.ShowNote(std::string("Flat earth at latitude ") + latitude + ": worst scale error " +
                      Percent(flat.worstScaleError));
    plane.dx_ = flat.dx;
    plane.dy_ = flat.dy;
    return plane;
  }

  // Values at the grid's nodes (NaN for blank) as a grid on the plane; nothing after a
  // message or when cancelled. Every call of one plane gives the same plane grid. A
  // projected plane is admitted against budgetBytes (0: no budget of the run's own).
  std::optional<spectral::PlanarGrid> ToPlane(std::vector<double> values, IMessages& messages,
                                              std::uint64_t budgetBytes = 0) {
    if (!projected_) {
      spectral::PlanarGrid grid;
      grid.nx = geometry_.ncol;
      grid.ny = geometry_.nrow;
      grid.dx = dx_;
      grid.dy = dy_;
      grid.values = std::move(values);
      return grid;
    }
    std::optional<spectral::ProjectedGrid> projected = spectral::ProjectToPlane(
        degrees_, values, spectral::LocalProjection::kEquidistant, messages, budgetBytes);
    if (!projected) {
      return std::nullopt;
    }
    plane_ = projected->plane;
    return std::move(projected->grid);
  }

  // A grid on the plane back at the grid's nodes, blank where blanks (the nodes blank
  // before ToPlane; empty for none) says.
  std::optional<spectral::NodeStore> AtNodes(spectral::PlanarGrid grid,
                                             const std::vector<bool>& blanks,
                                             IMessages& messages) const {
    if (!projected_) {
      return spectral::NodeStore(std::move(grid.values));
    }
    std::vector<double> values(geometry_.Nodes());
    if (!spectral::SampleAtDegreeNodes(grid, *plane_, values, messages)) {
      return std::nullopt;
    }
    for (std::size_t node = 0; node < blanks.size(); ++node) {
      values[node] = blanks[node] ? std::numeric_limits<double>::quiet_NaN() : values[node];
    }
    return spectral::NodeStore(std::move(values));
  }

  // True when the grid's values go to another plane and back; false when the plane is
  // the grid's own nodes, in metres (Shape).
  bool Projected() const { return projected_; }
  spectral::GridShape Shape() const { return {geometry_.ncol, geometry_.nrow, dx_, dy_}; }

  // A station on the plane of an unprojected grid: its coordinates into node indices (the
  // grid's rotation undone), then metres at the plane's spacings.
  regional::Station OnPlane(const StationPosition& station) const {
    const double c = std::cos(geometry_.rotation * kRadiansPerDegree);
    const double s = std::sin(geometry_.rotation * kRadiansPerDegree);
    const double u = station.x - geometry_.xmin;
    const double v = station.y - geometry_.ymin;
    return {(u * c + v * s) / geometry_.dx * dx_, (-u * s + v * c) / geometry_.dy * dy_, station.z};
  }

 private:
  static std::string Percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
    return text;
  }

  GridGeometry geometry_;
  double dx_ = 0.0;
  double dy_ = 0.0;
  bool projected_ = false;
  spectral::DegreeGrid degrees_;
  std::optional<spectral::LocalPlane> plane_;
};

}  // namespace palvick
