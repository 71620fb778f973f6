// The node table of a grid, streamed: bands of heights read in row order, cut into blocks
// that other threads format into text, and the blocks written in order by this thread.
//
// Formatting is nearly all of the work (three fixed-point values and two coordinates a
// node), so it is shared out; reading, the order of the file, progress, cancelling and
// every message stay on the calling thread. Each x text is formatted once per run and
// each y text once per row of a block, since a coordinate depends on its index alone.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "runs/GridStreaming.h"
#include "platform/files/OutputRoom.h"
#include "platform/UsableCpus.h"
#include "formats/text/ResultTables.h"
#include "formats/GridValues.h"

namespace palvick {

namespace {

// Blocks formatted or being formatted ahead of the writing: enough that every formatting
// thread has one while the writer waits for the oldest.
std::size_t BlocksInFlight(std::uint32_t threads) {
  return std::max<std::size_t>(8, 2 * std::size_t{threads});
}

// The most formatting threads a table keeps busy: beyond a few the writing alone sets the
// pace (about 1.3 GB/s of text on one thread).
constexpr unsigned kMostTableThreads = 16;
// x texts are kept for grids up to this many columns; wider ones format x at every node.
constexpr std::uint32_t kMostColumnTexts = std::uint32_t{1} << 18;
// The longest node line: two coordinates in full and the values after them.
constexpr std::size_t kMaxNodeLine = 2 * (kMaxFixedText + 1) + kMaxNodeValuesText;
// A line of coordinates and values in their column widths.
constexpr std::size_t kUsualNodeLine = 69;
// The shortest: coordinates and values in their column widths.
constexpr std::uint64_t kShortestValuesText = 3 * (1 + 13) + 2;
constexpr std::uint64_t kCoordinateWidth = 12;

// The x text of every column, for grids whose x depends on the column alone.
class ColumnTexts {
 public:
  explicit ColumnTexts(const GridGeometry& geometry) {
    if (geometry.rotation != 0.0 || geometry.ncol > kMostColumnTexts) {
      return;
    }
    text_.resize(std::size_t{geometry.ncol} * 14 + kMaxFixedText);
    ends_.reserve(geometry.ncol);
    std::size_t used = 0;
    for (std::uint32_t i = 0; i < geometry.ncol; ++i) {
      if (text_.size() - used < kMaxFixedText) {
        text_.resize(text_.size() * 2);
      }
      used = static_cast<std::size_t>(
          PutNodeCoordinate(text_.data() + used, NodeAt(geometry, i, 0).x) - text_.data());
      ends_.push_back(used);
    }
  }

  bool Kept() const { return !ends_.empty(); }

  std::string_view At(std::uint32_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {text_.data() + begin, ends_[i] - begin};
  }

  // The length of all x texts of a row; kept texts only.
  std::uint64_t RowLength() const { return ends_.empty() ? 0 : ends_.back(); }

 private:
  std::vector<char> text_;
  std::vector<std::size_t> ends_;
};

// The size the table will have at the least: every value in its column width (blank
// nodes and wide values make it longer).
std::uint64_t LeastTableBytes(const GridGeometry& geometry, const ColumnTexts& columns) {
  const std::uint64_t nodes = geometry.Nodes();
  std::uint64_t xText = kCoordinateWidth * nodes;
  std::uint64_t yText = kCoordinateWidth * nodes;
  if (columns.Kept()) {
    xText = columns.RowLength() * geometry.nrow;
    if (geometry.nrow <= kMostColumnTexts) {
      yText = 0;
      char text[kMaxFixedText];
      for (std::uint32_t j = 0; j < geometry.nrow; ++j) {
        yText += static_cast<std::uint64_t>(PutNodeCoordinate(text, NodeAt(geometry, 0, j).y) -
                                            text) *
                 geometry.ncol;
      }
    }
  }
  return NodeHeaderFor(geometry).size() + xText + yText + nodes * (1 + kShortestValuesText);
}

// Text of a block: grows without filling what it adds, since every byte used is written
// by the formatting before it is read.
class TextBuffer {
 public:
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Keeps the first used bytes.
  void Grow(std::size_t size, std::size_t used) {
    std::unique_ptr<char[]> bigger(new char[size]);
    if (used > 0) {
      std::memcpy(bigger.get(), bytes_.get(), used);
    }
    bytes_ = std::move(bigger);
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// A piece of a band to format, and its text.
struct TextBlock {
  const float* heights = nullptr;  // rows x cols heights, row by row
  GridPiece piece;
  int band = 0;  // the band buffer heights lies in
  TextBuffer text;
  std::size_t used = 0;
  std::exception_ptr error;  // the first node that could not be computed ends the block
  bool ready = false;        // guarded by the pool's mutex
};

class NodeFormatter {
 public:
  NodeFormatter(const GridGeometry& geometry, const ColumnTexts& columns,
                const AirySettings& airy)
      : geometry_(geometry), columns_(columns), airy_(airy) {}

  void Format(TextBlock& block) const {
    block.used = 0;
    const GridPiece& piece = block.piece;
    const bool rotated = geometry_.rotation != 0.0;
    const float* height = block.heights;
    char yText[kMaxFixedText];
    for (std::uint32_t r = 0; r < piece.rows; ++r) {
      const std::uint32_t j = piece.firstRow + r;
      std::size_t yLength = 0;
      if (!rotated) {
        yLength = static_cast<std::size_t>(PutNodeCoordinate(yText, NodeAt(geometry_, 0, j).y) -
                                           yText);
      }
      for (std::uint32_t c = 0; c < piece.cols; ++c) {
        const std::uint32_t i = piece.firstCol + c;
        if (block.text.size() - block.used < kMaxNodeLine) [[unlikely]] {
          block.text.Grow(std::max(block.text.size() * 2, block.used + kMaxNodeLine), block.used);
        }
        char* out = block.text.data() + block.used;
        if (rotated) {
          const NodePosition position = NodeAt(geometry_, i, j);
          out = PutNodeCoordinate(out, position.x);
          *out++ = ' ';
          out = PutNodeCoordinate(out, position.y);
        } else {
          if (columns_.Kept()) {
            const std::string_view x = columns_.At(i);
            std::memcpy(out, x.data(), x.size());
            out += x.size();
          } else {
            out = PutNodeCoordinate(out, NodeAt(geometry_, i, j).x);
          }
          *out++ = ' ';
          std::memcpy(out, yText, yLength);
          out += yLength;
        }
        const float h = *height++;
        if (IsBlankValue(h)) [[unlikely]] {
          // A blank node is not computed.
          out = PutBlankNodeValues(out);
        } else {
          const AiryResult result = ComputeAiry(h, airy_);
          out = PutNodeValues(out, h, result.airyDepth, result.airyRoot);
        }
        block.used = static_cast<std::size_t>(out - block.text.data());
      }
    }
  }

 private:
  const GridGeometry& geometry_;
  const ColumnTexts& columns_;
  AirySettings airy_;
};

// Threads that format the blocks handed to them, in any order; the caller waits for each
// block in its own order. Without threads (none asked for, or none could be started) a
// block is formatted when it is handed over.
class FormatPool {
 public:
  FormatPool(const NodeFormatter& formatter, std::uint32_t threads) : formatter_(formatter) {
    try {
      for (std::uint32_t t = 0; t < threads; ++t) {
        threads_.emplace_back([this] { Work(); });
      }
    } catch (const std::system_error&) {
      // Fewer threads, or none: the blocks are then formatted here.
    }
  }
  ~FormatPool() { Stop(); }
  FormatPool(const FormatPool&) = delete;
  FormatPool& operator=(const FormatPool&) = delete;

  void Submit(TextBlock& block) {
    if (threads_.empty()) {
      FormatOne(block);
      block.ready = true;
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      block.ready = false;
      queue_.push_back(&block);
    }
    work_.notify_one();
  }

  void Wait(TextBlock& block) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return block.ready; });
  }

  // Blocks not started are dropped; those being formatted are finished first.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
    threads_.clear();
  }

 private:
  void FormatOne(TextBlock& block) {
    try {
      formatter_.Format(block);
    } catch (...) {
      block.error = std::current_exception();
    }
  }

  void Work() {
    for (;;) {
      TextBlock* block = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
          return;
        }
        block = queue_.front();
        queue_.pop_front();
      }
      FormatOne(*block);
      {
        const std::lock_guard lock(mutex_);
        block->ready = true;
      }
      done_.notify_all();
    }
  }

  const NodeFormatter& formatter_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<TextBlock*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The CSV node table, formatted on this thread node by node: the fixed-width table's shared
// formatting and its coordinate texts are made for its own columns. Its least size: two
// coordinates of at least 8 characters ("0.000000") and four separators a node.
bool RunCsvNodeTable(IGridSource& source, const RunRequest& request, IMessages& messages,
                     const TFormatSettings& settings, const GridRunTuning& tuning) {
  const GridGeometry& geometry = source.Geometry();
  if (!CheckOutputRoom(request.outName, geometry.Nodes() * (2 * 8 + 4 + 2), messages)) {
    return false;
  }
  BandWalk walk(geometry, source.BlockRows(), tuning.bandBytes, false);
  std::vector<float> band(walk.MaxNodes());
  OutputFile output;
  if (!OpenRunOutputAfterReading(output, request.outName, source, walk, band, messages)) {
    return false;
  }
  const AirySettings airy =
      ReadRunSettingsAfterReading(request, settings, source, walk, band, messages);
  TableOutput table(output, TableStyle::kCsv);
  WriteNodeHeader(table, geometry);
  messages.ReportPhase("Writing");
  RunProgress progress(messages, geometry.Nodes());
  GridPiece piece;
  while (!table.Failed() && walk.Next(piece)) {
    if (messages.CancelRequested()) {
      return false;
    }
    (void)ReadPiece(source, piece, band);
    try {
      for (std::size_t k = 0; k < piece.Nodes(); ++k) {
        const auto i = static_cast<std::uint32_t>(piece.firstCol + k % piece.cols);
        const auto j = static_cast<std::uint32_t>(piece.firstRow + k / piece.cols);
        const NodePosition at = NodeAt(geometry, i, j);
        if (IsBlankValue(band[k])) {
          WriteBlankNodeLine(table, at.x, at.y);
          continue;
        }
        const AiryResult result = ComputeAiry(band[k], airy);
        WriteNodeLine(table, at.x, at.y, band[k], result.airyDepth, result.airyRoot);
      }
    } catch (...) {
      DrainSource(source, walk, band, messages);
      throw;
    }
    progress.Add(piece.Nodes());
  }
  if (table.Failed()) {
    DrainSource(source, walk, band, messages);
  }
  return CommitRunOutput(table.Flush(), output, request.outName, messages);
}

}  // namespace

std::uint32_t NodeTableThreads() {
  const unsigned cpus = UsableCpus();
  return std::clamp(cpus > 1 ? cpus - 1 : 1u, 1u, kMostTableThreads);
}

bool RunNodeTable(IGridSource& source, const RunRequest& request, IMessages& messages,
                  const TFormatSettings& settings, const GridRunTuning& tuning) {
  if (request.tableStyle == TableStyle::kCsv) {
    return RunCsvNodeTable(source, request, messages, settings, tuning);
  }
  const GridGeometry& geometry = source.Geometry();
  const ColumnTexts columns(geometry);
  if (!CheckOutputRoom(request.outName, LeastTableBytes(geometry, columns), messages)) {
    return false;
  }
  BandWalk walk(geometry, source.BlockRows(), tuning.bandBytes, false);
  // Two band buffers: one is read while the blocks of the other are formatted.
  std::vector<float> bands[2] = {std::vector<float>(walk.MaxNodes()),
                                 std::vector<float>(walk.MaxNodes())};
  OutputFile output;
  if (!OpenRunOutputAfterReading(output, request.outName, source, walk, bands[0], messages)) {
    return false;
  }
  const AirySettings airy =
      ReadRunSettingsAfterReading(request, settings, source, walk, bands[0], messages);
  const std::string header = NodeHeaderFor(geometry);
  bool written = output.Write(header.data(), header.size());

  // Declared before the pool, so that they outlive the threads that use them.
  const NodeFormatter formatter(geometry, columns, airy);
  std::vector<TextBlock> blocks(BlocksInFlight(tuning.tableThreads));
  int blocksOfBand[2] = {0, 0};
  std::size_t oldest = 0;    // the next block to write
  std::size_t inFlight = 0;  // blocks handed over and not yet written
  FormatPool pool(formatter, tuning.tableThreads);
  messages.ReportPhase("Writing");
  RunProgress progress(messages, geometry.Nodes());

  // Writes the oldest block; false when it holds an error or the file failed.
  const auto writeOldest = [&]() {
    TextBlock& block = blocks[oldest];
    pool.Wait(block);
    if (block.error) {
      return false;
    }
    written = written && output.Write(block.text.data(), block.used);
    if (!written) {
      return false;
    }
    --blocksOfBand[block.band];
    oldest = (oldest + 1) % blocks.size();
    --inFlight;
    progress.Add(block.piece.Nodes());
    return true;
  };

  const std::size_t blockNodes = std::max<std::size_t>(tuning.blockNodes, 1);
  bool failed = !written;
  int band = 1;
  GridPiece piece;
  bool pieceRead = true;  // false while a piece taken from the walk waits for its buffer
  while (!failed && walk.Next(piece)) {
    if (messages.CancelRequested()) {
      return false;
    }
    pieceRead = false;
    band = 1 - band;
    while (!failed && blocksOfBand[band] > 0) {
      failed = !writeOldest();
    }
    if (failed) {
      break;
    }
    const float* heights = bands[band].data();
    (void)ReadPiece(source, piece, bands[band]);
    pieceRead = true;
    // Blocks of whole rows of the piece, or of part of its one row when that is wider.
    const std::uint32_t blockRows =
        static_cast<std::uint32_t>(std::max<std::size_t>(blockNodes / piece.cols, 1));
    const std::uint32_t blockCols =
        piece.cols <= blockNodes ? piece.cols : static_cast<std::uint32_t>(blockNodes);
    for (std::uint32_t r = 0; r < piece.rows && !failed; r += blockRows) {
      for (std::uint32_t c = 0; c < piece.cols; c += blockCols) {
        while (!failed && inFlight == blocks.size()) {
          failed = !writeOldest();
        }
        if (failed) {
          break;
        }
        TextBlock& block = blocks[(oldest + inFlight) % blocks.size()];
        block.piece = GridPiece{piece.firstRow + r, std::min(blockRows, piece.rows - r),
                                piece.firstCol + c, std::min(blockCols, piece.cols - c)};
        block.heights = heights + std::size_t{r} * piece.cols + c;
        // Rows of a block lie piece.cols apart in the band; a block is either whole rows of
        // the piece or part of one row, so its heights are contiguous.
        block.band = band;
        block.error = nullptr;
        if (block.text.empty()) {
          // Room for lines of the usual width; wider ones make it grow.
          block.text.Grow(std::min(blockNodes, walk.MaxNodes()) * kUsualNodeLine + kMaxNodeLine,
                          0);
        }
        ++blocksOfBand[band];
        ++inFlight;
        pool.Submit(block);
      }
    }
  }
  while (!failed && inFlight > 0) {
    failed = !writeOldest();
  }
  if (!failed) {
    pool.Stop();
    return CommitRunOutput(true, output, request.outName, messages);
  }

  pool.Stop();
  const std::exception_ptr error = written ? blocks[oldest].error : nullptr;
  if (!pieceRead) {
    (void)ReadPiece(source, piece, bands[band]);
  }
  DrainSource(source, walk, bands[band], messages);
  if (error) {
    std::rethrow_exception(error);
  }
  return CommitRunOutput(false, output, request.outName, messages);
}

}  // namespace palvick
