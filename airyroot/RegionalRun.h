// The regional step of a model run: the loads of every column of a grid handed to the
// operator over the whole grid (flexure), on a plane in metres.
#pragma once

#include <optional>
#include <vector>

#include "airyroot/Calc.h"
#include "gridimport/GridSource.h"
#include "models/local/ModelSettings.h"
#include "platform/Messages.h"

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

// The root of the request's regional model (metres, positive down, NaN where a column
// has no load) of loads, the rock-equivalent heights of the grid's nodes row by row.
// Nothing after a message, or when cancelled.
std::optional<std::vector<double>> RegionalRoot(std::vector<double> loads,
                                                const GridGeometry& geometry,
                                                const RunRequest& request,
                                                const AirySettings& airy,
                                                const ModelSettings& model, IMessages& messages);

}  // namespace palvick
