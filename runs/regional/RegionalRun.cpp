#include "runs/regional/RegionalRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/files/OutputRoom.h"
#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "models/regional/Prisms.h"
#include "models/regional/StationGravity.h"
#include "platform/MemoryStatus.h"
#include "spectral/projection/Projection.h"

namespace palvick {

namespace {

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
}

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
  // message or when cancelled. Every call of one plane gives the same plane grid.
  std::optional<spectral::PlanarGrid> ToPlane(std::vector<double> values, IMessages& messages) {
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
        degrees_, values, spectral::LocalProjection::kEquidistant, messages);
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
  GridGeometry geometry_;
  double dx_ = 0.0;
  double dy_ = 0.0;
  bool projected_ = false;
  spectral::DegreeGrid degrees_;
  std::optional<spectral::LocalPlane> plane_;
};

// f(), with an operator's refusal of its settings (std::invalid_argument) and a failure of
// its scratch file (std::runtime_error) told as messages; then an empty result.
template <typename F>
auto Telling(IMessages& messages, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(error.what());
  } catch (const std::runtime_error& error) {
    messages.ShowMessage(error.what());
  }
  return {};
}

// Three significant figures, in MB or GB.
std::string Size(std::uint64_t bytes) {
  char text[32];
  const double value = static_cast<double>(bytes);
  std::snprintf(text, sizeof text, value < 1e9 ? "%.3g MB" : "%.3g GB",
                value < 1e9 ? value / 1e6 : value / 1e9);
  return text;
}

// The nodes that are blank in values: empty when none is.
std::vector<bool> BlankNodes(const std::vector<double>& values) {
  std::vector<bool> blanks;
  for (std::size_t node = 0; node < values.size(); ++node) {
    if (std::isnan(values[node])) {
      blanks.resize(values.size());
      blanks[node] = true;
    }
  }
  return blanks;
}

constexpr std::uint64_t kNodeValueBytes = sizeof(double);

// Opens scratch beside the request's output (or in TMPDIR) once its folder has bytes
// free. False after a message.
bool OpenScratch(ScratchFile& scratch, const RunRequest& request, std::uint64_t bytes,
                 IMessages& messages) {
  if (!scratch.Open(request.outName)) {
    messages.ShowMessage("No scratch file can be made beside " + request.outName + " or in TMPDIR");
    return false;
  }
  return CheckScratchRoom(scratch.Folder(), bytes, messages);
}

// Where a scratch file is, for a note.
std::string FolderOf(const ScratchFile& scratch) {
  return scratch.Folder().empty() ? std::string(".") : scratch.Folder();
}

}  // namespace

bool ProjectsGrid(const GridGeometry& geometry, const RunRequest& request) {
  return geometry.xyUnit == "degrees" && !request.model.flatEarth;
}

std::uint64_t MemoryBudget(const ModelSettings& model) {
  // Unknown available memory: no budget of our own, the allocation tells.
  const std::uint64_t available = AvailablePhysicalMemory();
  return model.memoryBytes != 0 ? model.memoryBytes : available != 0 ? available / 2 : UINT64_MAX;
}

bool NodeRoom::Prepare(const GridGeometry& geometry, std::size_t arrays, bool inMemory,
                       const RunRequest& request, const ModelSettings& model, IMessages& messages) {
  nodes_ = geometry.Nodes();
  arrays_ = arrays;
  const std::uint64_t budget = MemoryBudget(model);
  const std::uint64_t values = std::uint64_t{nodes_} * arrays_ * kNodeValueBytes;
  // The transforms need at least a spectrum of the grid's own size (more with margins).
  const std::uint64_t transforms = spectral::InMemoryBytes(geometry.ncol, geometry.nrow, false);
  if (inMemory || budget == UINT64_MAX || values + transforms <= budget) {
    return true;
  }
  if (!OpenScratch(scratch_, request, values, messages)) {
    return false;
  }
  inScratch_ = true;
  messages.ShowNote("Grid values out of core: " + Size(values) +
                    " of them and the transforms exceed a budget of " + Size(budget) + "; " +
                    Size(values) + " of scratch space in " + FolderOf(scratch_));
  return true;
}

spectral::NodeStore NodeRoom::Make() {
  if (!inScratch_) {
    return spectral::NodeStore(std::vector<double>(nodes_));
  }
  if (made_ >= arrays_) {
    throw std::logic_error("more node stores than the room was prepared for");
  }
  const std::uint64_t offset = std::uint64_t{nodes_} * kNodeValueBytes * made_++;
  return spectral::NodeStore::InScratch(nodes_, scratch_.Descriptor(), offset);
}

std::uint64_t NodeRoom::HeldBytes() const {
  return inScratch_ ? 0 : std::uint64_t{nodes_} * arrays_ * kNodeValueBytes;
}

std::optional<spectral::TransformRoom> RoomForTransforms(
    std::size_t nx, std::size_t ny, bool accumulator, const std::string& what,
    const RunRequest& request, const ModelSettings& model, const NodeRoom& nodes,
    ScratchFile& scratch, IMessages& messages) {
  spectral::TransformRoom room;
  const std::uint64_t budget = MemoryBudget(model);
  // What the nodes hold in memory is not the transforms' (at least a byte is).
  room.memoryBytes = budget == UINT64_MAX
                         ? budget
                         : std::max<std::uint64_t>(budget - std::min(budget, nodes.HeldBytes()), 1);
  const std::uint64_t arrays = spectral::InMemoryBytes(nx, ny, accumulator);
  const std::string size = std::to_string(nx) + " x " + std::to_string(ny);
  const std::string budgetText = room.memoryBytes == UINT64_MAX
                                     ? std::string("no budget")
                                     : "a budget of " + Size(room.memoryBytes);
  if (arrays <= room.memoryBytes) {
    messages.ShowNote(what + " in memory: transforms of " + size + " nodes, " + Size(arrays) +
                      " of " + budgetText);
    return room;
  }
  const std::uint64_t scratchBytes = spectral::ScratchBytes(nx, ny, accumulator);
  if (!OpenScratch(scratch, request, scratchBytes, messages)) {
    return std::nullopt;
  }
  room.scratchDescriptor = scratch.Descriptor();
  messages.ShowNote(what + " out of core: transforms of " + size + " nodes need " + Size(arrays) +
                    ", over " + budgetText + "; " + Size(scratchBytes) + " of scratch space in " +
                    FolderOf(scratch));
  return room;
}

std::optional<spectral::NodeStore> RegionalRoot(spectral::NodeStore loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request, const AirySettings& airy,
                                                const ModelSettings& model, const NodeRoom& nodes,
                                                IMessages& messages) {
  std::optional<GridPlane> plane = GridPlane::Of(geometry, request, messages);
  if (!plane) {
    return std::nullopt;
  }
  // A grid the run projects is flexed on its plane in memory; any other in its own store.
  std::optional<spectral::PlanarGrid> onPlane;
  std::vector<bool> blanks;
  spectral::GridShape shape = plane->Shape();
  if (plane->Projected()) {
    std::vector<double> values = std::move(loads).TakeValues();
    blanks = BlankNodes(values);
    onPlane = plane->ToPlane(std::move(values), messages);
    if (!onPlane) {
      return std::nullopt;
    }
    shape = onPlane->Shape();
    loads = spectral::NodeStore::View(onPlane->values);
  }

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
  const double widest =
      std::max(shape.dx * static_cast<double>(shape.nx), shape.dy * static_cast<double>(shape.ny));
  flexure.marginMetres = std::min(regional::FlexureMargin(flexure), widest);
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
  if (onPlane) {
    return plane->AtNodes(std::move(*onPlane), blanks, messages);
  }
  return loads;
}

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
      blanks = BlankNodes(values);
    }
    surfaceGrid = plane->ToPlane(std::move(values), messages);
    if (!surfaceGrid) {
      return std::nullopt;
    }
    if (pratt) {
      contrastGrid = plane->ToPlane(std::move(contrast).TakeValues(), messages);
      if (!contrastGrid) {
        return std::nullopt;
      }
    }
    shape = surfaceGrid->Shape();
  }
  const auto valuesOf = [&](regional::ColumnValues& values,
                            const std::optional<spectral::PlanarGrid>& grid,
                            const spectral::NodeStore& store) {
    if (grid) {
      values.grid = &*grid;
    } else {
      values.store = &store;
    }
  };
  regional::MassLayer layer;
  if (pratt) {
    layer.nx = shape.nx;
    layer.ny = shape.ny;
    layer.dx = shape.dx;
    layer.dy = shape.dy;
    valuesOf(layer.upper, surfaceGrid, surface);
    layer.lower.constant = airy.depthComp;
    valuesOf(layer.contrast, contrastGrid, contrast);
  } else {
    layer = surfaceGrid ? regional::CompensationLayer(*surfaceGrid, airy.depthComp, airy.delrho)
                        : regional::CompensationLayer(surface, shape, airy.depthComp, airy.delrho);
  }
  // The series' settings, for the grid and for the stations' levels alike.
  regional::SeriesSettings series;
  series.terms = request.model.terms;
  series.observationLevel = model.observationHeight;
  // The layer's means, for the series over the grid: one pass over its rows.
  const bool seriesOverGrid = stations.empty() && !prisms;
  const regional::LayerMeans means =
      seriesOverGrid ? regional::MeansOf(layer) : regional::LayerMeans{};
  if (pratt && seriesOverGrid) {
    // Pratt's masses reach up to the topography: the series sums their pull only from
    // above them (prisms sum it at any level).
    const double top = means.highestUpper;
    if (top > series.observationLevel) {
      series.observationLevel = top;
      char level[32];
      std::snprintf(level, sizeof level, "%.6g", top);
      messages.ShowNote(std::string("Observation level raised to ") + level +
                        " m, the top of the masses: Parker's series sums their pull from "
                        "above them");
    }
  }
  // A margin wider than the grid itself adds nodes without adding accuracy (as for
  // flexure): at most one grid's width, in depths of the normal compensation level.
  const double widest =
      std::max(layer.dx * static_cast<double>(layer.nx), layer.dy * static_cast<double>(layer.ny));
  const double normalDepth = series.observationLevel - airy.depthComp;
  if (normalDepth > 0.0) {
    series.marginDepths = std::min(series.marginDepths, widest / normalDepth);
  }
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
      return plane->AtNodes(std::move(correction), blanks, messages);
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
    const std::optional<double> lastTerm =
        regional::LayerGravityInto(layer, means, series, messages, *room, out);
    if (!lastTerm) {
      return std::nullopt;
    }
    char bound[32];
    std::snprintf(bound, sizeof bound, "%.3g", *lastTerm);
    messages.ShowNote("Isostatic correction by Parker's series of " + std::to_string(series.terms) +
                      " terms: the last term at most " + bound + " mGal");
    if (onStores) {
      return std::move(surface);
    }
    return plane->AtNodes(std::move(onPlane), blanks, messages);
  });
}

}  // namespace palvick
