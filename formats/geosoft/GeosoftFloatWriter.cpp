#include "formats/geosoft/GeosoftFloatWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>

#include "formats/WriterMessages.h"
#include "formats/geosoft/ScaledGridWriter.h"

namespace palvick {

namespace {

constexpr std::int32_t kFloatElementSize = 4;
constexpr std::int32_t kFloatStorageForm = 2;
constexpr float kGeosoftFloatDummy = -1.0e32f;

}  // namespace

std::uint64_t GeosoftFloatWriter::OutputBytes(const GridGeometry& geometry) const {
  return kGeosoftDosHeaderSize + geometry.Nodes() * kFloatElementSize;
}

bool GeosoftFloatWriter::Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                               OutputFile& file) {
  (void)extremes;
  constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  if (geometry.ncol > kMaxCount || geometry.nrow > kMaxCount) {
    messages_.ShowMessage(
        SizeRefused("A Geosoft grid", "at most 2147483647 nodes a side", geometry));
    return false;
  }
  file_ = &file;
  ncol_ = geometry.ncol;
  header_ = GeosoftRowsHeader(geometry, kFloatElementSize, kFloatStorageForm);
  header_.ZBASE = 0.0;
  header_.ZMULT = 1.0;
  // The quantity and its unit, cut to the field (the text is ASCII); the rest stays 0.
  const std::string label = description_.quantity + " [" + description_.units + "]";
  std::copy_n(label.begin(), std::min(label.size(), header_.LABEL.size() - 1),
              header_.LABEL.begin());
  std::array<std::uint8_t, kGeosoftDosHeaderSize> bytes{};
  EncodeGeosoftDosHeader(header_, bytes);
  // Not checked on its own: a failed header write fails the first band as well.
  (void)file.Write(bytes.data(), bytes.size());
  return true;
}

bool GeosoftFloatWriter::WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                                   std::span<const float> band) {
  (void)rows;
  StoreBand<true>(band, kGeosoftFloatDummy, stored_, summary_);
  return WriteRowsOrTell(*file_, stored_.data(), stored_.size() * sizeof(std::uint32_t),
                         kGeosoftDosHeaderSize, std::uint64_t{ncol_} * kFloatElementSize,
                         firstRow, messages_);
}

bool GeosoftFloatWriter::Finish() {
  if (file_->IsStream() || summary_.count == 0) {
    return true;
  }
  // A count beyond the field's range is written as the largest it holds.
  header_.NVPTS = static_cast<std::int32_t>(
      std::min<std::uint64_t>(summary_.count, std::numeric_limits<std::int32_t>::max()));
  header_.IZMIN = std::bit_cast<std::int32_t>(FromOrderedKey(summary_.lowest));
  header_.IZMAX = std::bit_cast<std::int32_t>(FromOrderedKey(summary_.highest));
  std::array<std::uint8_t, kGeosoftDosHeaderSize> bytes{};
  EncodeGeosoftDosHeader(header_, bytes);
  // A failed rewrite fails the file, and the run's commit then tells it.
  (void)file_->RewriteAt(0, bytes.data(), bytes.size());
  return true;
}

}  // namespace palvick
