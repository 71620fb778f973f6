/*
 * Holds the process-wide limit for GDAL's block cache and passes coordinate system work to the
 * table of functions that the reader library exports, loading that library only when a call cannot
 * be answered without it.
 */
#include "formats/GdalModule.h"

#include <atomic>

#include "platform/files/ModuleLoader.h"

namespace palvick {

namespace {
// Atomic, so one thread may set the limit while others read it.
std::atomic<std::uint64_t> gdalCacheLimit{0};
}  // namespace

void LimitGdalCache(std::uint64_t bytes) { gdalCacheLimit.store(bytes); }

std::uint64_t GdalCacheLimit() { return gdalCacheLimit.load(); }

const GdalReaders* LoadGdalReaders() {
  return static_cast<const GdalReaders*>(ModuleTable(kGdalReaderLibrary, kGdalReadersEntry));
}

CoordinateSystemComparison CompareCoordinateSystems(const std::string& first,
                                                    const std::string& second) {
  // Settled before LoadGdalReaders, so grids with equal or absent systems do not load GDAL; the
  // default result is kSame.
  if (first.empty() || second.empty() || first == second) {
    return {};
  }
  const GdalReaders* gdal = LoadGdalReaders();
  if (gdal == nullptr) {
    // With nothing to parse the WKT, its raw text stands in for the names.
    return {CoordinateSystemComparison::Match::kUnknown, first, second};
  }
  return gdal->compareCoordinateSystems(first, second);
}

std::unique_ptr<ICoordinateTransform> MakeCoordinateTransform(const std::string& from,
                                                              const std::string& to) {
  const GdalReaders* gdal = LoadGdalReaders();
  return gdal != nullptr ? gdal->makeCoordinateTransform(from, to) : nullptr;
}

}  // namespace palvick
