// A continental window placed in the globe: the window's nodes are nodes of a global grid
// of the same spacing and registration, and the rest of the globe holds a normal crust
// (the fill value: no load, no relief of the compensation surface, no compensating mass),
// so that a window's run is the global run of that globe on the window's nodes.
//
// The spacings must divide the globe (360 / dlon and 180 / dlat whole, to 1e-9 of a node)
// and the window's nodes must fall on the global lattice; a window may cross the seam
// (170 .. 190, or -190 .. -170), and its columns wrap.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "spectral/sphere/SphericalTransform.h"

namespace palvick::global {

// A window on a grid in degrees: node (i, j) at (lon0 + i dlon, lat0 + j dlat), rows from
// the south; pixel-registered, those are the centres of the cells.
struct DegreeWindow {
  std::size_t nx = 0;
  std::size_t ny = 0;
  double lon0 = 0.0;
  double lat0 = 0.0;
  double dlon = 0.0;
  double dlat = 0.0;
  spectral::sphere::Registration registration = spectral::sphere::Registration::kNode;
};

struct WindowPlacement {
  spectral::sphere::SphereGrid globe;
  std::size_t firstColumn = 0;  // of the window's column 0 in the globe's ring
  std::size_t firstRow = 0;
  std::size_t nx = 0;  // the window's
  std::size_t ny = 0;
  // True when the window is the whole globe, seam column and all: nothing is filled.
  bool whole = false;

  // The globe's node of the window's node (i, j).
  std::size_t GlobeNode(std::size_t i, std::size_t j) const;
};

// Throws std::invalid_argument, with the reason, for a window that cannot be placed.
WindowPlacement PlaceWindow(const DegreeWindow& window);

// The globe's values: the window's where it lies, fill elsewhere (the seam column kept
// equal to the first; a window all the way round gives its first column, not its
// repeated last one).
std::vector<double> EmbedWindow(const WindowPlacement& placement, std::span<const double> window,
                                double fill);
// The same over outside (the globe's nodes: a far field resampled onto them) in place of
// a constant.
std::vector<double> EmbedWindow(const WindowPlacement& placement, std::span<const double> window,
                                std::span<const double> outside);
// The window's values out of the globe's.
std::vector<double> ExtractWindow(const WindowPlacement& placement, std::span<const double> globe);

// True when a grid in degrees is the whole globe (a global grid, not a window): node-
// registered 360 x 180 degrees with the seam and the poles, or pixel-registered cells
// covering them.
bool IsGlobal(const DegreeWindow& window);

}  // namespace palvick::global
