// The isostatic correction at point stations, each at its own elevation: by prisms over
// the layer's columns (exact, cost stations x columns), or from correction grids of the
// series at a few levels spanning the stations' elevations, interpolated in height
// (Lagrange through up to four levels) and bicubically in position (Keys' cubic
// convolution, edges extended). Stations are in the plane of the layer's grid (MassLayer:
// node (0, 0) at x0, y0), z their elevation in metres.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "models/regional/IsostaticGravity.h"
#include "models/regional/MassLayer.h"
#include "models/regional/Prisms.h"
#include "platform/Messages.h"

namespace palvick::regional {

enum class StationMethod { kPrisms, kSeries };

// Prisms up to a few thousand stations, where they take seconds on grids of millions of
// columns; the series beyond.
StationMethod DefaultStationMethod(std::size_t stations);

struct StationSettings {
  StationMethod method = StationMethod::kSeries;
  SeriesSettings series;        // its observation level is each level's in turn
  double levelSpacing = 500.0;  // m, the widest step between the series' levels
};

// mGal at each station, in order; nullopt when cancelled. With the series, a station
// outside the grid's nodes, or next to a blank one, gets NaN; with prisms, a station
// takes the pull of every column that is not blank. Throws std::invalid_argument as the
// method's function does, and for a level spacing that is not positive.
std::optional<std::vector<double>> StationCorrections(const MassLayer& layer,
                                                      std::span<const Station> stations,
                                                      const StationSettings& settings,
                                                      IMessages& messages);

}  // namespace palvick::regional
