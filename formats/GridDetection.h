// The grid formats, in the order they are tried, and the one way a grid file is opened.
//
// Detection goes by content, never by name: Surfer 6 binary, then Geosoft, then GDAL
// (whose netCDF, GeoTIFF, Surfer 7 and other drivers are asked last, since GDAL would take
// a Surfer 6 file too and read its blanks its own way). Each format answers
// Identify(head, size) from the first bytes read once; only a format that identifies the
// file opens a source. Every message of an attempt is told through the IMessages given:
//   - a file that cannot be opened (missing, a folder, a pipe): "Error by opening file
//     <name>", once, the system's reason as its cause (IMessages::ShowCause);
//   - a format that identifies the file but cannot use its header (cut short, counts or
//     geometry that make no sense, not even one whole row or vector of data): "Error by
//     reading header of grid <name>", and no other format is tried;
//   - no format identifies it: kUnknownGridFormat.
//
// A new input format is one source (Geometry and ReadRows, GridSource.h), one
// Identify/Open pair and one row of the table in GridDetection.cpp; TGridImport, regions
// (GridWindow.h) and the runs then read it without a change.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files/ByteSource.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// What the first bytes of a grid file are read into for detection.
inline constexpr std::size_t kDetectionHeadSize = 512;

// Told when no format takes a file.
inline constexpr const char* kUnknownGridFormat =
    "Unknown grid format - allowed formats are Surfer 6 and 7, Geosoft, netCDF, GeoTIFF "
    "and the other rasters GDAL reads";

struct GridOpenOptions {
  std::int32_t band = 1;  // the band of a multi-band raster (GDAL formats), from 1
  // The grid of a file that holds several (a netCDF variable's name); empty: the file's
  // only grid.
  std::string variable;
  // The values are heights or thicknesses in metres: a length unit the file names is
  // converted, another is told. False for other quantities (an anomaly in mGal, a mask),
  // read as they are stored.
  bool lengths = true;
  // The coordinate system the nodes are in (WKT), over what the file says; empty: the
  // file's. Taken by OpenGridRegion.
  std::string coordinateSystem = {};
};

// kTaken: the source is open. kHeaderUnusable: of the format, but its header is cut
// short or impossible ("Error by reading header of grid <name>" told); the file is then
// refused, no other format is tried.
enum class OpenOutcome { kTaken, kHeaderUnusable };

struct GridFileHead {
  const std::string& fileName;             // for messages, and for GDAL, which opens by name
  std::span<const std::uint8_t> head;      // the first bytes (fewer in a short file)
  std::uint64_t size = 0;                  // the file's size
};

// One input format. (Named apart from the output formats of a grid run, GridFormat.)
struct GridSourceFormat {
  const char* name;
  std::uint8_t code;  // TGridImport::format: 1 Surfer 6, 2 Geosoft, 4 GDAL
  bool (*Identify)(const GridFileHead& file);
  std::unique_ptr<IGridSource> (*Open)(const GridFileHead& file,
                                       std::unique_ptr<IByteSource> bytes,
                                       const GridOpenOptions& options, IMessages& messages,
                                       OpenOutcome& outcome);
};

// The formats in the order they are tried.
std::span<const GridSourceFormat> GridFormats();

// Opens the bytes of a file already open (or held in memory) as the first format that
// identifies them; fileName only names the file in messages. As OpenGridSource otherwise.
std::unique_ptr<IGridSource> OpenGridBytes(std::unique_ptr<IByteSource> bytes,
                                           const std::string& fileName, IMessages& messages,
                                           const GridOpenOptions& options = {},
                                           std::uint8_t* formatCode = nullptr);

// The names of the grids fileName holds when it holds several (the variables of a netCDF
// file), for a choice of one (GridOpenOptions::variable); empty for a file of one grid,
// of our own formats or one that cannot be read.
std::vector<std::string> GridNamesInFile(const std::string& fileName);

// A grid named as GMT names one grid of a file, FILE?NAME: the file and the grid's name.
// A name without '?', or one that is an existing file as it stands, is the file itself
// with no grid named.
struct NamedGrid {
  std::string file;
  std::string variable;
  // The values are heights or thicknesses in metres: a length unit the file names is
  // converted, another is told. False for other quantities (an anomaly in mGal, a mask),
  // read as they are stored.
  bool lengths = true;
};
NamedGrid SplitGridName(const std::string& name);

// Opens fileName as the first format that identifies it. Null when the file cannot be
// opened ("Error by opening file <name>"), no format takes it (kUnknownGridFormat) or its
// header is unusable; the messages have been told. formatCode, when given, receives the
// code of the format that took the file (3 when none did). Throws the platform's
// floating-point errors of a header's arithmetic; formatCode is then already set.
// opened, when given, receives what opening the file came to: a caller tells from it
// whether the file itself was refused (and that said) or its content.
std::unique_ptr<IGridSource> OpenGridSource(const std::string& fileName, IMessages& messages,
                                            const GridOpenOptions& options = {},
                                            std::uint8_t* formatCode = nullptr,
                                            FileOutcome* opened = nullptr);

}  // namespace palvick
