// A grid read onto another grid's nodes: the layers of a model (ice, sediments, a mask)
// given on a grid of their own, resampled bilinearly onto the nodes of the heights.
//
// Each node of the target geometry is placed in the source's grid (rotations of both
// taken into account) and interpolated between the four source nodes around it; a node
// outside the source's nodes, or next to a blank one, is blank. Bands are read from the
// source as the target's bands need them, so what it holds follows the band, not the grid.
#pragma once

#include <memory>

#include "formats/CoordinateSystems.h"
#include "formats/GridSource.h"

namespace palvick {

// True when a and b place the same nodes: the same counts and rotation, and origins and spacings
// equal to a millionth of a spacing.
bool SameNodes(const GridGeometry& a, const GridGeometry& b);

// source read at the nodes of target. With toSource, the target's node coordinates are
// first taken into the source's coordinate system (a node PROJ cannot take is blank).
std::unique_ptr<IGridSource> MakeResampledSource(
    std::unique_ptr<IGridSource> source, const GridGeometry& target,
    std::unique_ptr<ICoordinateTransform> toSource = nullptr);

}  // namespace palvick
