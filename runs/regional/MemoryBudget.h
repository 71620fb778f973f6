// The memory budget of a regional run: where its grid's values and its transforms are
// kept, in memory or in scratch files beside the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/GridSource.h"
#include "models/local/ModelSettings.h"
#include "platform/Messages.h"
#include "platform/files/OutputFile.h"
#include "request/RunRequest.h"
#include "spectral/NodeStore.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick {

// The memory budget of the request's regional run for its node values and transforms:
// model.memoryBytes less GDAL's share, else half the available memory (no budget of our
// own when that is unknown).
std::uint64_t MemoryBudget(const ModelSettings& model);

// GDAL's block cache's share of a budget the user gave (--memory): an eighth, from 1 to
// 64 MiB, for the readers and writers of every grid of the run together.
std::uint64_t GdalCacheShare(std::uint64_t budget);
// Limits GDAL's cache to the share of the request's budget (none given: our default), before
// any grid of the run is opened.
void LimitGdalCacheFor(const ModelRequest& request);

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

}  // namespace palvick
