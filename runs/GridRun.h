// Grid runs on an open grid source, streamed in bands: the node table in one pass, the
// result grid in one pass, or two when its writer needs the extremes first.
//
// What a run holds does not grow with the grid: a few bands of heights and results, and
// for a node table a few blocks of text formatted on other threads and written in order
// by this one. Every message and error of the reading comes before any failure of the run
// itself, and a computing error is that of the first failing node row by row, as when a
// grid was read whole before any node was computed. Runs report the nodes done (both
// passes count) and stop between bands when the messages ask them to cancel; a cancelled
// run shows nothing and leaves an earlier output as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runs/Calc.h"
#include "formats/GridSource.h"
#include "formats/GridWindow.h"

namespace palvick {

// Threads formatting a node table beside the one that reads and writes: one for each other
// CPU the process may use, at least one, and no more than the blocks a run keeps in flight
// can busy.
std::uint32_t NodeTableThreads();

struct GridRunTuning {
  std::size_t bandBytes = std::size_t{1} << 18;         // heights read at once
  std::uint32_t tableThreads = NodeTableThreads();      // threads formatting a node table; 0: this one
  std::size_t blockNodes = 16384;                       // nodes a formatting thread takes at once
};

// The region of the grid a request asks for (--region, --border).
GridRegion RequestRegion(const RunRequest& request);

// Opens a grid of a run, the region's window of it: the source, or null after its refusal
// was told once ("Error by opening file <name>", with its cause when the file itself could
// not be opened; after the format's message when its content was refused).
// The source tells its later messages (a grid cut short) through told, which must outlive
// it and passes them on to the run's messages.
std::unique_ptr<IGridSource> OpenRunGrid(const std::string& name, const GridRegion& region,
                                         IMessages& told, const GridOpenOptions& options = {});

// The run of request (its output type, format, depth type and settings) on source.
bool RunGridSource(IGridSource& source, const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings, const GridRunTuning& tuning = {});

}  // namespace palvick
