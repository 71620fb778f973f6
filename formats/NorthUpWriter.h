// A rotated grid's results resampled onto a north-up grid, for readers that mishandle a
// rotation (GMT and rioxarray take a rotated GeoTIFF's geotransform wrongly).
//
// The north-up grid covers the rotated one: its origin is the south-west corner of the
// box around the rotated grid's nodes, its spacings are the rotated grid's dx and dy, and
// it has as many nodes as reach the box's north-east corner. Each of its nodes takes the
// bilinear interpolation of the four rotated nodes around it; a node outside the rotated
// grid, or next to a blank node that would take part, is blank. The results are held in
// memory until the last row, since a north-up row crosses many rotated rows: the grid
// must fit in half the memory available, or it is refused before anything is written.
#pragma once

#include <memory>

#include "formats/GridWriter.h"

namespace palvick {

// The north-up grid that covers geometry's nodes (geometry itself when not rotated).
GridGeometry NorthUpGeometry(const GridGeometry& geometry);

// A writer that takes the rotated grid's rows and hands target the resampled north-up
// grid at Finish.
std::unique_ptr<IGridWriter> MakeNorthUpWriter(std::unique_ptr<IGridWriter> target,
                                               IMessages& messages);

}  // namespace palvick
