// Geosoft DOS grids of 2-byte elements: a 512-byte header, then NV vectors of NE
// elements. KX -1 stores the vectors as columns; every other KX is read as rows.
// A height is ZBASE + element / ZMULT; elements at or below -32767 are blank.
#pragma once

#include <memory>

#include "gridimport/ByteSource.h"
#include "gridimport/GeosoftDosHeader.h"
#include "gridimport/GridDetection.h"
#include "gridimport/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// True when the file is long enough for the fields read and its element size is 2.
bool IdentifyGeosoft(const GridFileHead& file);

// The source of a Geosoft file, or null (outcome kHeaderUnusable, the user told) when its
// header is cut short or impossible.
std::unique_ptr<IGridSource> OpenGeosoft(const GridFileHead& file,
                                         std::unique_ptr<IByteSource> bytes,
                                         const GridOpenOptions& options, IMessages& messages,
                                         OpenOutcome& outcome);

// The header of a source OpenGeosoft made (the fields up to ZMULT), null for any other.
const GeosoftDosHeader* GeosoftHeaderOf(const IGridSource& source);

}  // namespace palvick
