// A grid to a result grid with every node computed from its height, as for a source
// without codes: the bench compares its file with the command line's, which computes a
// grid of 2-byte codes once per code, on a grid too large for the whole-grid holder.
//
//   grid_heights_run GRID OUT
#include <cstdio>
#include <memory>

#include "runs/GridRun.h"
#include "formats/GridDetection.h"
#include "platform/Exceptions.h"
#include "tests/support/HeightsOnlySource.h"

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
  palvick::testing::HeightsOnlySource heights(std::move(source));
  palvick::RunRequest request;
  request.outputType = palvick::OutputType::kGrid;
  request.outName = argv[2];
  try {
    return palvick::RunGridSource(heights, request, messages, palvick::TFormatSettings{'.'}) ? 0
                                                                                           : 1;
  } catch (const palvick::Exception& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return 1;
  }
}
