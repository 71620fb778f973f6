#include "formats/WriterMessages.h"

#include <algorithm>
#include <charconv>

namespace palvick {

namespace {

// Degrees to 12 significant digits: a rotation read from a geotransform (through a sine
// and a cosine) shows as the angle it was written as.
std::string Degrees(double value) {
  char text[32];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  return std::string(text, result.ptr);
}

// The row in which a file stopped taking bytes: counted from the header's end with
// rowBytes a row, and at least firstRow, the first row of the band whose write failed.
std::uint64_t RowReached(std::uint64_t bytesWritten, std::uint64_t headerBytes,
                         std::uint64_t rowBytes, std::uint32_t firstRow) {
  const std::uint64_t row =
      bytesWritten > headerBytes && rowBytes > 0 ? (bytesWritten - headerBytes) / rowBytes : 0;
  return std::max<std::uint64_t>(row, firstRow);
}

}  // namespace

std::string RotationRefused(std::string_view format, double rotation) {
  return std::string(format) + " cannot carry the grid's rotation of " + Degrees(rotation) +
         " degrees: write it as geosoft or geotiff";
}

std::string RotatedGeoTiffWarning(double rotation) {
  return "The GeoTIFF keeps the grid's rotation of " + Degrees(rotation) +
         " degrees: GDAL and rasterio read it, GMT and rioxarray do not; for them write "
         "it north-up (palvick-cli --north-up) or as geosoft";
}

std::string StreamRefused(std::string_view format) {
  return std::string(format) + " cannot be written to a stream: give the output a file name";
}

std::string SizeRefused(std::string_view format, std::string_view limit,
                        const GridGeometry& geometry) {
  return std::string(format) + " holds " + std::string(limit) + ": the grid has " +
         std::to_string(geometry.ncol) + " x " + std::to_string(geometry.nrow) + " nodes";
}

std::string RowNotWritten(std::uint64_t row) {
  return "\nError by writing airy grid. Row " + std::to_string(row);
}

bool WriteRowsOrTell(OutputFile& file, const void* data, std::size_t size,
                     std::uint64_t headerBytes, std::uint64_t rowBytes, std::uint32_t firstRow,
                     IMessages& messages) {
  if (file.Write(data, size)) {
    return true;
  }
  messages.ShowMessage(
      RowNotWritten(RowReached(file.BytesWritten(), headerBytes, rowBytes, firstRow)));
  return false;
}

}  // namespace palvick
