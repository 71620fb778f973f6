// The flexure driver: the loads on the plane, the plate's root back at the grid's nodes.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "runs/regional/GridPlane.h"
#include "runs/regional/RegionalRun.h"
#include "models/regional/Flexure.h"

namespace palvick {

namespace {

// How much of the grid flexure's padding no longer decides, as a note; a warning when none.
void TellTrustedInterior(const spectral::GridShape& shape, const regional::FlexureSettings& flexure,
                         IMessages& messages) {
  if (!(flexure.te > 0.0)) {
    return;  // Airy's root, exact on every node whatever the padding
  }
  const regional::TrustedInterior interior = regional::TrustedInteriorOf(shape, flexure);
  char distance[32];
  std::snprintf(distance, sizeof distance, "%.4g km", interior.distance / 1000.0);
  const std::string lengths =
      std::to_string(static_cast<int>(regional::kTrustedInteriorLengths)) + " flexural lengths (" +
      distance + ")";
  if (interior.columns == 0 || interior.rows == 0) {
    char span[64];
    std::snprintf(span, sizeof span, "%.4g x %.4g km", shape.dx * static_cast<double>(shape.nx) / 1000.0,
                  shape.dy * static_cast<double>(shape.ny) / 1000.0);
    messages.ShowNote("Warning: no node of the grid lies " + lengths + " from its edges: over " +
                      span + " the padding beyond the grid decides the root everywhere");
    return;
  }
  char share[32];
  std::snprintf(share, sizeof share, "%.3g %%", 100.0 * interior.fraction);
  messages.ShowNote("Flexure's trusted interior, " + lengths + " from the edges: " +
                    std::to_string(interior.columns) + " x " + std::to_string(interior.rows) +
                    " nodes, " + share + " of the grid");
}

}  // namespace

std::optional<spectral::NodeStore> RegionalRoot(spectral::NodeStore loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request,
                                                const ModelSettings& model,
                                                const regional::FlexureSettings& plate,
                                                const NodeRoom& nodes, IMessages& messages) {
  std::optional<GridPlane> plane = GridPlane::Of(geometry, request, messages);
  if (!plane) {
    return std::nullopt;
  }
  // The result is checked against the loads it was made from.
  const std::size_t loaded = TallyNodes(loads, geometry.ncol).finite;
  // A grid the run projects is flexed on its plane in memory; any other in its own store.
  std::optional<spectral::PlanarGrid> onPlane;
  std::vector<bool> blanks;
  spectral::GridShape shape = plane->Shape();
  if (plane->Projected()) {
    std::vector<double> values = std::move(loads).TakeValues();
    blanks = spectral::BlankNodes(values);
    messages.ReportPhase("Projecting");
    onPlane = plane->ToPlane(std::move(values), messages, BudgetLeft(model, nodes, 0));
    if (!onPlane) {
      return std::nullopt;
    }
    shape = onPlane->Shape();
    loads = spectral::NodeStore::View(onPlane->values);
  }

  regional::FlexureSettings flexure = plate;
  flexure.marginMetres = regional::FlexureMarginOver(flexure, shape);
  messages.ReportPhase("Flexure");
  const bool flexed = Telling(messages, [&]() -> bool {
    std::size_t paddedNy = 0;
    const std::size_t paddedNx =
        regional::FlexureTransformNodes(shape.nx, shape.ny, shape.dx, shape.dy, flexure, paddedNy);
    ScratchFile scratch;
    const std::optional<spectral::TransformRoom> room = RoomForTransforms(
        paddedNx, paddedNy, false, "Flexure", request, model, nodes, scratch, messages);
    // The root is written over the loads.
    return room && regional::FlexInPlace(loads, shape, flexure, messages, *room);
  });
  if (!flexed) {
    return std::nullopt;  // told, or cancelled
  }
  TellTrustedInterior(shape, flexure, messages);
  if (onPlane) {
    messages.ReportPhase("Sampling back");
  }
  std::optional<spectral::NodeStore> root =
      onPlane ? plane->AtNodes(std::move(*onPlane), blanks, messages) : std::move(loads);
  if (!root || !ResultHolds(*root, geometry.ncol, loaded, !onPlane, "Flexure", messages)) {
    return std::nullopt;
  }
  return root;
}

}  // namespace palvick
