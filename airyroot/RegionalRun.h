// The regional step of a model run: the loads of every column of a grid handed to the
// operator over the whole grid (flexure), on a plane in metres.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "airyroot/Calc.h"
#include "airyroot/OutputFile.h"
#include "gridimport/GridSource.h"
#include "models/local/ModelSettings.h"
#include "platform/Messages.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick {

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
                                                const RunRequest& request, const AirySettings& airy,
                                                const ModelSettings& model, IMessages& messages);

// The isostatic correction of every node (mGal at the request's observation level, NaN
// where a column has no masses) of the masses of the request's model: for Pratt the
// columns between the solid surface (surface, levels) and the compensation depth, of the
// density contrast given; for the others the layer between the normal compensation level
// and the compensation surface (surface, levels), of contrast -delrho (contrast empty).
// By Parker's series or by prisms (request.model.method); the series tells the size of its
// last term as a note. Nothing after a message, or when cancelled.
// With stations, the correction at each of them instead (in order; NaN for a station the
// series' grids do not reach), by prisms or the series as request.model.method says or,
// without it, as fits their number.
struct StationPosition {
  double x = 0.0;  // in the grid's coordinates (degrees or metres)
  double y = 0.0;
  double z = 0.0;  // elevation, m
};
std::optional<std::vector<double>> GridCorrection(
    std::vector<double> surface, std::vector<double> contrast, const GridGeometry& geometry,
    const RunRequest& request, const AirySettings& airy, const ModelSettings& model,
    IMessages& messages, std::span<const StationPosition> stations = {});

}  // namespace palvick
