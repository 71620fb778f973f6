// What the window shows of a file before and after a run: a grid sampled by decimation, a
// point list counted, a written result summarised.
//
// Everything here runs off the user-interface thread and asks a stop function between
// rows or blocks, so that choosing another file or closing the window ends it quickly.
// Nothing here uses Qt; the window turns these figures into text and pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "models/local/AiryModel.h"
#include "models/local/ModelSettings.h"
#include "formats/GridSource.h"
#include "platform/FormatSettings.h"

namespace palvick {

// True when the reading should end at once; asked often, so it must be cheap.
using StopRequested = std::function<bool()>;

// The smallest and largest of the values added.
struct ValueRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void Add(double value) {
    low = value < low ? value : low;
    high = value > high ? value : high;
  }
  bool Empty() const { return low > high; }
};

// A grid read by decimation: every rowStep-th row from the southmost is read whole, and
// every columnStep-th node of it kept, so that the sample is at most the side asked for
// each way. The figures cover every node of the rows read, so they are the whole grid's
// when every row was read.
struct GridSample {
  GridGeometry geometry;
  std::uint32_t rowStep = 1;
  std::uint32_t columnStep = 1;
  std::uint32_t width = 0;    // nodes kept of each row read
  std::uint32_t height = 0;   // rows read
  std::vector<float> values;  // height rows of width nodes, the southmost row first
  std::uint64_t nodesRead = 0;
  std::uint64_t blanks = 0;   // blank nodes (and values that are not numbers) among them
  ValueRange heights;         // of the nodes that are not blank
  bool shortRead = false;     // the file ended before its last row

  bool EveryRowRead() const { return rowStep == 1; }
  // The node kept at column x, row y of the sample (row 0 southmost).
  float At(std::uint32_t x, std::uint32_t y) const {
    return values[static_cast<std::size_t>(y) * width + x];
  }
};

// The side of the sample the window asks for: a picture that fills a large screen, read
// from a few hundred MiB at most however large the grid is.
inline constexpr std::uint32_t kSampleSide = 1000;

// True for a node that is not pictured: blank, or not a number.
bool IsMissing(float value);

// Reads source one row at a time; no value when stopped.
std::optional<GridSample> SampleGrid(IGridSource& source, std::uint32_t maxSide,
                                     const StopRequested& stop);

// The sample of heights with each node replaced by the quantity a grid run with these
// settings writes: airyDepth for DepthType::kDepth, airyRoot otherwise. Missing nodes stay
// missing. Throws as ComputeAiry does.
GridSample ResultSample(const GridSample& heights, const AirySettings& settings,
                        DepthType depthType);

// Where in the sample's values the node at x, y of the grid's coordinates is (within a
// hundredth of a spacing); none where the sample keeps no node.
std::optional<std::size_t> SampleIndexAt(const GridSample& sample, double x, double y);

// The value of the sample's node at x, y of the grid's coordinates (within a hundredth of
// a spacing of it); none where the sample keeps no node.
std::optional<float> SampleValueAt(const GridSample& sample, double x, double y);

// minuend less subtrahend at each node of minuend, where subtrahend has a node at the same
// place; missing elsewhere (and where either is missing). The geometry is minuend's.
GridSample DifferenceSample(const GridSample& minuend, const GridSample& subtrahend);

// The value of the sample's node nearest to x, y; none outside the sample.
std::optional<float> NearestSampleValue(const GridSample& sample, double x, double y);

// count values of the sample evenly along the line from (x0, y0) to (x1, y1), each the
// nearest node's, with its distance from the start in the grid's units.
struct ProfilePoint {
  double distance = 0.0;
  std::optional<double> value;  // none where the node is missing or outside
};
std::vector<ProfilePoint> ProfileAlong(const GridSample& sample, double x0, double y0, double x1,
                                       double y1, std::size_t count);

// The counts of the sample's values in bins equal parts of low to high (the highest value
// in the last bin); values outside are not counted.
std::vector<std::uint64_t> HistogramOf(const GridSample& sample, double low, double high,
                                       std::size_t bins);

// The mean and standard deviation of a sample's nodes that are not missing.
struct SampleStatistics {
  std::uint64_t count = 0;
  double mean = 0.0;
  double standardDeviation = 0.0;
};
SampleStatistics StatisticsOf(const GridSample& sample);

// A point list as a point run reads it: lines ended by LF, CR LF or a lone CR, a
// byte-order mark skipped.
struct Station {
  double lon = 0.0;
  double lat = 0.0;
  double h = 0.0;
};

// The stations a look keeps for its picture: enough to show any survey's layout.
inline constexpr std::size_t kPicturedStations = 200000;

struct PointListLook {
  std::uint64_t points = 0;      // lines that give a point
  std::uint64_t passedOver = 0;  // lines that give none (headings, comments, blank lines)
  ValueRange heights;
  std::vector<Station> stations;  // the first kPicturedStations points
};

// Throws EFOpenError when the file cannot be read, as a point run does; no value when
// stopped.
std::optional<PointListLook> LookAtPointList(const std::string& fileName,
                                             const TFormatSettings& settings,
                                             const StopRequested& stop);

// What a written result holds. A table gives both quantities (airyDepth "[m]", airyRoot
// "[m.a.s]"); a result grid the one it stores, in depth.
struct ResultSummary {
  std::uint64_t written = 0;  // points or nodes
  std::uint64_t blanks = 0;   // nodes whose results are blank
  ValueRange depth;           // airyDepth, or a result grid's values
  ValueRange root;            // airyRoot; empty for a result grid
  std::vector<ValueRange> columns;  // a table's quantities in the order of its columns
};

// A point or node table: every line after the header is one point or node, its last two
// fields airyDepth and airyRoot. No value when stopped or the file cannot be read.
std::optional<ResultSummary> SummariseTable(const std::string& fileName,
                                            const StopRequested& stop);
// A table whose last quantities fields are the results (a model's table); a node is blank
// when any of them is. With picture, the same pass also puts the result column's values
// (0 the first of the quantities) at the nodes of picture's sample that a line's x and y
// name; its other nodes are left missing.
struct TablePicture {
  GridSample sample;  // the shape: the input's sample, its values replaced
  std::size_t column = 0;
};
std::optional<ResultSummary> SummariseTable(const std::string& fileName, std::size_t quantities,
                                            const StopRequested& stop,
                                            TablePicture* picture = nullptr);

// A result grid, read whole in bands. No value when stopped.
std::optional<ResultSummary> SummariseGrid(IGridSource& source, const StopRequested& stop);

}  // namespace palvick
