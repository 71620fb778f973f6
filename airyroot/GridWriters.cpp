// The result grid formats: one writer each.
#include <memory>

#include "airyroot/GridWriter.h"
#include "airyroot/ScaledGridWriter.h"

namespace palvick {

std::unique_ptr<IGridWriter> MakeGridWriter(GridFormat format,
                                            const ResultDescription& description,
                                            IMessages& messages) {
  (void)description;  // the 16-bit grid has no field for it
  switch (format) {
    case GridFormat::kGeosoft16:
      return std::make_unique<ScaledGridWriter>(messages);
    default:
      return nullptr;
  }
}

}  // namespace palvick
