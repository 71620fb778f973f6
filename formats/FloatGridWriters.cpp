#include "formats/FloatGridWriters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "formats/geosoft/ScaledGridWriter.h"
#include "formats/WriterMessages.h"
#include "formats/GridValues.h"
#include "formats/surfer6/Surfer6Header.h"

namespace palvick {

namespace {

constexpr std::int32_t kFloatElementSize = 4;
constexpr std::int32_t kFloatStorageForm = 2;
constexpr float kGeosoftFloatDummy = -1.0e32f;
constexpr std::uint32_t kSurfer6MaxNodesASide = 32767;

// A float's bits made into an unsigned integer that orders as the float does: the sign
// bit set for a positive value, every bit inverted for a negative one.
inline std::uint32_t OrderedKey(std::uint32_t bits) {
  return bits ^ ((0u - (bits >> 31)) | 0x80000000u);
}
inline float FromOrderedKey(std::uint32_t key) {
  return std::bit_cast<float>((key & 0x80000000u) != 0 ? key ^ 0x80000000u : ~key);
}

// The values of a band as stored (little-endian), every value that is not finite as
// blank; with Summarise, their summary too. Written with masks on the bits rather than
// branches, so that the compiler vectorises the loop: it runs over every node written.
template <bool Summarise>
void StoreBand(std::span<const float> band, float blank, std::vector<std::uint32_t>& stored,
               BandSummary& summary) {
  stored.resize(band.size());
  const std::uint32_t blankBits = std::bit_cast<std::uint32_t>(blank);
  // Counted in 32 bits a piece, which the vector lanes hold.
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  for (std::size_t first = 0; first < band.size(); first += kPiece) {
    const std::size_t last = std::min(band.size(), first + kPiece);
    std::uint32_t count = 0;
    std::uint32_t lowest = summary.lowest;
    std::uint32_t highest = summary.highest;
    for (std::size_t k = first; k < last; ++k) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(band[k]);
      const std::uint32_t finite = (bits & 0x7f800000u) != 0x7f800000u ? 1u : 0u;
      const std::uint32_t keep = 0u - finite;  // every bit set for a finite value
      stored[k] = (bits & keep) | (blankBits & ~keep);
      if constexpr (Summarise) {
        const std::uint32_t key = OrderedKey(bits);
        const std::uint32_t forLowest = key | ~keep;
        const std::uint32_t forHighest = key & keep;
        count += finite;
        lowest = forLowest < lowest ? forLowest : lowest;
        highest = forHighest > highest ? forHighest : highest;
      }
    }
    summary.count += count;
    summary.lowest = lowest;
    summary.highest = highest;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint32_t& value : stored) {
      value = (value >> 24) | ((value >> 8) & 0xff00u) | ((value << 8) & 0xff0000u) | (value << 24);
    }
  }
}

}  // namespace

std::uint64_t Surfer6Writer::OutputBytes(const GridGeometry& geometry) const {
  return kSurfer6HeaderSize + geometry.Nodes() * kSurfer6ValueSize;
}

bool Surfer6Writer::Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                          OutputFile& file) {
  constexpr std::string_view kFormat = "A Surfer 6 grid";
  if (geometry.rotation != 0.0) {
    messages_.ShowMessage(RotationRefused(kFormat, geometry.rotation));
    return false;
  }
  // Two nodes a side at least: the header gives the spacing only as the span of the
  // first and last node.
  if (geometry.ncol < 2 || geometry.nrow < 2 || geometry.ncol > kSurfer6MaxNodesASide ||
      geometry.nrow > kSurfer6MaxNodesASide) {
    messages_.ShowMessage(SizeRefused(kFormat, "2 to 32767 nodes a side", geometry));
    return false;
  }
  file_ = &file;
  ncol_ = geometry.ncol;
  Surfer6Header header;
  header.tag = kSurfer6Tag;
  header.nx = static_cast<std::int16_t>(geometry.ncol);
  header.ny = static_cast<std::int16_t>(geometry.nrow);
  header.xlo = geometry.xmin;
  header.xhi = geometry.xmin + static_cast<double>(geometry.ncol - 1) * geometry.dx;
  header.ylo = geometry.ymin;
  header.yhi = geometry.ymin + static_cast<double>(geometry.nrow - 1) * geometry.dy;
  // A grid of blanks only has no extremes; 0 and 0 then, as the format has no blank for
  // them.
  if (extremes.count > 0) {
    header.zlo = extremes.zmin;
    header.zhi = extremes.zmax;
  }
  std::array<std::uint8_t, kSurfer6HeaderSize> bytes{};
  EncodeSurfer6Header(header, bytes);
  // Not checked on its own: a failed header write fails the first band as well.
  (void)file.Write(bytes.data(), bytes.size());
  return true;
}

bool Surfer6Writer::WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                              std::span<const float> band) {
  (void)rows;
  BandSummary unused;
  StoreBand<false>(band, kBlankValue, stored_, unused);
  return WriteRowsOrTell(*file_, stored_.data(), stored_.size() * sizeof(std::uint32_t),
                         kSurfer6HeaderSize, std::uint64_t{ncol_} * kSurfer6ValueSize, firstRow,
                         messages_);
}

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
