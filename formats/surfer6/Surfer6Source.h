// Surfer 6 binary grids ("DSBB"): 4-byte float values stored row by row from the
// smallest y, the order of the seam, so a band of whole rows is one read.
#pragma once

#include <memory>

#include "platform/files/ByteSource.h"
#include "formats/GridDetection.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// True when the file begins with the Surfer 6 tag.
bool IdentifySurfer6(const GridFileHead& file);

// The source of a Surfer 6 file, or null (outcome kHeaderUnusable, the user told) when
// its header is cut short or impossible. Throws the platform's floating-point errors of
// the spacings.
std::unique_ptr<IGridSource> OpenSurfer6(const GridFileHead& file,
                                         std::unique_ptr<IByteSource> bytes,
                                         const GridOpenOptions& options, IMessages& messages,
                                         OpenOutcome& outcome);

}  // namespace palvick
