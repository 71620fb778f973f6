// How a result is pictured: its title with the unit and its ramp, the same in the window,
// its export and the command line's --png.
#pragma once

#include <QString>

#include <optional>

#include "models/local/ModelSettings.h"
#include "picture/render/MapRender.h"
#include "request/RunRequest.h"

namespace palvick {

// The plain Airy model's quantity as the window names it.
QString QuantityName(DepthType depthType);

// What a result picture of a request is titled and how it is coloured: its quantity with
// the unit, a diverging ramp for a gravity anomaly (about 0) and a density (about the
// crust's), the relief ramp for a rock-equivalent height.
struct ResultLegend {
  QString title;  // "Flexural root [m]"; the plain Airy model's "Airy depth [m.a.s]"
  QString unit;
  RampKind kind = RampKind::kSequential;
  double centre = 0.0;
  ColourScale Scale(const GridSample& sample) const;
};
// shown: the quantity pictured when it is not the request's (a model's table).
ResultLegend LegendOf(const RunRequest& request, std::optional<Quantity> shown = std::nullopt);

}  // namespace palvick
