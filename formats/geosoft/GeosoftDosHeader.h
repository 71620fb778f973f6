// The 512-byte header of a Geosoft DOS grid, described once for its reader and writer.
//
// Fields carry the names of the format's published description; offsets and types are
// in the table of GeosoftDosHeader.cpp. All fields are little-endian in the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace palvick {

inline constexpr std::size_t kGeosoftDosHeaderSize = 512;
// The part of the header that the reader uses: ES to ZMULT.
inline constexpr std::size_t kGeosoftDosHeaderReadSize = 76;
// Elements of the 2-byte variant; r <= kGeosoftDosBlankElement is blank.
inline constexpr std::int32_t kGeosoftDosElementSize = 2;
inline constexpr std::int16_t kGeosoftDosBlankElement = -32767;

inline bool IsGeosoftDosBlank(std::int16_t element) { return element <= kGeosoftDosBlankElement; }

struct GeosoftDosHeader {
  std::int32_t ES = 0;    // element size in bytes
  std::int32_t SF = 0;    // storage form code
  std::int32_t NE = 0;    // elements in each vector
  std::int32_t NV = 0;    // number of vectors
  std::int32_t KX = 0;    // 1: vectors are rows; -1: vectors are columns
  double DE = 0.0;        // spacing of the elements along a vector
  double DV = 0.0;        // spacing of the vectors
  double X0 = 0.0;        // x of the first element of the first vector
  double Y0 = 0.0;        // y of the first element of the first vector
  double ROT = 0.0;       // degrees counter-clockwise about the first element
  double ZBASE = 0.0;     // value = ZBASE + element / ZMULT
  double ZMULT = 0.0;
  std::array<std::uint8_t, 48> LABEL{};
  std::array<std::uint8_t, 16> MAPNO{};
  std::int32_t PROJ = 0;
  std::int32_t UNITX = 0;
  std::int32_t UNITY = 0;
  std::int32_t UNITZ = 0;
  std::int32_t NVPTS = 0;  // number of non-blank elements
  std::int32_t IZMIN = 0;
  std::int32_t IZMAX = 0;
  std::int32_t IZMED = 0;
  std::int32_t IZMEA = 0;
  double ZVAR = 0.0;
  std::int32_t PRCS = 0;
  std::array<std::uint8_t, 324> USER{};

  bool operator==(const GeosoftDosHeader&) const = default;
};

// Decodes the fields that lie wholly within bytes (bytes may be shorter than the header,
// e.g. the first kGeosoftDosHeaderReadSize bytes); fields beyond keep their values.
void DecodeGeosoftDosHeader(std::span<const std::uint8_t> bytes, GeosoftDosHeader& header);

// Encodes every field of the header into its 512 bytes.
void EncodeGeosoftDosHeader(const GeosoftDosHeader& header,
                            std::span<std::uint8_t, kGeosoftDosHeaderSize> bytes);

}  // namespace palvick
