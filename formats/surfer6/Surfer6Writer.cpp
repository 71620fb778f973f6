#include "formats/surfer6/Surfer6Writer.h"

#include <array>

#include "formats/FloatBands.h"
#include "formats/GridValues.h"
#include "formats/WriterMessages.h"
#include "formats/surfer6/Surfer6Header.h"

namespace palvick {

namespace {

constexpr std::uint32_t kSurfer6MaxNodesASide = 32767;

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

}  // namespace palvick
