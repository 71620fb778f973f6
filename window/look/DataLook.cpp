/*
 * Reads grids, point lists and written results just far enough to show or sum them up, without
 * holding a whole file in memory. Grids come through IGridSource row by row or in bands. Text
 * files come through BlockReader, whose blocks ForEachLine cuts into lines for a callback that
 * counts and gathers ranges. SampleGrid thins a grid to picture size, and ResultSample turns that
 * sample into one of the model's result without reading again. The readers poll the stop function
 * between blocks, rows or bands and return nullopt once it says yes, so no partial look gets out.
 */
#include "window/look/DataLook.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "runs/PointData.h"
#include "formats/GridValues.h"
#include "platform/Exceptions.h"

namespace palvick {

namespace {

// Also the memory budget from which SummariseGrid works out its band of rows.
constexpr std::size_t kReadBlock = std::size_t{4} << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Rounds the division up, so that at most maxSide nodes are kept along a side: 1000 nodes with
// maxSide 300 give 1299 / 300 = 4, and every fourth node makes 250. A maxSide of 0 means no
// thinning.
std::uint32_t StepFor(std::uint32_t count, std::uint32_t maxSide) {
  return maxSide == 0 ? 1 : std::max<std::uint32_t>(1, (count + maxSide - 1) / maxSide);
}

// A file read front to back in large blocks; the descriptor is closed on every way out.
class BlockReader {
 public:
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; it changes
  // nothing for a regular file.
  explicit BlockReader(const std::string& fileName)
      : descriptor_(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        block_(kReadBlock) {}
  ~BlockReader() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  // A copy would close the same descriptor a second time.
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  int OpenError() const { return openError_; }

  // The next block; empty at the end of the file or after a read error.
  std::string_view Next() {
    for (;;) {
      const ssize_t count = ::read(descriptor_, block_.data(), block_.size());
      // A signal arrived before any data was read; this is neither the end nor an error, so the
      // read is repeated.
      if (count < 0 && errno == EINTR) {
        continue;
      }
      return count > 0 ? std::string_view(block_.data(), static_cast<std::size_t>(count))
                       : std::string_view();
    }
  }

 private:
  int descriptor_;
  // Members are initialised in the order declared, so errno is taken straight after the open and
  // before block_ allocates. Keep this between the two.
  int openError_ = descriptor_ < 0 ? errno : 0;
  std::vector<char> block_;
};

// Hands each line of a file to a function, split as a point run splits them: LF, CR LF
// or a lone CR end a line, the last line needs no end. False when stopped.
template <class OnLine>
bool ForEachLine(BlockReader& reader, const StopRequested& stop, OnLine onLine) {
  // Holds the start of a line whose end lies in a later block. Lines within one block are handed
  // on as views into it, without a copy.
  std::string carry;
  bool carryOpen = false;
  bool skipLineFeed = false;
  for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
    if (stop && stop()) {
      return false;
    }
    const char* begin = block.data();
    const char* const end = begin + block.size();
    // The last block ended in CR and this one starts with its LF: "a\r" then "\nb" must give "a"
    // and "b", with no empty line between them.
    if (skipLineFeed && *begin == '\n') {
      ++begin;
    }
    skipLineFeed = false;
    // The next LF and the next CR, each searched again only once passed: a file with one
    // kind of line end looks for the other once a block.
    const char* lineFeed = nullptr;
    const char* carriageReturn = nullptr;
    // When c doesn't occur again, end is cached; it is never below begin, so the rest of the block
    // isn't searched again.
    const auto next = [&](char c, const char*& cached) {
      if (cached == nullptr || cached < begin) {
        const void* found = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
        cached = found != nullptr ? static_cast<const char*>(found) : end;
      }
      return cached;
    };
    while (begin < end) {
      const char* lineEnd = std::min(next('\n', lineFeed), next('\r', carriageReturn));
      if (lineEnd == end) {
        carry.append(begin, end);
        carryOpen = true;
        break;
      }
      std::string_view line(begin, static_cast<std::size_t>(lineEnd - begin));
      if (carryOpen) {
        carry.append(line);
        line = carry;
      }
      onLine(line);
      // Cleared only after onLine, since line may be a view of carry. The callback must not keep
      // the view beyond its call.
      carry.clear();
      carryOpen = false;
      begin = lineEnd + 1;
      if (*lineEnd == '\r') {
        if (begin == end) {
          skipLineFeed = true;
        } else if (*begin == '\n') {
          ++begin;
        }
      }
    }
  }
  if (carryOpen) {
    onLine(std::string_view(carry));
  }
  return true;
}

// The number a table writes in fixed point, "+NAN", "-INF" and the like included.
std::optional<double> TableNumber(std::string_view field) {
  // std::from_chars takes a minus sign but no plus.
  if (!field.empty() && field[0] == '+') {
    field.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be a number: "12x" and an empty field give nullopt.
  if (error != std::errc() || end != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

// The last field of text (fields separated by blanks), removed from it.
std::string_view TakeLastField(std::string_view& text) {
  // Works from the end, so earlier columns don't matter: "10 20 300 35000" yields "35000" and
  // leaves "10 20 300 ", whose trailing blank the next call skips. Text of blanks alone yields an
  // empty field.
  const char* const first = text.data();
  const char* end = first + text.size();
  while (end > first && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) {
    --end;
  }
  const char* begin = end;
  while (begin > first && begin[-1] != ' ' && begin[-1] != '\t') {
    --begin;
  }
  text = std::string_view(first, static_cast<std::size_t>(begin - first));
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

bool IsMissing(float value) { return !std::isfinite(value) || IsBlankValue(value); }

// Range and blanks cover every node of the rows read, while values keeps only each columnStep-th
// of them. With a rowStep above 1 the skipped rows count in neither; nodesRead tells how many
// nodes were seen.
std::optional<GridSample> SampleGrid(IGridSource& source, std::uint32_t maxSide,
                                     const StopRequested& stop) {
  GridSample sample;
  sample.geometry = source.Geometry();
  const std::uint32_t ncol = sample.geometry.ncol;
  const std::uint32_t nrow = sample.geometry.nrow;
  sample.rowStep = StepFor(nrow, maxSide);
  sample.columnStep = StepFor(ncol, maxSide);
  // Counts the columns 0, step, 2 * step and so on below ncol: 10 columns at step 4 keep 0, 4 and
  // 8, and 9 / 4 + 1 = 3. This must match the number of values pushed per row below.
  sample.width = ncol == 0 ? 0 : (ncol - 1) / sample.columnStep + 1;
  sample.height = nrow == 0 ? 0 : (nrow - 1) / sample.rowStep + 1;
  sample.values.reserve(std::size_t{sample.width} * sample.height);
  std::vector<float> row(ncol);
  for (std::uint32_t j = 0; j < nrow; j += sample.rowStep) {
    if (stop && stop()) {
      return std::nullopt;
    }
    if (source.ReadRows(j, 1, ColumnSpan{}, row, nullptr) == BandRead::kShort) {
      sample.shortRead = true;
    }
    for (std::uint32_t i = 0; i < ncol; ++i) {
      if (IsMissing(row[i])) {
        ++sample.blanks;
      } else {
        sample.heights.Add(row[i]);
      }
    }
    sample.nodesRead += ncol;
    for (std::uint32_t i = 0; i < ncol; i += sample.columnStep) {
      sample.values.push_back(row[i]);
    }
    if (nrow - j <= sample.rowStep) {
      break;  // the next step would pass the last row (and could overflow)
    }
  }
  return sample;
}

// Only the thinned values are computed, so the result's range covers the pictured nodes alone; the
// blank and node counts stay those of the input sample.
GridSample ResultSample(const GridSample& heights, const AirySettings& settings, int depthType) {
  GridSample result = heights;
  result.heights = ValueRange();
  for (float& value : result.values) {
    if (IsMissing(value)) {
      value = kBlankValue;
      continue;
    }
    const AiryResult airy = ComputeAiry(value, settings);
    value = static_cast<float>(depthType == 0 ? airy.airyDepth : airy.airyRoot);
    // A result may itself be non-finite or blank once it is a float; it stays in the picture's
    // values but out of the range.
    if (!IsMissing(value)) {
      result.heights.Add(value);
    }
  }
  return result;
}

std::optional<PointListLook> LookAtPointList(const std::string& fileName,
                                             const TFormatSettings& settings,
                                             const StopRequested& stop) {
  BlockReader reader(fileName);
  if (!reader.IsOpen()) {
    throw EFOpenError(fileName, reader.OpenError());
  }
  PointListLook look;
  std::string normalised;
  bool first = true;
  const bool whole = ForEachLine(reader, stop, [&](std::string_view line) {
    // A byte order mark left in place would stick to the first field of the first line.
    if (first && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    first = false;
    NormaliseDataLine(line, settings, normalised);
    if (const std::optional<PointRecord> point = ParseDataLine(normalised, settings)) {
      ++look.points;
      look.heights.Add(point->h);
      // Stations are kept up to the limit only, the first ones of the file; the count and the
      // height range go on over all points.
      if (look.stations.size() < kPicturedStations) {
        look.stations.push_back({point->lon, point->lat, point->h});
      }
    } else {
      ++look.passedOver;
    }
  });
  if (!whole) {
    return std::nullopt;
  }
  return look;
}

// Returns nullopt both when the file can't be opened and when stopped, where LookAtPointList
// throws for the former.
std::optional<ResultSummary> SummariseTable(const std::string& fileName,
                                            const StopRequested& stop) {
  BlockReader reader(fileName);
  if (!reader.IsOpen()) {
    return std::nullopt;
  }
  ResultSummary summary;
  bool header = true;
  const bool whole = ForEachLine(reader, stop, [&](std::string_view line) {
    if (header) {
      header = false;
      return;
    }
    if (line.empty()) {
      return;
    }
    ++summary.written;
    // Root is the last column and depth the one before. The order of these two calls matters, as
    // the first shortens line for the second.
    const std::optional<double> root = TableNumber(TakeLastField(line));
    const std::optional<double> depth = TableNumber(TakeLastField(line));
    // A blank node is written with blank results, far outside any real one.
    if ((root && std::abs(*root) >= kBlankThreshold) ||
        (depth && std::abs(*depth) >= kBlankThreshold)) {
      ++summary.blanks;
      return;
    }
    // NaN compares false with the threshold and gets this far; such a line counts as written, but
    // neither as blank nor in a range.
    if (depth && std::isfinite(*depth)) {
      summary.depth.Add(*depth);
    }
    if (root && std::isfinite(*root)) {
      summary.root.Add(*root);
    }
  });
  if (!whole) {
    return std::nullopt;
  }
  return summary;
}

// A grid holds a single quantity, whichever it is; its range goes into summary.depth and
// summary.root stays empty.
std::optional<ResultSummary> SummariseGrid(IGridSource& source, const StopRequested& stop) {
  const GridGeometry& geometry = source.Geometry();
  ResultSummary summary;
  // The band size below divides by ncol.
  if (geometry.ncol == 0) {
    return summary;
  }
  const std::uint32_t block = std::max<std::uint32_t>(1, source.BlockRows());
  std::uint32_t bandRows =
      static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (kReadBlock / 4) / geometry.ncol));
  // Rounded down to whole blocks, so each band starts on a block's first row: 1000 columns allow
  // 1048576 / 1000 = 1048 rows, which blocks of 256 bring to 1024. A block larger than the budget
  // is still taken whole.
  bandRows = std::max(block, bandRows / block * block);
  std::vector<float> band(std::size_t{bandRows} * geometry.ncol);
  for (std::uint32_t j = 0; j < geometry.nrow;) {
    if (stop && stop()) {
      return std::nullopt;
    }
    const std::uint32_t rows = std::min(bandRows, geometry.nrow - j);
    const std::span<float> part(band.data(), std::size_t{rows} * geometry.ncol);
    (void)source.ReadRows(j, rows, ColumnSpan{}, part, nullptr);
    for (const float value : part) {
      if (IsMissing(value)) {
        ++summary.blanks;
      } else {
        summary.depth.Add(value);
      }
    }
    summary.written += part.size();
    j += rows;
  }
  return summary;
}

}  // namespace palvick
