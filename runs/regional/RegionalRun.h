// The regional step of a model run: the loads of every column of a grid handed to the
// operator over the whole grid (flexure), on a plane in metres.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runs/Calc.h"
#include "platform/files/OutputFile.h"
#include "formats/GridSource.h"
#include "models/local/ModelSettings.h"
#include "platform/Messages.h"
#include "spectral/NodeStore.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick {

// True when the regional operators work on a local projection of the grid and sample the
// result back: a grid in degrees without --flat-earth.
bool ProjectsGrid(const GridGeometry& geometry, const RunRequest& request);

// The memory budget of the request's regional run: model.memoryBytes, else half the
// available memory (no budget of our own when that is unknown).
std::uint64_t MemoryBudget(const ModelSettings& model);

// Where a regional run keeps the values of its grid's nodes (loads, surfaces, results):
// in memory when they fit the memory budget beside the transforms of a grid of that size,
// otherwise in a scratch file beside the output (or in TMPDIR), whose free space is
// checked. Grids a run projects, corrections at stations and by prisms work on the whole
// grid in memory.
class NodeRoom {
 public:
  // For a run that keeps arrays values of every node of geometry at once; inMemory when
  // the run needs them in memory. False after a message (no scratch file, no room).
  bool Prepare(const GridGeometry& geometry, std::size_t arrays, bool inMemory,
               const RunRequest& request, const ModelSettings& model, IMessages& messages);
  // A store of every node: the next one in the scratch file when there.
  spectral::NodeStore Make();
  // Bytes of node values held in memory, which the transforms' budget leaves them.
  std::uint64_t HeldBytes() const;

 private:
  ScratchFile scratch_;
  std::size_t nodes_ = 0;
  std::size_t arrays_ = 0;
  std::size_t made_ = 0;
  bool inScratch_ = false;
};

// Where a regional operator's transforms of nx x ny nodes run, from the request's memory
// budget less what the grid's nodes hold (nodes.HeldBytes()): in memory when their
// arrays fit it, otherwise out of core in scratch, opened here beside the output (or in
// TMPDIR) once the free space for it is checked. Says which in a note naming what. Nothing
// after a message (no room, no scratch file).
std::optional<spectral::TransformRoom> RoomForTransforms(std::size_t nx, std::size_t ny,
                                                         bool accumulator, const std::string& what,
                                                         const RunRequest& request,
                                                         const ModelSettings& model,
                                                         const NodeRoom& nodes,
                                                         ScratchFile& scratch, IMessages& messages);

// The root of the request's regional model (metres, positive down, NaN where a column
// has no load) of loads, the rock-equivalent heights of the grid's nodes row by row; the
// root is written over the loads' store. Nothing after a message, or when cancelled.
std::optional<spectral::NodeStore> RegionalRoot(spectral::NodeStore loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request, const AirySettings& airy,
                                                const ModelSettings& model, const NodeRoom& nodes,
                                                IMessages& messages);

// The isostatic correction of every node (mGal at the request's observation level, NaN
// where a column has no masses) of the masses of the request's model: for Pratt the
// columns between the solid surface (surface, levels) and the compensation depth, of the
// density contrast given; for the others the layer between the normal compensation level
// and the compensation surface (surface, levels), of contrast -delrho (contrast empty).
// By Parker's series or by prisms (request.model.method); the series tells the size of its
// last term as a note, and may write the correction over the surface's store. Nothing
// after a message, or when cancelled.
// With stations, the correction at each of them instead (in order; NaN for a station the
// series' grids do not reach), by prisms or the series as request.model.method says or,
// without it, as fits their number.
struct StationPosition {
  double x = 0.0;  // in the grid's coordinates (degrees or metres)
  double y = 0.0;
  double z = 0.0;  // elevation, m
};
std::optional<spectral::NodeStore> GridCorrection(
    spectral::NodeStore surface, spectral::NodeStore contrast, const GridGeometry& geometry,
    const RunRequest& request, const AirySettings& airy, const ModelSettings& model,
    const NodeRoom& nodes, IMessages& messages, std::span<const StationPosition> stations = {});

}  // namespace palvick
