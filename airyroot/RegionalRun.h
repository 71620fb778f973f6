// The regional step of a model run: the loads of every column of a grid handed to the
// operator over the whole grid (flexure), on a plane in metres.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "airyroot/Calc.h"
#include "airyroot/OutputFile.h"
#include "gridimport/GridSource.h"
#include "models/local/ModelSettings.h"
#include "platform/Messages.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick {

// The plane a grid's nodes are computed on: node spacings in metres. Grids in degrees are
// taken onto a plane with one scale at their middle latitude (request.model.flatEarth),
// the worst scale error told as a note; grids too large for a flat plate are refused.
struct PlaneSpacing {
  double dx = 0.0;
  double dy = 0.0;
};
std::optional<PlaneSpacing> SpacingOnPlane(const GridGeometry& geometry,
                                           const RunRequest& request, IMessages& messages);

// Where a regional operator's transforms of nx x ny nodes run, from the request's memory
// budget (model.memoryBytes, else half the available memory): in memory when their
// arrays fit it, otherwise out of core in scratch, opened here beside the output (or in
// TMPDIR) once the free space for it is checked. Says which in a note naming what. Nothing
// after a message (no room, no scratch file).
std::optional<spectral::TransformRoom> RoomForTransforms(std::size_t nx, std::size_t ny,
                                                         bool accumulator, const std::string& what,
                                                         const RunRequest& request,
                                                         const ModelSettings& model,
                                                         ScratchFile& scratch, IMessages& messages);

// The root of the request's regional model (metres, positive down, NaN where a column
// has no load) of loads, the rock-equivalent heights of the grid's nodes row by row.
// Nothing after a message, or when cancelled.
std::optional<std::vector<double>> RegionalRoot(std::vector<double> loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request,
                                                const AirySettings& airy,
                                                const ModelSettings& model, IMessages& messages);

}  // namespace palvick
