/*
 * Reduces grids, point lists and result tables to what a picture and its captions need: thinned
 * samples, value ranges and counts. The functions that read a source ask the stop request as they
 * go and return nullopt when stopped, so a partial result is never handed back as a whole one. The
 * others work on a GridSample in memory, whose values run row by row over every columnStep-th and
 * rowStep-th node. SampleIndexAt links positions to those values, both for filling a picture from
 * a table and for subtracting one sample from another.
 */
#include "picture/look/DataLook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "formats/text/PointList.h"
#include "formats/GridValues.h"
#include "platform/Exceptions.h"

namespace palvick {

namespace {

// In bytes; SummariseGrid divides it by 4 to get a count of floats.
constexpr std::size_t kReadBlock = std::size_t{4} << 20;

// Rounded up so that the kept nodes fit maxSide: 1000 nodes at most 300 a side gives step 4 and
// 250 kept. A maxSide of 0 keeps every node. The step is at least 1, so loops that add it advance.
std::uint32_t StepFor(std::uint32_t count, std::uint32_t maxSide) {
  return maxSide == 0 ? 1 : std::max<std::uint32_t>(1, (count + maxSide - 1) / maxSide);
}

// The line reader's cancel, asked before each block, is the look's stop.
class StopAsCancel final : public IMessages {
 public:
  // Keeps a reference, so the stop request must outlive this object.
  explicit StopAsCancel(const StopRequested& stop) : stop_(stop) {}
  void ShowMessage(const std::string& text) override { (void)text; }
  // An empty stop function means the read is never cancelled.
  bool CancelRequested() override { return stop_ && stop_(); }

 private:
  const StopRequested& stop_;
};

// Hands each line of a file to a function, split as a point run splits them. False when
// stopped.
template <class OnLine>
bool ForEachLine(TextFile& file, const StopRequested& stop, OnLine onLine) {
  StopAsCancel cancel(stop);
  LineReader reader(file, cancel);
  std::string_view line;
  while (reader.Next(line)) {
    onLine(line);
  }
  return !reader.Cancelled();
}

// The number a table writes in fixed point, "+NAN", "-INF" and the like included.
std::optional<double> TableNumber(std::string_view field) {
  // std::from_chars does not accept a leading plus sign.
  if (!field.empty() && field[0] == '+') {
    field.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The number must fill the whole field: "12abc" is refused, and so is an empty field.
  if (error != std::errc() || end != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

// The last field of text (fields separated by blanks), removed from it.
std::string_view TakeLastField(std::string_view& text) {
  // Works back from the end, treating a carriage return as trailing blank: "10 20 -35.5" gives
  // "-35.5" and leaves "10 20 " for the next call. With no field left, both the result and the
  // text are empty.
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

// The first field of text (fields separated by blanks), removed from it.
std::string_view TakeFirstField(std::string_view& text) {
  std::size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') {
    ++end;
  }
  const std::string_view field = text.substr(begin, end - begin);
  text.remove_prefix(end);
  return field;
}

}  // namespace

// Finds the place in sample.values of the node at a position, or nullopt when the position is off
// the nodes or on a node that the thinning left out.
std::optional<std::size_t> SampleIndexAt(const GridSample& sample, double x, double y) {
  const GridGeometry& g = sample.geometry;
  if (!(g.dx > 0.0) || !(g.dy > 0.0) || sample.columnStep == 0 || sample.rowStep == 0) {
    return std::nullopt;
  }
  // Turns the offset from the grid's origin back by its rotation, so that u counts columns and v
  // counts rows in units of the full grid's spacing.
  const double c = std::cos(g.rotation * kRadiansPerDegree);
  const double s = std::sin(g.rotation * kRadiansPerDegree);
  const double u = ((x - g.xmin) * c + (y - g.ymin) * s) / g.dx;
  const double v = (-(x - g.xmin) * s + (y - g.ymin) * c) / g.dy;
  const double i = std::round(u);
  const double j = std::round(v);
  // Tables write coordinates to a few decimals: within a hundredth of a spacing is the node.
  if (std::abs(u - i) > 0.01 || std::abs(v - j) > 0.01 || i < 0.0 || j < 0.0 || i >= g.ncol || j >= g.nrow) {
    return std::nullopt;
  }
  const auto column = static_cast<std::uint32_t>(i);
  const auto row = static_cast<std::uint32_t>(j);
  // Only multiples of the step were kept: with a columnStep of 4, column 8 is sample column 2 and
  // column 9 has no value.
  if (column % sample.columnStep != 0 || row % sample.rowStep != 0 || column / sample.columnStep >= sample.width ||
      row / sample.rowStep >= sample.height) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(row / sample.rowStep) * sample.width + column / sample.columnStep;
}

// Both marks of a blank count as missing: a value that is not finite, and the blank value that
// grids are written with.
bool IsMissing(float value) { return !std::isfinite(value) || IsBlankValue(value); }

std::optional<GridSample> SampleGrid(IGridSource& source, std::uint32_t maxSide,
                                     const StopRequested& stop) {
  GridSample sample;
  sample.geometry = source.Geometry();
  const std::uint32_t ncol = sample.geometry.ncol;
  const std::uint32_t nrow = sample.geometry.nrow;
  sample.rowStep = StepFor(nrow, maxSide);
  sample.columnStep = StepFor(ncol, maxSide);
  // Equals the number of columns the loop below keeps (0, step, 2 * step and so on), so values
  // ends up with width * height entries: 1001 columns at step 4 keep 251.
  sample.width = ncol == 0 ? 0 : (ncol - 1) / sample.columnStep + 1;
  sample.height = nrow == 0 ? 0 : (nrow - 1) / sample.rowStep + 1;
  sample.values.reserve(std::size_t{sample.width} * sample.height);
  std::vector<float> row(ncol);
  for (std::uint32_t j = 0; j < nrow; j += sample.rowStep) {
    if (stop && stop()) {
      return std::nullopt;
    }
    // A short read is only flagged; the row is still counted and sampled as it stands in the
    // buffer.
    if (source.ReadRows(j, 1, ColumnSpan{}, row, nullptr) == BandRead::kShort) {
      sample.shortRead = true;
    }
    // The range and the blank count take every node of the rows read, not just the kept ones, so
    // the range can hold a peak that the sample's values lack. Rows between steps are not read at
    // all.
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

GridSample ResultSample(const GridSample& heights, const AirySettings& settings,
                        DepthType depthType) {
  // The copy brings the geometry, the steps and the counts of the heights along; only the values
  // and their range are made anew.
  GridSample result = heights;
  result.heights = ValueRange();
  for (float& value : result.values) {
    // Missing heights, NaN included, all become kBlankValue, so the result has a single mark for a
    // blank.
    if (IsMissing(value)) {
      value = kBlankValue;
      continue;
    }
    const AiryResult airy = ComputeAiry(value, settings);
    value = static_cast<float>(depthType == DepthType::kDepth ? airy.airyDepth : airy.airyRoot);
    // Tested again after the calculation and the narrowing to float, to keep a result that is not
    // a usable number out of the range.
    if (!IsMissing(value)) {
      result.heights.Add(value);
    }
  }
  return result;
}

std::optional<PointListLook> LookAtPointList(const std::string& fileName,
                                             const TFormatSettings& settings,
                                             const StopRequested& stop) {
  TextFile file(fileName);
  PointListLook look;
  std::string normalised;
  const bool whole = ForEachLine(file, stop, [&](std::string_view line) {
    NormaliseDataLine(line, settings, normalised);
    if (const std::optional<PointRecord> point = ParseDataLine(normalised, settings)) {
      ++look.points;
      look.heights.Add(point->h);
      // Only the first kPicturedStations points are kept for drawing; the count and the range go
      // on over the whole file.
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

// The common table ends in two quantities, which the fuller form also copies to depth and root.
std::optional<ResultSummary> SummariseTable(const std::string& fileName,
                                            const StopRequested& stop) {
  return SummariseTable(fileName, 2, stop);
}

// Reads a result table whose last columns are the quantities. When picture is given, its sample
// must already have its geometry, steps, width and height, and values of width * height entries:
// the rows are placed by them.
std::optional<ResultSummary> SummariseTable(const std::string& fileName, std::size_t quantities,
                                            const StopRequested& stop, TablePicture* picture) {
  if (picture != nullptr) {
    // Done before the file is opened, so that nodes the table does not name stay blank and no
    // values of an earlier table remain if this one cannot be opened.
    std::fill(picture->sample.values.begin(), picture->sample.values.end(), kBlankValue);
  }
  // A table that cannot be read back has no summary; the run's own message told why.
  std::optional<TextFile> file;
  try {
    file.emplace(fileName);
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
  ResultSummary summary;
  summary.columns.resize(quantities);
  std::vector<std::optional<double>> values(quantities);
  bool header = true;
  const bool whole = ForEachLine(*file, stop, [&](std::string_view line) {
    if (header) {
      header = false;
      return;
    }
    if (line.empty()) {
      return;
    }
    ++summary.written;
    // Keeps the whole line, because TakeLastField shortens the other view; the coordinates are
    // taken from this one later.
    std::string_view front = line;
    bool blank = false;
    // Quantities are taken from the right, so the number of columns before them does not matter.
    // With two, "10 20 350 31.5 1.5" puts 1.5 in values[1] and 31.5 in values[0].
    for (std::size_t q = quantities; q-- > 0;) {
      values[q] = TableNumber(TakeLastField(line));
      // A blank node is written with blank results, far outside any real one.
      blank = blank || (values[q] && (std::abs(*values[q]) >= kBlankThreshold || std::isnan(*values[q])));
    }
    // One blank quantity makes the whole row blank. Such a row is in both written and blanks, and
    // leaves its node in the picture blank.
    if (blank) {
      ++summary.blanks;
      return;
    }
    for (std::size_t q = 0; q < quantities; ++q) {
      if (values[q] && std::isfinite(*values[q])) {
        summary.columns[q].Add(*values[q]);
      }
    }
    // The row's first two fields are its x and y. Rows on nodes that the sample does not keep
    // still count in the summary but are not drawn.
    if (picture != nullptr && picture->column < quantities && values[picture->column]) {
      const std::optional<double> x = TableNumber(TakeFirstField(front));
      const std::optional<double> y = TableNumber(TakeFirstField(front));
      if (x && y) {
        if (const std::optional<std::size_t> index = SampleIndexAt(picture->sample, *x, *y)) {
          picture->sample.values[*index] = static_cast<float>(*values[picture->column]);
        }
      }
    }
  });
  if (!whole) {
    return std::nullopt;
  }
  if (picture != nullptr) {
    GridSample& sample = picture->sample;
    // Recounted from the sample's own values, so blanks here includes nodes that no row of the
    // table filled.
    sample.blanks = 0;
    sample.heights = ValueRange{};
    for (const float value : sample.values) {
      if (IsMissing(value)) {
        ++sample.blanks;
      } else {
        sample.heights.Add(value);
      }
    }
  }
  if (quantities == 2) {
    summary.depth = summary.columns[0];
    summary.root = summary.columns[1];
  }
  return summary;
}

std::optional<ResultSummary> SummariseGrid(IGridSource& source, const StopRequested& stop) {
  const GridGeometry& geometry = source.Geometry();
  ResultSummary summary;
  // Without columns there is nothing to read, and the band size below would divide by zero.
  if (geometry.ncol == 0) {
    return summary;
  }
  const std::uint32_t block = std::max<std::uint32_t>(1, source.BlockRows());
  std::uint32_t bandRows =
      static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (kReadBlock / 4) / geometry.ncol));
  // Whole blocks, so each band starts on a block boundary: 1000 columns allow 1048 rows, which
  // blocks of 256 cut to 1024. A grid too wide for that still gets one block at a time.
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
        // A grid holds one quantity, whichever it is, and its range goes to depth; root is left as
        // it was.
        summary.depth.Add(value);
      }
    }
    summary.written += part.size();
    j += rows;
  }
  return summary;
}

// Answers only at a node the sample keeps; NearestSampleValue is the one that accepts positions
// between nodes.
std::optional<float> SampleValueAt(const GridSample& sample, double x, double y) {
  const std::optional<std::size_t> index = SampleIndexAt(sample, x, y);
  return index ? std::optional<float>(sample.values[*index]) : std::nullopt;
}

GridSample DifferenceSample(const GridSample& minuend, const GridSample& subtrahend) {
  GridSample difference = minuend;
  difference.blanks = 0;
  difference.heights = ValueRange{};
  for (std::uint32_t y = 0; y < minuend.height; ++y) {
    for (std::uint32_t x = 0; x < minuend.width; ++x) {
      // The two samples are matched by position, not by index, so their origins and steps may
      // differ. Sample indices are multiplied by the steps to get back to nodes of the full grid.
      const NodePosition at = NodeAt(minuend.geometry, x * minuend.columnStep, y * minuend.rowStep);
      const float a = minuend.At(x, y);
      const std::optional<float> b = SampleValueAt(subtrahend, at.x, at.y);
      float& value = difference.values[static_cast<std::size_t>(y) * minuend.width + x];
      // A node needs a value on both sides: where the subtrahend has no kept node at that
      // position, the difference is blank.
      if (IsMissing(a) || !b || IsMissing(*b)) {
        value = kBlankValue;
        ++difference.blanks;
        continue;
      }
      value = a - *b;
      difference.heights.Add(value);
    }
  }
  return difference;
}

SampleStatistics StatisticsOf(const GridSample& sample) {
  SampleStatistics statistics;
  double mean = 0.0;
  double squares = 0.0;  // Welford's sum of squared departures
  for (const float value : sample.values) {
    if (IsMissing(value)) {
      continue;
    }
    ++statistics.count;
    const double delta = value - mean;
    mean += delta / static_cast<double>(statistics.count);
    // Uses the mean from before the update in one factor and from after it in the other. For 2, 4,
    // 6 the sum goes 0, 2, 8, and 8 / 2 gives a standard deviation of 2.
    squares += delta * (value - mean);
  }
  statistics.mean = mean;
  // Divides by count - 1, so a single value, or none, is given a deviation of 0.
  statistics.standardDeviation =
      statistics.count > 1 ? std::sqrt(squares / static_cast<double>(statistics.count - 1)) : 0.0;
  return statistics;
}

std::optional<float> NearestSampleValue(const GridSample& sample, double x, double y) {
  const GridGeometry& g = sample.geometry;
  if (!(g.dx > 0.0) || !(g.dy > 0.0) || sample.columnStep == 0 || sample.rowStep == 0) {
    return std::nullopt;
  }
  const double c = std::cos(g.rotation * kRadiansPerDegree);
  const double s = std::sin(g.rotation * kRadiansPerDegree);
  // Counted in steps of the sample, not of the grid: with dx 10 and a columnStep of 4, an offset
  // of 55 along the columns is 1.375, which rounds to sample column 1.
  const double u = ((x - g.xmin) * c + (y - g.ymin) * s) / (g.dx * sample.columnStep);
  const double v = (-(x - g.xmin) * s + (y - g.ymin) * c) / (g.dy * sample.rowStep);
  const double column = std::round(u);
  const double row = std::round(v);
  // Tested after rounding, so positions less than half a sample step outside the edge still get
  // the edge's value.
  if (column < 0.0 || row < 0.0 || column >= sample.width || row >= sample.height) {
    return std::nullopt;
  }
  return sample.At(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
}

std::vector<ProfilePoint> ProfileAlong(const GridSample& sample, double x0, double y0, double x1,
                                       double y1, std::size_t count) {
  std::vector<ProfilePoint> profile;
  const double length = std::hypot(x1 - x0, y1 - y0);
  for (std::size_t k = 0; k < count; ++k) {
    // Both ends are included: 5 points lie at 0, 0.25, 0.5, 0.75 and 1 of the length. A single
    // point sits at the start, without a division by zero.
    const double f = count > 1 ? static_cast<double>(k) / static_cast<double>(count - 1) : 0.0;
    ProfilePoint point;
    point.distance = f * length;
    if (const std::optional<float> value = NearestSampleValue(sample, x0 + f * (x1 - x0), y0 + f * (y1 - y0));
        value && !IsMissing(*value)) {
      point.value = *value;
    }
    // Added even without a value, so a gap keeps its place along the line and the profile has
    // exactly count points.
    profile.push_back(point);
  }
  return profile;
}

std::vector<std::uint64_t> HistogramOf(const GridSample& sample, double low, double high,
                                       std::size_t bins) {
  std::vector<std::uint64_t> counts(bins, 0);
  if (bins == 0 || !(high >= low)) {
    return counts;
  }
  for (const float value : sample.values) {
    // Values outside low to high are left out, not gathered in the end bins.
    if (IsMissing(value) || value < low || value > high) {
      continue;
    }
    const double share = high > low ? (value - low) / (high - low) : 0.0;
    // A value equal to high has share 1 and would fall one past the end, so it goes in the last
    // bin: from 0 to 100 in 10 bins, 25 is in bin 2 and 100 in bin 9. When low equals high, the
    // values equal to them all go in bin 0.
    ++counts[std::min(bins - 1, static_cast<std::size_t>(share * static_cast<double>(bins)))];
  }
  return counts;
}

}  // namespace palvick
