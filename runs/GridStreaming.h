// What the streamed grid runs share: how they walk a grid (bands of whole rows from the
// smallest y, and a row in pieces of columns when one row alone holds more nodes than a
// band, so that what a run holds never grows with the grid), the reading of what is left
// before a failure is reported, and their progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "models/local/AiryModel.h"
#include "runs/Calc.h"
#include "runs/GridRun.h"
#include "platform/files/OutputFile.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// Rows firstRow .. firstRow + rows - 1, columns firstCol .. firstCol + cols - 1.
struct GridPiece {
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  std::uint32_t firstCol = 0;
  std::uint32_t cols = 0;

  std::size_t Nodes() const { return std::size_t{rows} * cols; }
};

class BandWalk {
 public:
  // Bands of about bandBytes of heights, a multiple of blockRows rows where that fits
  // (the source reads those fastest). wholeRows: a band is at least one whole row, however
  // wide (for writers that take whole rows).
  BandWalk(const GridGeometry& geometry, std::uint32_t blockRows, std::size_t bandBytes,
           bool wholeRows);

  // The largest piece, in nodes: what a band buffer must hold.
  std::size_t MaxNodes() const { return std::size_t{rows_} * cols_; }

  // The next piece in row order; false after the last.
  bool Next(GridPiece& piece);
  // Back to the first piece, for another pass.
  void Rewind() { nextRow_ = 0, nextCol_ = 0; }

 private:
  std::uint32_t ncol_;
  std::uint32_t nrow_;
  std::uint32_t rows_ = 1;  // rows a band
  std::uint32_t cols_ = 1;  // columns a piece
  std::uint32_t nextRow_ = 0;
  std::uint32_t nextCol_ = 0;
};

// Reads piece into heights (at least piece.Nodes() values).
BandRead ReadPiece(IGridSource& source, const GridPiece& piece, std::span<float> heights);

// Reads the pieces of walk not walked yet and forgets their values. A run that fails after
// it has begun reading calls it before it reports, so that every message and error of the
// reading comes first, as when a grid was read whole before any node was computed. A
// cancel request ends it early.
void DrainSource(IGridSource& source, BandWalk& walk, std::span<float> scratch,
                 IMessages& messages);

// Nodes done out of the run's total, told to the messages' progress from 0 on (the start
// of the clock of a front end that shows a rate).
class RunProgress {
 public:
  RunProgress(IMessages& messages, std::uint64_t total) : messages_(messages), total_(total) {
    messages_.ReportProgress(0, total_);
  }
  void Add(std::uint64_t nodes) {
    done_ += nodes;
    messages_.ReportProgress(done_, total_);
  }

 private:
  IMessages& messages_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
};

// Opens the output as OpenRunOutput does; when it cannot be opened, the rest of the grid
// is read first, so that its reading messages come before the opening one.
bool OpenRunOutputAfterReading(OutputFile& file, const std::string& outName,
                               IGridSource& source, BandWalk& walk, std::span<float> scratch,
                               IMessages& messages);

// The request's settings; when they cannot be read, the rest of the grid is read first.
AirySettings ReadRunSettingsAfterReading(const RunRequest& request,
                                         const TFormatSettings& settings, IGridSource& source,
                                         BandWalk& walk, std::span<float> scratch,
                                         IMessages& messages);

// The two runs RunGridSource picks from.
bool RunNodeTable(IGridSource& source, const RunRequest& request, IMessages& messages,
                  const TFormatSettings& settings, const GridRunTuning& tuning);
bool RunResultGrid(IGridSource& source, const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings, const GridRunTuning& tuning);

}  // namespace palvick
