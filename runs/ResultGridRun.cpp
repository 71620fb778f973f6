// The result grid of a grid, streamed. A writer that needs the extremes of the results
// (the scaled 16-bit grid) gets two passes over the source: the first computes every node
// and keeps only the extremes, the count of results and the first error, before the
// output is opened; the second computes again and hands the rows to the writer.
//
// A source of 16-bit codes (a grid of 2-byte integers) is computed once per code rather
// than once per node: the first pass only marks the codes met and counts the nodes with a
// result, the second hands the writer the codes and a table of the 65536 results.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runs/GridStreaming.h"
#include "runs/ModelRun.h"
#include "formats/NorthUpWriter.h"
#include "platform/files/OutputRoom.h"
#include "formats/GridValues.h"
#include "platform/FloatChecks.h"

namespace palvick {

namespace {

constexpr float kBlankResult = std::numeric_limits<float>::quiet_NaN();

// The chosen quantity of one height in single precision, NaN for a blank node or a result
// that is not finite. Throws what the model throws, and EOverflow for a finite result
// beyond the single-precision range.
inline float ResultOf(float h, const AirySettings& airy, bool metres) {
  if (IsBlankValue(h)) [[unlikely]] {
    return kBlankResult;
  }
  const AiryResult result = ComputeAiry(h, airy);
  const double value = metres ? result.airyDepth : result.airyRoot;
  if (!std::isfinite(value)) [[unlikely]] {
    return kBlankResult;
  }
  return CheckedNarrowToFloat(value);
}

// What a run needs of its grid and settings, whichever way it reads the grid.
struct PassContext {
  IGridSource& source;
  BandWalk& walk;
  IMessages& messages;
  RunProgress& progress;
  const AirySettings& airy;
  bool metres;
  // The source gives the results themselves (a model's run): copied, blanks as NaN.
  bool values;
  std::vector<float>& heights;
  std::vector<float>& results;
};

// The results of count heights as ResultOf gives them, computed with plain arithmetic in
// a loop the compiler vectorises; false when a node needs ResultOf's checks (a result or
// an intermediate that is not finite, one beyond single precision, a height that is not a
// number), which then compute the run again and raise the error where there is one. With
// finite operands and results the plain and the checked operations give the same bits.
template <bool kMetres>
bool PlainResults(const float* __restrict heights, float* __restrict results, std::size_t count,
                  const AirySettings& airy) {
  constexpr double kLargestDouble = std::numeric_limits<double>::max();
  constexpr float kLargestFloat = std::numeric_limits<float>::max();
  const double rho = airy.rho;
  const double rhoMinusWater = airy.rhoMinusWater;
  const double delrho = airy.delrho;
  const double depthComp = airy.depthComp;
  // Integers and bitwise operations, not short-circuits: no branch in the loop.
  int failed = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double h = heights[k];
    const double density = h > 0.0 ? rho : rhoMinusWater;
    const double root = h * density / delrho;
    // The depth is computed (and checked) whatever the quantity asked for.
    const double depth = depthComp - root;
    const float result = static_cast<float>(kMetres ? depth : root);
    const int blank = h >= kBlankThreshold;
    const int fine = (std::fabs(depth) <= kLargestDouble) & (std::fabs(result) <= kLargestFloat);
    failed |= ~(blank | fine) & 1;
    results[k] = blank != 0 ? kBlankResult : result;
  }
  return failed == 0;
}

// Computes the results of the heights of a piece, in order; when a node cannot be
// computed, the rest of the grid is read before its error leaves.
void ComputePiece(PassContext& run, std::size_t nodes) {
  if (run.values) {
    for (std::size_t k = 0; k < nodes; ++k) {
      const float value = run.heights[k];
      run.results[k] = IsBlankValue(value) || !std::isfinite(value) ? kBlankResult : value;
    }
    return;
  }
  constexpr std::size_t kRun = 4096;
  const auto plain = run.metres ? &PlainResults<true> : &PlainResults<false>;
  for (std::size_t first = 0; first < nodes; first += kRun) {
    const std::size_t count = std::min(kRun, nodes - first);
    // A contrast of 0 fails every node that is computed, or gives infinities.
    if (run.airy.delrho != 0.0 &&
        plain(run.heights.data() + first, run.results.data() + first, count, run.airy)) {
      continue;
    }
    try {
      for (std::size_t k = first; k < first + count; ++k) {
        run.results[k] = ResultOf(run.heights[k], run.airy, run.metres);
      }
    } catch (...) {
      DrainSource(run.source, run.walk, run.heights, run.messages);
      throw;
    }
  }
}

// One pass over heights: each piece read and computed, its results handed to use. False
// when cancelled or when use returns false.
template <typename Use>
bool ComputePieces(PassContext& run, Use&& use) {
  GridPiece piece;
  while (run.walk.Next(piece)) {
    if (run.messages.CancelRequested()) {
      return false;
    }
    (void)ReadPiece(run.source, piece, run.heights);
    ComputePiece(run, piece.Nodes());
    if (!use(piece, std::span<const float>(run.results).first(piece.Nodes()))) {
      return false;
    }
    run.progress.Add(piece.Nodes());
  }
  return true;
}

// The first pass over heights: false when cancelled.
bool FindExtremes(PassContext& run, ResultExtremes& extremes) {
  ExtremesOfResults found;
  const bool done = ComputePieces(run, [&](const GridPiece&, std::span<const float> results) {
    found.AddAll(results);
    return true;
  });
  extremes = found.Get();
  return done;
}

// The pass that writes, from heights: false when cancelled or after the writer's message.
bool WriteResults(PassContext& run, IGridWriter& writer) {
  return ComputePieces(run, [&](const GridPiece& piece, std::span<const float> results) {
    return writer.WriteRows(piece.firstRow, piece.rows, results);
  });
}

// The result of every code of a coded source, and which codes cannot be read or computed.
class CodeResults {
 public:
  static constexpr std::size_t kCodes = 65536;

  CodeResults(IGridSource& source, const AirySettings& airy, bool metres)
      : source_(source), airy_(airy), metres_(metres), results_(kCodes), fails_(kCodes) {
    for (std::size_t code = 0; code < kCodes; ++code) {
      try {
        results_[code] = ResultOf(source.CodeHeight(static_cast<std::uint16_t>(code)), airy, metres);
      } catch (...) {
        // Most codes never occur in a grid: an error counts only at a node that holds one.
        fails_[code] = 1;
        anyFails_ = true;
        results_[code] = kBlankResult;
      }
    }
  }

  float Result(std::uint16_t code) const { return results_[code]; }
  std::span<const float, kCodes> Results() const {
    return std::span<const float, kCodes>(results_.data(), kCodes);
  }
  bool Fails(std::uint16_t code) const { return fails_[code] != 0; }
  bool AnyFails() const { return anyFails_; }

  // Raises the error of a node holding code: the reading's, or the model's.
  [[noreturn]] void Raise(std::uint16_t code) const {
    (void)ResultOf(source_.CodeHeight(code), airy_, metres_);
    // Neither threw this time: the codes' heights changed under us.
    throw EInvalidOp();
  }

  // Whether reading a node of code raises an error (rather than computing it).
  bool ReadFails(std::uint16_t code) const {
    try {
      (void)source_.CodeHeight(code);
      return false;
    } catch (...) {
      return true;
    }
  }

 private:
  IGridSource& source_;
  const AirySettings& airy_;
  bool metres_;
  std::vector<float> results_;
  std::vector<std::uint8_t> fails_;
  bool anyFails_ = false;
};

// The first pass over codes: counts them. An error of the reading is raised at the first
// node whose code cannot be read; one of the model is kept for the end, since an error of
// the reading further on would come first.
bool FindExtremesOfCodes(PassContext& run, const CodeResults& table,
                         std::vector<std::uint16_t>& codes, ResultExtremes& extremes) {
  // Which codes occur, and how many nodes have a result: a store and an addition a node,
  // neither waiting for the one before.
  std::vector<std::uint8_t> seen(CodeResults::kCodes);
  std::vector<std::uint8_t> counted(CodeResults::kCodes);
  for (std::size_t code = 0; code < CodeResults::kCodes; ++code) {
    counted[code] = std::isnan(table.Result(static_cast<std::uint16_t>(code))) ? 0 : 1;
  }
  std::uint64_t count = 0;
  std::exception_ptr modelError;
  std::vector<std::int8_t> readFails(CodeResults::kCodes, -1);  // -1 not yet asked
  GridPiece piece;
  while (run.walk.Next(piece)) {
    if (run.messages.CancelRequested()) {
      return false;
    }
    const std::size_t nodes = piece.Nodes();
    (void)run.source.ReadCodes(piece.firstRow, piece.rows, ColumnSpan{piece.firstCol, piece.cols},
                               std::span<std::uint16_t>(codes).first(nodes));
    for (std::size_t k = 0; k < nodes; ++k) {
      seen[codes[k]] = 1;
      count += counted[codes[k]];
    }
    if (table.AnyFails()) {
      for (std::size_t k = 0; k < nodes; ++k) {
        const std::uint16_t code = codes[k];
        if (!table.Fails(code)) {
          continue;
        }
        if (readFails[code] < 0) {
          readFails[code] = table.ReadFails(code) ? 1 : 0;
        }
        if (readFails[code] == 1) {
          table.Raise(code);
        }
        if (!modelError) {
          try {
            table.Raise(code);
          } catch (...) {
            modelError = std::current_exception();
          }
        }
      }
    }
    run.progress.Add(nodes);
  }
  if (modelError) {
    std::rethrow_exception(modelError);
  }
  ExtremesOfResults found;
  for (std::size_t code = 0; code < CodeResults::kCodes; ++code) {
    if (seen[code] != 0) {
      found.Add(table.Result(static_cast<std::uint16_t>(code)));
    }
  }
  extremes = found.Get();
  extremes.count = count;  // of nodes, not of codes
  return true;
}

// The pass that writes, from codes. After a first pass every code met is known to give
// a result; without one, the first node whose code fails raises its error.
bool WriteResultsOfCodes(PassContext& run, const CodeResults& table,
                         std::vector<std::uint16_t>& codes, IGridWriter& writer,
                         bool checked) {
  GridPiece piece;
  while (run.walk.Next(piece)) {
    if (run.messages.CancelRequested()) {
      return false;
    }
    const std::size_t nodes = piece.Nodes();
    const std::span<std::uint16_t> band = std::span<std::uint16_t>(codes).first(nodes);
    (void)run.source.ReadCodes(piece.firstRow, piece.rows, ColumnSpan{piece.firstCol, piece.cols},
                               band);
    if (!checked && table.AnyFails()) {
      for (const std::uint16_t code : band) {
        if (table.Fails(code)) {
          try {
            table.Raise(code);
          } catch (...) {
            DrainSource(run.source, run.walk, run.heights, run.messages);
            throw;
          }
        }
      }
    }
    if (!writer.WriteCodedRows(piece.firstRow, piece.rows, band, table.Results())) {
      return false;
    }
    run.progress.Add(nodes);
  }
  return true;
}

// Results that are all zeros, of either sign, give the scaled grid's base the sign of the
// first one column by column: the order in which the extremes have always been taken.
// Read a column at a time, which only this rare case asks for.
float FirstResultByColumns(PassContext& run) {
  const GridGeometry& geometry = run.source.Geometry();
  const std::uint32_t rows = static_cast<std::uint32_t>(
      std::min<std::size_t>(run.heights.size(), geometry.nrow));
  for (std::uint32_t i = 0; i < geometry.ncol; ++i) {
    for (std::uint32_t first = 0; first < geometry.nrow; first += rows) {
      const GridPiece column{first, std::min(rows, geometry.nrow - first), i, 1};
      (void)ReadPiece(run.source, column, run.heights);
      for (std::size_t k = 0; k < column.Nodes(); ++k) {
        const float h = run.heights[k];
        const float result = !run.values            ? ResultOf(h, run.airy, run.metres)
                             : IsBlankValue(h)      ? kBlankResult
                                                    : h;
        if (!std::isnan(result)) {
          return result;
        }
      }
    }
  }
  return 0.0f;
}

// The result grid of source: of its heights through the Airy model, or of its values
// themselves.
bool WriteResultGrid(IGridSource& source, const RunRequest& request,
                     const ResultDescription& description, bool values, IMessages& messages,
                     const TFormatSettings& settings, const GridRunTuning& tuning) {
  const GridGeometry& geometry = source.Geometry();
  std::unique_ptr<IGridWriter> writer =
      MakeGridWriter(request.gridFormat, description, messages);
  if (writer == nullptr) {
    messages.ShowMessage("Error by opening file " + request.outName);
    return false;
  }
  if (request.northUp && geometry.rotation != 0.0) {
    writer = MakeNorthUpWriter(std::move(writer), messages);
  }
  if (!CheckOutputRoom(request.outName, writer->OutputBytes(geometry), messages)) {
    return false;
  }
  const bool twoPasses = writer->NeedsExtremes();
  BandWalk walk(geometry, source.BlockRows(), tuning.bandBytes, true);
  std::vector<float> heights(walk.MaxNodes());
  std::vector<float> results(walk.MaxNodes());
  const AirySettings airy =
      ReadRunSettingsAfterReading(request, settings, source, walk, heights, messages);
  RunProgress progress(messages, geometry.Nodes() * (twoPasses ? 2 : 1));
  PassContext run{source, walk, messages, progress, airy, request.depthType == DepthType::kDepth,
                  values, heights, results};

  std::unique_ptr<CodeResults> table;
  std::vector<std::uint16_t> codes;
  if (source.HasCodes() && !values) {
    table = std::make_unique<CodeResults>(source, airy, run.metres);
    codes.resize(walk.MaxNodes());
  }
  ResultExtremes extremes;
  if (twoPasses) {
    messages.ReportPhase("Reading");
    const bool found = table ? FindExtremesOfCodes(run, *table, codes, extremes)
                             : FindExtremes(run, extremes);
    if (!found) {
      return false;
    }
    if (extremes.count > 0 && extremes.zmin == 0.0 && extremes.zmax == 0.0) {
      extremes.zmin = extremes.zmax = FirstResultByColumns(run);
    }
  }

  // After a first pass the grid has been read: there is nothing left to read first.
  OutputFile output;
  if (!OpenRunOutputAfterReading(output, request.outName, source, walk, heights, messages)) {
    return false;
  }
  if (!writer->Begin(geometry, extremes, output)) {
    return false;
  }
  walk.Rewind();
  messages.ReportPhase("Writing");
  const bool written = table ? WriteResultsOfCodes(run, *table, codes, *writer, twoPasses)
                             : WriteResults(run, *writer);
  if (!written || !writer->Finish()) {
    return false;
  }
  return CommitRunOutput(true, output, request.outName, messages);
}

}  // namespace

bool RunResultGrid(IGridSource& source, const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings, const GridRunTuning& tuning) {
  return WriteResultGrid(source, request, DescribeResult(request), false, messages, settings,
                         tuning);
}

bool RunResultGridOfValues(IGridSource& results, const RunRequest& request,
                           const ResultDescription& description, IMessages& messages,
                           const TFormatSettings& settings, const GridRunTuning& tuning) {
  return WriteResultGrid(results, request, description, true, messages, settings, tuning);
}

}  // namespace palvick
