// Geosoft binary grids: a 512-byte header (GeosoftDosHeader.h), then NV vectors of NE
// elements, stored plain or in zlib blocks (ES + 1024, GeosoftBlocks.h). Element types
// and their blanks are in GeosoftElements.h; a height is ZBASE + element / ZMULT.
//
// KX 1 stores the vectors as rows from the south, each from the west; KX -1 as columns
// from the west, each from the south. Column grids are read in tiles of whole columns'
// stretches, a band of rows at a time, so that they stream like row grids; compressed
// column grids are inflated once, into memory when small, else into an unnamed temporary
// file. ROT turns the grid counter-clockwise about its origin node (the geometry's
// rotation).
//
// 2-byte grids keep the rules they have always been read by: a file of ES 2 is taken
// whatever else its header says, any SF, and any KX but -1 is read as rows. Every other
// element type is taken only with a whole header of known SF and positive spacings, and
// refused unless its KX is 1 or -1.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/files/ByteSource.h"
#include "formats/geosoft/GeosoftDosHeader.h"
#include "formats/GridDetection.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// True when the first bytes look like a Geosoft grid: ES 2 (and the fields the reader
// has always needed), or ES 1, 4, 8, or any of the four compressed, with a whole header,
// SF 0 to 3, a KX the format names (1 to 4 either sign) and finite positive spacings.
bool IdentifyGeosoft(const GridFileHead& file);

// The source of a Geosoft file, or null (outcome kHeaderUnusable, "Error by reading
// header of grid <name>" told) when its header or block directory is unusable: no
// vectors or elements, a colour grid or an element type not read, a KX other than 1 and
// -1 (2-byte plain grids aside), a rotation that is no number, nodes that cannot be
// placed (UsableGeometry), a ZMULT of 0 or not finite, a ZBASE not finite, a plain file
// that does not hold even its first vector, a block directory that cannot be trusted. A
// block found bad while the rows stream is told once as "Error by reading grid", and its
// vectors and every later one are blank, as in a file cut short.
std::unique_ptr<IGridSource> OpenGeosoft(const GridFileHead& file,
                                         std::unique_ptr<IByteSource> bytes,
                                         const GridOpenOptions& options, IMessages& messages,
                                         OpenOutcome& outcome);

// What a source keeps in memory, taken when it is opened: the stored bytes of a tile of a
// column grid (rows of every column of a band), and the largest compressed column grid
// inflated into memory rather than into a temporary file. Tests make both small to reach
// tile edges and the temporary file with small grids.
struct GeosoftReadLimits {
  std::uint64_t tileBytes = std::uint64_t{16} << 20;
  std::uint64_t inflateInMemoryBytes = std::uint64_t{16} << 20;
};
GeosoftReadLimits& GeosoftLimits();

// The header of a source OpenGeosoft made, null for any other.
const GeosoftDosHeader* GeosoftHeaderOf(const IGridSource& source);

}  // namespace palvick
