// GDAL is loaded when a run first needs it, not at every start: linked into the programs,
// its hundred-odd libraries cost each process about 0.1 s and 30 MiB before main runs,
// for every grid of our own formats too. The sources and writers that go through GDAL
// live in their own shared libraries beside this one (libpalvick_gdal.so,
// libpalvick_gdal_writer.so), loaded through platform/files/ModuleLoader.h when first asked
// for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/ByteSource.h"
#include "formats/CoordinateSystems.h"
#include "formats/GridDetection.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// What the readers through GDAL offer the detection (libpalvick_gdal.so).
struct GdalReaders {
  bool (*identify)(const GridFileHead& file);
  std::unique_ptr<IGridSource> (*open)(const GridFileHead& file,
                                       std::unique_ptr<IByteSource> bytes,
                                       const GridOpenOptions& options, IMessages& messages,
                                       OpenOutcome& outcome);
  std::vector<std::string> (*gridNames)(const GridFileHead& file);
  // formats/CoordinateSystems.h, for two systems that are not empty.
  CoordinateSystemComparison (*compareCoordinateSystems)(const std::string& first,
                                                         const std::string& second);
  std::unique_ptr<ICoordinateTransform> (*makeCoordinateTransform)(const std::string& from,
                                                                   const std::string& to);
};
inline constexpr const char* kGdalReaderLibrary = "libpalvick_gdal.so";
inline constexpr const char* kGdalReadersEntry = "palvick_gdal_readers";

// The readers, loading GDAL at the first call; null when it cannot be loaded.
const GdalReaders* LoadGdalReaders();

// The most bytes GDAL's block cache may hold for the process, its readers and writers
// together: a run's share of its memory budget, 0 for our default (kGdalCacheBytes). Each
// GDAL dataset opened or created after the call takes it.
void LimitGdalCache(std::uint64_t bytes);
std::uint64_t GdalCacheLimit();

}  // namespace palvick
