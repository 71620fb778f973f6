// The exact attraction of right rectangular prisms of constant density: the closed form
// of Nagy, Papp and Benedek (2000, J. Geodesy 74), and its sum over the columns of a mass
// layer, one prism per node, for a list of stations.
//
// Accelerations are the vertical component, positive down (the pull of a mass below the
// station is positive), in mGal; densities in g/cm3; coordinates in metres with levels
// positive up. The form holds everywhere, on the faces, edges and corners of a prism too.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "models/regional/MassLayer.h"
#include "platform/Messages.h"

namespace palvick::regional {

struct Prism {
  double west = 0.0, east = 0.0;    // x, m (west < east)
  double south = 0.0, north = 0.0;  // y, m (south < north)
  double bottom = 0.0, top = 0.0;   // levels, m (bottom < top)
  double density = 0.0;             // g/cm3
};

struct Station {
  double x = 0.0;  // m, in the plane of the layer's grid
  double y = 0.0;
  double z = 0.0;  // level, m (the station's elevation)
};

double PrismGravity(const Prism& prism, const Station& station);

// The pull of every column of the layer at each station, in order. Columns are summed on
// every CPU the process may use (UsableCpus); progress counts station-columns, and a cancel returns nullopt.
// Throws std::invalid_argument for a layer CheckLayer refuses.
std::optional<std::vector<double>> LayerGravityByPrisms(const MassLayer& layer,
                                                        std::span<const Station> stations,
                                                        IMessages& messages);

}  // namespace palvick::regional
