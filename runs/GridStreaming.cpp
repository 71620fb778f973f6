/*
 * Cuts a grid into pieces that fit one buffer and settles what is told first when a run fails. The
 * BandWalk constructor fixes the piece size, and Next hands out pieces from a position kept in the
 * walk. The two AfterReading functions pass that same walk to DrainSource, so reading resumes
 * where the run stopped. Their scratch must hold MaxNodes() values.
 */
#include "runs/GridStreaming.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace palvick {

namespace {

// A source's natural block is taken whole, even beyond the band size, up to this size.
constexpr std::size_t kMostBlockBytes = std::size_t{64} << 20;

}  // namespace

BandWalk::BandWalk(const GridGeometry& geometry, std::uint32_t blockRows, std::size_t bandBytes,
                   bool wholeRows)
    : ncol_(geometry.ncol), nrow_(geometry.nrow) {
  const std::uint64_t bandNodes = std::max<std::uint64_t>(bandBytes / sizeof(float), 1);
  const std::uint64_t ncol = std::max<std::uint32_t>(ncol_, 1);
  const std::uint64_t block = std::max<std::uint32_t>(blockRows, 1);
  cols_ = static_cast<std::uint32_t>(ncol);
  std::uint64_t rows = bandNodes / ncol;
  // With 65536 nodes a band, 1000 columns and blocks of 16 rows, 65 rows fit and are cut to 64, so
  // that no block is read in part.
  if (rows >= block) {
    rows -= rows % block;
  } else if (block * ncol * sizeof(float) <= kMostBlockBytes) {
    rows = block;
  } else if (rows == 0) {
    rows = 1;
    // For 100000 columns and blocks of 256 rows, a block exceeds kMostBlockBytes and no row fits
    // 65536 nodes: each row comes as 65536 and then 34464 columns.
    if (!wholeRows) {
      cols_ = static_cast<std::uint32_t>(bandNodes);
    }
  }
  // The lower bound keeps a buffer of at least one node even for an empty grid.
  rows_ = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(rows, 1, std::max<std::uint32_t>(nrow_, 1)));
}

bool BandWalk::Next(GridPiece& piece) {
  if (nextRow_ >= nrow_ || ncol_ == 0) {
    return false;
  }
  piece.firstRow = nextRow_;
  piece.rows = std::min(rows_, nrow_ - nextRow_);
  piece.firstCol = nextCol_;
  piece.cols = std::min(cols_, ncol_ - nextCol_);
  nextCol_ += piece.cols;
  // Rows advance only once the row's last column is handed out; a piece narrower than the grid is
  // always one row high.
  if (nextCol_ >= ncol_) {
    nextCol_ = 0;
    nextRow_ += piece.rows;
  }
  return true;
}

BandRead ReadPiece(IGridSource& source, const GridPiece& piece, std::span<float> heights) {
  BandStatistics statistics;
  return source.ReadRows(piece.firstRow, piece.rows, ColumnSpan{piece.firstCol, piece.cols},
                         heights.first(piece.Nodes()), &statistics);
}

void DrainSource(IGridSource& source, BandWalk& walk, std::span<float> scratch,
                 IMessages& messages) {
  GridPiece piece;
  // A piece taken from the walk just before a cancel is seen stays unread.
  while (walk.Next(piece) && !messages.CancelRequested()) {
    (void)ReadPiece(source, piece, scratch);
  }
}

bool OpenRunOutputAfterReading(OutputFile& file, const std::string& outName,
                               IGridSource& source, BandWalk& walk, std::span<float> scratch,
                               IMessages& messages) {
  // The opening's own message, and its cause, are held back until the grid has been read.
  class Held final : public IMessages {
   public:
    void ShowMessage(const std::string& text) override { told.push_back({text, false}); }
    void ShowCause(const std::string& text) override { told.push_back({text, true}); }
    std::vector<std::pair<std::string, bool>> told;  // text, a cause
  } held;
  if (OpenRunOutput(file, outName, held)) {
    return true;
  }
  // If this throws, the held messages are never shown and the reading's error stands alone.
  DrainSource(source, walk, scratch, messages);
  for (const auto& [text, cause] : held.told) {
    if (cause) {
      messages.ShowCause(text);
    } else {
      messages.ShowMessage(text);
    }
  }
  return false;
}

AirySettings ReadRunSettingsAfterReading(const RunRequest& request,
                                         const TFormatSettings& settings, IGridSource& source,
                                         BandWalk& walk, std::span<float> scratch,
                                         IMessages& messages) {
  try {
    return ReadRunSettings(request, settings);
  } catch (...) {
    // An error of the reading, if any, replaces this one.
    DrainSource(source, walk, scratch, messages);
    throw;
  }
}

}  // namespace palvick
