// The grid run: every node of a loaded grid computed and written as a node table, row by
// row from the smallest y, each row from the smallest x; or stored for a result grid,
// which is written after the last node.
#include <cstdint>
#include <memory>

#include "airyroot/AiryModel.h"
#include "airyroot/Calc.h"
#include "airyroot/OutputFile.h"
#include "airyroot/ResultGrid.h"
#include "airyroot/ResultTables.h"
#include "platform/Exceptions.h"

namespace palvick {

namespace {

// The node's coordinate along one axis, computed afresh from its index rather than summed
// step by step, so that no rounding accumulates along a row.
inline double NodeCoordinate(std::uint32_t index, double spacing, double origin) {
  return static_cast<double>(index) * spacing + origin;
}

bool RunToNodeTable(const RunRequest& request, const TGridImport& grid, IMessages& messages,
                    const TFormatSettings& settings) {
  OutputFile output;
  if (!OpenRunOutput(output, request.outName, messages)) {
    return false;
  }
  const AirySettings airy = ReadRunSettings(request, settings);

  TableOutput table(output);
  WriteNodeHeader(table);
  const std::uint64_t total = std::uint64_t{grid.ncol} * grid.nrow;
  for (std::uint32_t j = 0; j < grid.nrow && !table.Failed(); ++j) {
    const double y = NodeCoordinate(j, grid.dy, grid.ymin);
    for (std::uint32_t i = 0; i < grid.ncol; ++i) {
      const double x = NodeCoordinate(i, grid.dx, grid.xmin);
      const float h = grid.z[i][j];
      if (IsBlankValue(h)) [[unlikely]] {
        // A blank node is not computed: its results are blank as well.
        WriteNodeLine(table, x, y, h, kBlankThreshold, kBlankThreshold);
        continue;
      }
      const AiryResult result = ComputeAiry(h, airy);
      WriteNodeLine(table, x, y, h, result.airyDepth, result.airyRoot);
    }
    messages.ReportProgress(std::uint64_t{j + 1} * grid.ncol, total);
  }
  return CommitRunOutput(table.Flush(), output, request.outName, messages);
}

bool RunToResultGrid(const RunRequest& request, CalcMembers& members, IMessages& messages,
                     const TFormatSettings& settings) {
  const TGridImport& grid = *members.grid;
  ResultGrid result(members.outGrid);
  if (!result.Prepare(grid.ncol, grid.nrow)) {
    messages.ShowMessage(kGridTooBig);
    return false;
  }
  const AirySettings airy = ReadRunSettings(request, settings);

  const bool metres = request.depthType == 0;
  const auto computeNode = [&](std::uint32_t i, std::uint32_t j) {
    const float h = grid.z[i][j];
    if (IsBlankValue(h)) [[unlikely]] {
      result.StoreBlank(i, j);
      return;
    }
    const AiryResult node = ComputeAiry(h, airy);
    result.Store(i, j, metres ? node.airyDepth : node.airyRoot);
  };
  // Nothing is written before the last node, so the nodes are computed column by column,
  // the order in which both matrices lie in memory: row by row, each node lies in another
  // column array of each, and the pass waits on memory rather than computes. The order
  // shows only in the error that ends a run, which must be that of the first failing node
  // row by row: when an error arises, the nodes are gone through again in that order,
  // which raises it.
  const std::uint64_t total = std::uint64_t{grid.ncol} * grid.nrow;
  try {
    for (std::uint32_t i = 0; i < grid.ncol; ++i) {
      for (std::uint32_t j = 0; j < grid.nrow; ++j) {
        computeNode(i, j);
      }
      messages.ReportProgress(std::uint64_t{i + 1} * grid.nrow, total);
    }
  } catch (const EMathError&) {
    for (std::uint32_t j = 0; j < grid.nrow; ++j) {
      for (std::uint32_t i = 0; i < grid.ncol; ++i) {
        computeNode(i, j);
      }
    }
    throw;
  }
  return result.Write(request.outName, grid, members.outHeader, messages);
}

}  // namespace

bool RunGrid(const RunRequest& request, CalcMembers& members, IMessages& messages,
             const TFormatSettings& settings) {
  members.grid = std::make_unique<TGridImport>(messages);
  TGridImport& grid = *members.grid;
  if (!grid.ReadGrid(request.gridName, request.wxmin, request.wxmax, request.wymin,
                     request.wymax, request.border)) {
    messages.ShowMessage("Error by opening file " + request.gridName);
    return false;
  }
  // A header-only load leaves the values on disk: there is nothing to compute, and the
  // grid did not fit for the same reason a result matrix would not.
  if (grid.loaded == 0) {
    messages.ShowMessage(kGridTooBig);
    return false;
  }
  return request.outputType == 0 ? RunToNodeTable(request, grid, messages, settings)
                                 : RunToResultGrid(request, members, messages, settings);
}

}  // namespace palvick
