// The grid run: the grid opened as a source (a window of it for a region), then streamed
// to a node table or a result grid.
#include "airyroot/GridRun.h"

#include <memory>
#include <new>

#include "airyroot/GridStreaming.h"
#include "gridimport/GridWindow.h"

namespace palvick {

namespace {

// Passes every message on and keeps the last one told.
class LastMessage final : public IMessages {
 public:
  explicit LastMessage(IMessages& messages) : messages_(messages) {}
  void ShowMessage(const std::string& text) override {
    last = text;
    messages_.ShowMessage(text);
  }
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    messages_.ReportProgress(done, total);
  }
  bool CancelRequested() override { return messages_.CancelRequested(); }

  std::string last;

 private:
  IMessages& messages_;
};

}  // namespace

bool RunGridSource(IGridSource& source, const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings, const GridRunTuning& tuning) {
  return request.outputType == 0 ? RunNodeTable(source, request, messages, settings, tuning)
                                 : RunResultGrid(source, request, messages, settings, tuning);
}

bool RunGrid(const RunRequest& request, CalcMembers& members, IMessages& messages,
             const TFormatSettings& settings) {
  (void)members;  // a streamed run holds nothing beyond itself
  // The source tells its later messages (a grid cut short) through this as well.
  LastMessage told(messages);
  const GridRegion region{request.wxmin, request.wxmax, request.wymin, request.wymax,
                          request.border};
  const std::unique_ptr<IGridSource> source =
      OpenGridRegion(request.gridName, region, told, GridOpenOptions{request.band, request.variable});
  if (source == nullptr) {
    // A refused grid ends with this message, once: a file that could not be opened has
    // just said so.
    const std::string refused = "Error by opening file " + request.gridName;
    if (told.last != refused) {
      messages.ShowMessage(refused);
    }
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
