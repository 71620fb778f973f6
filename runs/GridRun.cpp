// The grid run: the grid opened as a source (a window of it for a region), then streamed
// to a node table or a result grid.
#include "runs/GridRun.h"

#include <memory>
#include <new>

#include "runs/GridStreaming.h"
#include "runs/ModelRun.h"
#include "formats/GridWindow.h"

namespace palvick {

bool RunGridSource(IGridSource& source, const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings, const GridRunTuning& tuning) {
  return request.outputType == OutputType::kTable
             ? RunNodeTable(source, request, messages, settings, tuning)
             : RunResultGrid(source, request, messages, settings, tuning);
}

GridRegion RequestRegion(const RunRequest& request) {
  return GridRegion{request.wxmin, request.wxmax, request.wymin, request.wymax, request.border};
}

std::unique_ptr<IGridSource> OpenRunGrid(const std::string& name, const GridRegion& region,
                                         IMessages& told, const GridOpenOptions& options) {
  FileOutcome opened;
  std::unique_ptr<IGridSource> source =
      OpenGridRegion(name, region, told, options, nullptr, &opened);
  if (source == nullptr && opened.Done()) {
    // A grid refused for its content ends with this message too; a file that could not
    // be opened has said so with its reason.
    told.ShowMessage("Error by opening file " + name);
  }
  return source;
}

bool RunGrid(const RunRequest& request, IMessages& messages,
             const TFormatSettings& settings) {
  // The spherical balance needs the grid's geometry, which the model run resolves.
  if (!request.model.IsPlainAiry() || request.balance == BalanceChoice::kSphere) {
    return RunModelGrid(request, messages, settings);
  }
  ForwardedMessages told(messages);
  const std::unique_ptr<IGridSource> source =
      OpenRunGrid(request.gridName, RequestRegion(request), told,
                  GridOpenOptions{.band = request.band,
                                  .variable = request.variable,
                                  .coordinateSystem = request.coordinateSystem});
  if (source == nullptr) {
    return false;
  }
  try {
    return RunGridSource(*source, request, told, settings);
  } catch (const std::bad_alloc&) {
    messages.ShowMessage(kGridTooBig);
    return false;
  }
}

}  // namespace palvick
