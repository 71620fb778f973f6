// Opening a grid for a look at it, without a run: the messages of a file that is refused
// are kept for the window to show beside the file's name, not in message boxes.
#pragma once

#include <memory>
#include <string>

#include "formats/GridDetection.h"
#include "formats/GridSource.h"

namespace palvick {

// The grid source of fileName, or null when no grid format takes it; failure then
// receives the messages of the attempt, one a line. The source keeps the messages its
// reading tells (a file cut short) for as long as it lives. options choose the band (or
// the variable) a run of the same request reads, and whether the values are lengths.
std::unique_ptr<IGridSource> OpenGridForLook(const std::string& fileName,
                                             std::string* failure = nullptr,
                                             const GridOpenOptions& options = {});

// What a file is for the window: a grid a format takes; a grid a format recognised but
// refused (a header cut short); or anything else (no format recognises it, or it does
// not open), which may be a point list.
enum class GridFileKind { kGrid, kRefusedGrid, kNotGrid };

// The kind of fileName by its content; failure receives the refusal of a kRefusedGrid.
GridFileKind KindOfGridFile(const std::string& fileName, std::string* failure = nullptr);

// True when a grid format recognises the file by its content (a point list is not a grid).
bool IsGridFile(const std::string& fileName);

}  // namespace palvick
