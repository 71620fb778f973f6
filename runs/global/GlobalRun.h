// Which geometry a run takes, and the run on the sphere (which lies in models/global,
// shared with the other front ends). Plain parameters: the request's options are read by
// the request layer, which hands them here.
//
// Which geometry: `auto` computes on the sphere exactly the degree grids a flat plate
// refuses (palvick::global::BeyondFlatPlate: more than kMaxFlatPlateExtentDegrees in
// either direction, a pole reached, the globe) and keeps every other run on the plane;
// `sphere` takes any degree grid; a projected grid is plane only.
#pragma once

#include "models/global/GlobalModel.h"
#include "models/global/GlobalWindow.h"

namespace palvick::runs::global {

enum class Geometry { kPlane, kSphere, kAuto };

// True when the run computes on the sphere; a refusal (a projected grid asked for the
// sphere) throws std::invalid_argument with the reason.
bool ComputesOnSphere(Geometry geometry, const palvick::global::DegreeWindow& grid, bool projected);

using palvick::global::Balance;
using palvick::global::GlobalInputs;
using palvick::global::GlobalModel;
using palvick::global::GlobalRunResult;
using palvick::global::GlobalRunSettings;
using palvick::global::RunGlobalModel;

}  // namespace palvick::runs::global
