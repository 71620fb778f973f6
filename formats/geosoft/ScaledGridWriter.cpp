#include "formats/geosoft/ScaledGridWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "formats/WriterMessages.h"
#include "platform/FloatChecks.h"

namespace palvick {

namespace {

constexpr std::int32_t kStorageFormCode = 1;

}  // namespace

ResultScaling ScaleResults(double outZmin, double outZmax, bool any) {
  ResultScaling scaling;
  if (!any) {
    return scaling;
  }
  if (outZmax == outZmin) {
    // One value only: a range of 0 has no multiplier, and every element 0 reads back as
    // ZBASE exactly.
    scaling.ZBASE = outZmin;
    return scaling;
  }
  scaling.ZBASE = CheckedMultiply(CheckedAdd(outZmax, outZmin), 0.5);
  scaling.ZMULT = CheckedDivide(2.0 * kResultElementRange, CheckedSubtract(outZmax, outZmin));
  return scaling;
}

GeosoftDosHeader GeosoftRowsHeader(const GridGeometry& geometry, std::int32_t elementSize,
                                   std::int32_t storageForm) {
  constexpr std::int32_t kVectorsAreRows = 1;
  GeosoftDosHeader header;
  header.ES = elementSize;
  header.SF = storageForm;
  // Every source's counts come from 32-bit signed fields, which NE and NV are too; the
  // float writer checks its wider sources before.
  header.NE = static_cast<std::int32_t>(geometry.ncol);
  header.NV = static_cast<std::int32_t>(geometry.nrow);
  header.KX = kVectorsAreRows;
  header.DE = geometry.dx;
  header.DV = geometry.dy;
  header.X0 = geometry.xmin;
  header.Y0 = geometry.ymin;
  header.ROT = geometry.rotation;
  return header;
}

std::uint64_t ScaledGridWriter::OutputBytes(const GridGeometry& geometry) const {
  return kGeosoftDosHeaderSize + geometry.Nodes() * kGeosoftDosElementSize;
}

bool ScaledGridWriter::Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                             OutputFile& file) {
  file_ = &file;
  ncol_ = geometry.ncol;
  const bool any = extremes.count > 0;
  scaling_ = ScaleResults(extremes.zmin, extremes.zmax, any);
  header_ = GeosoftRowsHeader(geometry, kGeosoftDosElementSize, kStorageFormCode);
  header_.ZBASE = scaling_.ZBASE;
  header_.ZMULT = scaling_.ZMULT;
  // A count beyond the field's range (over two thousand million nodes) is written as the
  // largest it holds.
  header_.NVPTS = static_cast<std::int32_t>(
      std::min<std::uint64_t>(extremes.count, std::numeric_limits<std::int32_t>::max()));
  if (any) {
    // The extremes are results in single precision themselves.
    header_.IZMIN = ScaledElement(static_cast<float>(extremes.zmin), scaling_);
    header_.IZMAX = ScaledElement(static_cast<float>(extremes.zmax), scaling_);
  }
  std::array<std::uint8_t, kGeosoftDosHeaderSize> bytes{};
  EncodeGeosoftDosHeader(header_, bytes);
  // Not checked on its own: a failed header write fails the first row as well.
  (void)file.Write(bytes.data(), bytes.size());
  return true;
}

bool ScaledGridWriter::WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                                 std::span<const float> band) {
  const std::size_t elements = std::size_t{rows} * ncol_;
  rows_.resize(elements);
  // One loop the compiler can vectorise.
  for (std::size_t k = 0; k < elements; ++k) {
    rows_[k] = ScaledElement(band[k], scaling_);
  }
  return WriteElements(firstRow);
}

bool ScaledGridWriter::WriteCodedRows(std::uint32_t firstRow, std::uint32_t rows,
                                      std::span<const std::uint16_t> codes,
                                      std::span<const float, 65536> results) {
  if (codeElements_.empty()) {
    codeElements_.resize(results.size());
    for (std::size_t code = 0; code < results.size(); ++code) {
      codeElements_[code] = ScaledElement(results[code], scaling_);
    }
  }
  const std::size_t elements = std::size_t{rows} * ncol_;
  rows_.resize(elements);
  for (std::size_t k = 0; k < elements; ++k) {
    rows_[k] = codeElements_[codes[k]];
  }
  return WriteElements(firstRow);
}

bool ScaledGridWriter::WriteElements(std::uint32_t firstRow) {
  // The elements are written as they lie in memory, which is their order in the file on
  // a little-endian host.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::int16_t& element : rows_) {
      const auto bits = static_cast<std::uint16_t>(element);
      element = static_cast<std::int16_t>(static_cast<std::uint16_t>((bits >> 8) | (bits << 8)));
    }
  }
  return WriteRowsOrTell(*file_, rows_.data(), rows_.size() * sizeof(std::int16_t),
                         kGeosoftDosHeaderSize, std::uint64_t{ncol_} * kGeosoftDosElementSize,
                         firstRow, messages_);
}

}  // namespace palvick
