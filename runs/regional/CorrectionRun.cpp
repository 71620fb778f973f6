// The correction's driver: the masses of the model on the plane, their attraction by
// Parker's series or by prisms, at the grid's nodes or at stations.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <cstdio>
#include <string>

#include "runs/regional/GridPlane.h"
#include "runs/regional/RegionalRun.h"
#include "models/regional/IsostaticGravity.h"
#include "models/regional/Prisms.h"
#include "models/regional/StationGravity.h"

namespace palvick {

std::optional<spectral::NodeStore> GridCorrection(
    spectral::NodeStore surface, spectral::NodeStore contrast, const GridGeometry& geometry,
    const RunRequest& request, const AirySettings& airy, const ModelSettings& model,
    const NodeRoom& nodes, IMessages& messages, std::span<const StationPosition> stations) {
  std::optional<GridPlane> plane = GridPlane::Of(geometry, request, messages, !stations.empty());
  if (!plane) {
    return std::nullopt;
  }
  const bool pratt = request.model.kind == ModelKind::kPratt;
  const bool prisms = request.model.method == GravityMethod::kPrisms;
  // The correction over the grid is checked against the masses' columns it was made from.
  const std::size_t columns = stations.empty() ? TallyNodes(surface, geometry.ncol).finite : 0;
  const auto holds = [&](std::optional<spectral::NodeStore> correction,
                         bool exact) -> std::optional<spectral::NodeStore> {
    if (correction && !ResultHolds(*correction, geometry.ncol, columns, exact,
                                   "The isostatic correction", messages)) {
      return std::nullopt;
    }
    return correction;
  };
  // The series on the grid's own plane works on the stores as they are (in memory or in
  // scratch); stations, prisms and a projected grid need grids on the plane in memory.
  const bool onStores = stations.empty() && !prisms && !plane->Projected();
  std::optional<spectral::PlanarGrid> surfaceGrid;
  std::optional<spectral::PlanarGrid> contrastGrid;
  std::vector<bool> blanks;
  spectral::GridShape shape = plane->Shape();
  if (!onStores) {
    std::vector<double> values = std::move(surface).TakeValues();
    if (plane->Projected()) {
      blanks = spectral::BlankNodes(values);
    }
    surfaceGrid = plane->ToPlane(std::move(values), messages, BudgetLeft(model, nodes, 0));
    if (!surfaceGrid) {
      return std::nullopt;
    }
    if (pratt) {
      contrastGrid =
          plane->ToPlane(std::move(contrast).TakeValues(), messages,
                         BudgetLeft(model, nodes, surfaceGrid->values.size() * sizeof(double)));
      if (!contrastGrid) {
        return std::nullopt;
      }
    }
    shape = surfaceGrid->Shape();
  }
  // The values on the plane where they were projected, else in their stores.
  const auto valuesOf = [](const std::optional<spectral::PlanarGrid>& grid,
                           const spectral::NodeStore& store) {
    return grid ? regional::ColumnValues{.grid = &*grid} : regional::ColumnValues{.store = &store};
  };
  const regional::MassLayer layer =
      pratt ? regional::PrattLayer(valuesOf(surfaceGrid, surface), valuesOf(contrastGrid, contrast),
                                   shape, airy.depthComp)
      : surfaceGrid ? regional::CompensationLayer(*surfaceGrid, airy.depthComp, airy.delrho)
                    : regional::CompensationLayer(surface, shape, airy.depthComp, airy.delrho);
  // The series' settings, for the grid and for the stations' levels alike.
  regional::SeriesSettings series;
  series.terms = request.model.terms;
  series.observationLevel = model.observationHeight;
  if (model.toleranceMilligal > 0.0) {
    series.tolerance = model.toleranceMilligal;
  }
  // Flexure's padding is flexure's: the correction of another model takes its own.
  if (request.model.kind != ModelKind::kFlexure && !request.flexure.padding.empty()) {
    series.padding = *spectral::PaddingFromName(request.flexure.padding);
  }
  // The layer's means, for the series over the grid: one pass over its rows.
  const bool seriesOverGrid = stations.empty() && !prisms;
  const regional::LayerMeans means =
      seriesOverGrid ? regional::MeansOf(layer) : regional::LayerMeans{};
  if (pratt && seriesOverGrid) {
    // Pratt's masses reach up to the topography: the series sums their pull only from
    // above them (prisms sum it at any level).
    if (const auto raised = regional::RaiseAboveTheMasses(means.highestUpper, series)) {
      messages.ShowNote(*raised);
    }
  }
  series.marginDepths = regional::SeriesMarginOver(layer, series, airy.depthComp);
  return Telling(messages, [&]() -> std::optional<spectral::NodeStore> {
    if (!stations.empty()) {
      std::vector<regional::Station> onPlane;
      onPlane.reserve(stations.size());
      for (const StationPosition& station : stations) {
        onPlane.push_back(plane->OnPlane(station));
      }
      regional::StationSettings settings;
      const GravityMethod method = request.model.method.value_or(
          regional::DefaultStationMethod(stations.size()) == regional::StationMethod::kPrisms
              ? GravityMethod::kPrisms
              : GravityMethod::kSeries);
      settings.method = method == GravityMethod::kPrisms ? regional::StationMethod::kPrisms
                                                         : regional::StationMethod::kSeries;
      settings.series = series;
      std::optional<std::vector<double>> atStations =
          regional::StationCorrections(layer, onPlane, settings, messages);
      if (!atStations) {
        return std::nullopt;
      }
      return spectral::NodeStore(std::move(*atStations));
    }
    spectral::PlanarGrid correction;
    if (prisms) {
      // One station over every node, at the observation level.
      std::vector<regional::Station> over(layer.Nodes());
      for (std::size_t j = 0; j < layer.ny; ++j) {
        for (std::size_t i = 0; i < layer.nx; ++i) {
          over[j * layer.nx + i] = {layer.X(i), layer.Y(j), model.observationHeight};
        }
      }
      std::optional<std::vector<double>> pulls =
          regional::LayerGravityByPrisms(layer, over, messages);
      if (!pulls) {
        return std::nullopt;
      }
      for (std::size_t node = 0; node < layer.Nodes(); ++node) {
        if (layer.Blank(node)) {
          (*pulls)[node] = std::numeric_limits<double>::quiet_NaN();
        }
      }
      correction = spectral::PlanarGrid(layer.nx, layer.ny, layer.dx, layer.dy);
      correction.values = std::move(*pulls);
      return holds(plane->AtNodes(std::move(correction), blanks, messages), !plane->Projected());
    }
    const auto [paddedNx, paddedNy] = regional::SeriesTransformSize(layer, means, series);
    ScratchFile scratch;
    const std::optional<spectral::TransformRoom> room = RoomForTransforms(
        paddedNx, paddedNy, true, "Isostatic correction", request, model, nodes, scratch, messages);
    if (!room) {
      return std::nullopt;
    }
    // On the stores the correction goes over the surface's, which the series reads row by
    // row before it writes each.
    spectral::PlanarGrid onPlane;
    if (!onStores) {
      onPlane = spectral::PlanarGrid(layer.nx, layer.ny, layer.dx, layer.dy);
    }
    spectral::NodeStore planeStore = spectral::NodeStore::View(onPlane.values);
    spectral::NodeStore& out = onStores ? surface : planeStore;
    const std::optional<regional::SeriesSummary> summary =
        regional::LayerGravityInto(layer, means, series, messages, *room, out);
    if (!summary) {
      return std::nullopt;
    }
    messages.ShowNote(regional::SeriesNote(*summary, series));
    if (onStores) {
      return holds(std::move(surface), true);
    }
    return holds(plane->AtNodes(std::move(onPlane), blanks, messages), !plane->Projected());
  });
}

}  // namespace palvick
