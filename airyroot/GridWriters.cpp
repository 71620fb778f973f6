// The result grid formats: one writer each.
#include <memory>

#include "airyroot/FloatGridWriters.h"
#include "airyroot/GridWriter.h"
#include "airyroot/ScaledGridWriter.h"
#if PALVICK_GDAL_WRITERS
#include "airyroot/gdal/GdalWriter.h"
#endif

namespace palvick {

std::unique_ptr<IGridWriter> MakeGridWriter(GridFormat format, const ResultDescription& description,
                                            IMessages& messages) {
  switch (format) {
    case GridFormat::kGeosoft16:
      return std::make_unique<ScaledGridWriter>(messages);  // no field for a description
    case GridFormat::kSurfer6:
      return std::make_unique<Surfer6Writer>(messages);  // no room for one
    case GridFormat::kGeosoftFloat:
      return std::make_unique<GeosoftFloatWriter>(description, messages);
    case GridFormat::kGeoTiff:
    case GridFormat::kNetCdf:
    case GridFormat::kSurfer7:
#if PALVICK_GDAL_WRITERS
      return MakeGdalGridWriter(format, description, messages);
#else
      return nullptr;  // a build without GDAL
#endif
  }
  return nullptr;
}

}  // namespace palvick
