/*
 * Computes the root of a flexed plate under a grid of column loads. RegionalRoot takes node
 * spacings in metres from SpacingOnPlane, fills the flexure settings, works out the size of the
 * padded transforms and asks RoomForTransforms whether they run in memory or on a scratch file.
 * The actual solution is left to regional::FlexuralRoot. An empty optional from either helper ends
 * the run at once, with the reason already told to the user.
 */
#include "airyroot/RegionalRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "airyroot/OutputRoom.h"
#include "models/regional/Flexure.h"
#include "platform/MemoryStatus.h"

namespace palvick {

namespace {

constexpr double kMeanEarthRadius = 6371008.8;  // metres
constexpr double kLargestFlatExtent = 60.0;     // degrees of latitude or longitude

// Two significant figures: 0.0153 gives "1.5 %".
std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
}

// Three significant figures, in MB or GB.
std::string Size(std::uint64_t bytes) {
  // Units are decimal: 2500000000 bytes read "2.5 GB".
  char text[32];
  const double value = static_cast<double>(bytes);
  std::snprintf(text, sizeof text, value < 1e9 ? "%.3g MB" : "%.3g GB", value < 1e9 ? value / 1e6 : value / 1e9);
  return text;
}

}  // namespace

std::optional<spectral::TransformRoom> RoomForTransforms(std::size_t nx, std::size_t ny,
                                                         bool accumulator, const std::string& what,
                                                         const RunRequest& request,
                                                         const ModelSettings& model,
                                                         ScratchFile& scratch, IMessages& messages) {
  spectral::TransformRoom room;
  // Unknown available memory: no budget of our own, the allocation tells.
  const std::uint64_t available = AvailablePhysicalMemory();
  // A budget of 0 counts as not given. With 16 GB available, arrays of up to 8 GB then stay in
  // memory. UINT64_MAX lets any size pass the test below and doubles as the mark for "no budget"
  // in the note.
  room.memoryBytes = model.memoryBytes != 0 ? model.memoryBytes
                     : available != 0      ? available / 2
                                           : UINT64_MAX;
  const std::uint64_t arrays = spectral::InMemoryBytes(nx, ny, accumulator);
  const std::string size = std::to_string(nx) + " x " + std::to_string(ny);
  const std::string budget = room.memoryBytes == UINT64_MAX ? std::string("no budget")
                                                            : "a budget of " + Size(room.memoryBytes);
  if (arrays <= room.memoryBytes) {
    messages.ShowNote(what + " in memory: transforms of " + size + " nodes, " + Size(arrays) + " of " +
                      budget);
    return room;
  }
  // Opening comes before the space check because only an opened scratch file tells which folder it
  // landed in.
  if (!scratch.Open(request.outName)) {
    messages.ShowMessage("No scratch file can be made beside " + request.outName + " or in TMPDIR");
    return std::nullopt;
  }
  const std::uint64_t scratchBytes = spectral::ScratchBytes(nx, ny, accumulator);
  if (!CheckScratchRoom(scratch.Folder(), scratchBytes, messages)) {
    return std::nullopt;
  }
  // The room carries just the descriptor, so the caller's scratch object must live until the
  // transforms are done.
  room.scratchDescriptor = scratch.Descriptor();
  messages.ShowNote(what + " out of core: transforms of " + size + " nodes need " + Size(arrays) +
                    ", over " + budget + "; " + Size(scratchBytes) + " of scratch space in " +
                    (scratch.Folder().empty() ? std::string(".") : scratch.Folder()));
  return room;
}

// Gives the distance between nodes in metres. A grid in degrees gets one scale for its whole area,
// which is tolerable only for a limited, unrotated grid and only when the user has asked for it.
std::optional<PlaneSpacing> SpacingOnPlane(const GridGeometry& geometry,
                                           const RunRequest& request, IMessages& messages) {
  if (geometry.xyUnit != "degrees") {
    // Grids that name no unit are taken as metres, as the plane asks.
    return PlaneSpacing{geometry.dx, geometry.dy};
  }
  // Extents count the gaps, not the nodes: 61 columns 1 degree apart span 60 degrees and are still
  // accepted.
  const double lonExtent = (geometry.ncol - 1) * geometry.dx;
  const double latExtent = (geometry.nrow - 1) * geometry.dy;
  // Rotation is refused because the cosine below shrinks dx alone, which holds only while columns
  // run along meridians. This test precedes the one for --flat-earth, so nobody is told to add an
  // option that would not help.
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
  // The negated comparison also refuses a NaN scale.
  if (!(scale > 0.0)) {
    messages.ShowMessage("Grid " + request.gridName + " reaches a pole: it has no flat scale");
    return std::nullopt;
  }
  // The error is taken at the two edge latitudes. From 40 to 50 degrees the middle is 45, and the
  // cosine ratios are off by +8.3 % and -9.1 %, so the note says 9.1 %.
  double worst = 0.0;
  for (const double latitude : {south, north}) {
    worst = std::max(worst, std::fabs(std::cos(latitude * kRadiansPerDegree) / scale - 1.0));
  }
  messages.ShowNote("Flat earth at latitude " + std::to_string(middle) +
                    ": worst scale error " + Percent(worst));
  // Only the east-west spacing shrinks with latitude. At a middle latitude of 60 degrees, 0.1
  // degree becomes about 5560 m in x and 11120 m in y.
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
  // ret holds the loads going into the operator; the result arrives in root.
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
  // An empty name keeps the default padding of FlexureSettings.
  if (!request.model.padding.empty()) {
    flexure.padding = *spectral::PaddingFromName(request.model.padding);
  }
  // A margin wider than the grid itself adds nodes without adding accuracy: whatever lies
  // beyond one grid's width is the padding's guess in any case.
  const double widest = std::max(ret.dx * static_cast<double>(ret.nx),
                                 ret.dy * static_cast<double>(ret.ny));
  // FlexureMargin works from the settings, so they must be filled in before this call. On a grid
  // of 200 by 100 km the margin is capped at 200 km on the longer side's account.
  flexure.marginMetres = std::min(regional::FlexureMargin(flexure), widest);
  spectral::PlanarGrid root;
  try {
    // Memory is judged on the padded node counts, since the transforms run on those and not on the
    // grid's own size. The count in y comes back through the last argument.
    std::size_t paddedNy = 0;
    const std::size_t paddedNx =
        regional::FlexureTransformNodes(ret.nx, ret.ny, ret.dx, ret.dy, flexure, paddedNy);
    // Declared ahead of the solver call and in the same block, so the scratch file outlasts the
    // transforms that use it.
    ScratchFile scratch;
    const std::optional<spectral::TransformRoom> room =
        RoomForTransforms(paddedNx, paddedNy, false, "Flexure", request, model, scratch, messages);
    if (!room) {
      return std::nullopt;
    }
    // ret is given away here, so its sizes and spacings must be read before this line.
    root = regional::FlexuralRoot(std::move(ret), flexure, messages, *room);
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(error.what());
    return std::nullopt;
  } catch (const std::runtime_error& error) {
    messages.ShowMessage(error.what());  // the scratch file could not be read or written
    return std::nullopt;
  }
  // No message is added here, so a cancelled run ends quietly.
  if (root.nx == 0) {
    return std::nullopt;  // cancelled
  }
  // The explicit move is needed because a member is not moved on return by itself; without it the
  // whole grid of values would be copied.
  return std::move(root.values);
}

}  // namespace palvick
