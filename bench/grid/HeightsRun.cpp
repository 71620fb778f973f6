// A grid to a result grid with every node computed from its height, as for a source
// without codes: the bench compares its file with the command line's, which computes a
// grid of 2-byte codes once per code, on a grid too large for the whole-grid holder.
//
//   grid_heights_run GRID OUT
#include <cstdio>
#include <memory>

#include "airyroot/GridRun.h"
#include "gridimport/GridDetection.h"
#include "platform/Exceptions.h"

namespace palvick {
namespace {

class HeightsOnly final : public IGridSource {
 public:
  explicit HeightsOnly(std::unique_ptr<IGridSource> source) : source_(std::move(source)) {}
  const GridGeometry& Geometry() const override { return source_->Geometry(); }
  std::uint32_t BlockRows() const override { return source_->BlockRows(); }
  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    return source_->ReadRows(firstRow, rows, columns, band, statistics);
  }

 private:
  std::unique_ptr<IGridSource> source_;
};

}  // namespace
}  // namespace palvick

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s GRID OUT\n", argv[0]);
    return 2;
  }
  palvick::RecordedMessages messages;
  std::unique_ptr<palvick::IGridSource> source = palvick::OpenGridSource(argv[1], messages);
  if (source == nullptr) {
    return 1;
  }
  palvick::HeightsOnly heights(std::move(source));
  palvick::RunRequest request;
  request.outputType = 1;
  request.outName = argv[2];
  try {
    return palvick::RunGridSource(heights, request, messages, palvick::TFormatSettings{'.'}) ? 0
                                                                                           : 1;
  } catch (const palvick::Exception& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return 1;
  }
}
