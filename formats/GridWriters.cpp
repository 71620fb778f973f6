// The result grid formats: one writer each; and the extremes of results, which the run and
// the writers that record a range share.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "formats/geosoft/GeosoftFloatWriter.h"
#include "formats/surfer6/Surfer6Writer.h"
#include "formats/GridWriter.h"
#include "formats/geosoft/ScaledGridWriter.h"
#if PALVICK_GDAL_WRITERS
#include "formats/gdal/GdalWriter.h"
#include "platform/files/ModuleLoader.h"
#endif

namespace palvick {

void ExtremesOfResults::Add(float value) {
  if (std::isnan(value)) {
    return;
  }
  const double widened = value;
  if (widened < extremes_.zmin || extremes_.count == 0) {
    extremes_.zmin = widened;
  }
  if (widened > extremes_.zmax || extremes_.count == 0) {
    extremes_.zmax = widened;
  }
  ++extremes_.count;
}

// Four interleaved runs, so that no comparison waits for the one before. Which of two
// equal values (0 and -0) is kept then depends on where they lie; that shows only when
// every result is a zero, which the run settles on its own.
void ExtremesOfResults::AddAll(std::span<const float> values) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  constexpr std::size_t kRuns = 4;
  float lo[kRuns];
  float hi[kRuns];
  std::uint64_t count[kRuns] = {};
  for (std::size_t r = 0; r < kRuns; ++r) {
    // Results are finite: the first one replaces these.
    lo[r] = extremes_.count > 0 ? static_cast<float>(extremes_.zmin) : kInfinity;
    hi[r] = extremes_.count > 0 ? static_cast<float>(extremes_.zmax) : -kInfinity;
  }
  const std::size_t whole = values.size() - values.size() % kRuns;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::size_t r = k < whole ? k % kRuns : 0;
    const float value = values[k];
    // A NaN compares false.
    lo[r] = value < lo[r] ? value : lo[r];
    hi[r] = value > hi[r] ? value : hi[r];
    count[r] += value == value;
  }
  for (std::size_t r = 0; r < kRuns; ++r) {
    if (count[r] > 0) {
      extremes_.zmin = extremes_.count > 0 ? std::min<double>(extremes_.zmin, lo[r]) : lo[r];
      extremes_.zmax = extremes_.count > 0 ? std::max<double>(extremes_.zmax, hi[r]) : hi[r];
      extremes_.count += count[r];
    }
  }
}

std::string CoordinateSystemWkt(const std::string& text, std::string& error) {
#if PALVICK_GDAL_WRITERS
  if (const auto* gdal = static_cast<const GdalWriters*>(
          ModuleTable(kGdalWriterLibrary, kGdalWritersEntry))) {
    return gdal->coordinateSystemWkt(text, error);
  }
  error = "GDAL cannot be loaded: " + ModuleLoadError();
#else
  (void)text;
  error = "this build has no GDAL to read it";
#endif
  return std::string();
}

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
      // GDAL is loaded only for the formats that need it.
      if (const auto* gdal = static_cast<const GdalWriters*>(
              ModuleTable(kGdalWriterLibrary, kGdalWritersEntry))) {
        return gdal->make(format, description, messages);
      }
      messages.ShowMessage("GDAL cannot be loaded: " + ModuleLoadError());
      return nullptr;
#else
      return nullptr;  // a build without GDAL
#endif
  }
  return nullptr;
}

}  // namespace palvick
