// The regional drivers of a model run: the loads of every column of a grid handed to the
// operator over the whole grid (flexure), and the masses' attraction (the correction), on
// a plane in metres.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runs/regional/GridPlane.h"
#include "runs/regional/MemoryBudget.h"
#include "request/RunRequest.h"
#include "formats/GridSource.h"
#include "models/local/ModelSettings.h"
#include "models/regional/Flexure.h"
#include "platform/Messages.h"
#include "spectral/NodeStore.h"

namespace palvick {

// The root of the request's regional model (metres, positive down, NaN where a column
// has no load) of loads, the rock-equivalent heights of the grid's nodes row by row; the
// root is written over the loads' store. Nothing after a message, or when cancelled.
std::optional<spectral::NodeStore> RegionalRoot(spectral::NodeStore loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request,
                                                const ModelSettings& model,
                                                const regional::FlexureSettings& plate,
                                                const NodeRoom& nodes, IMessages& messages);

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
std::optional<spectral::NodeStore> GridCorrection(
    spectral::NodeStore surface, spectral::NodeStore contrast, const GridGeometry& geometry,
    const RunRequest& request, const AirySettings& airy, const ModelSettings& model,
    const NodeRoom& nodes, IMessages& messages, std::span<const StationPosition> stations = {});

}  // namespace palvick
