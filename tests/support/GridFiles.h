// Test fixtures: grid files written by the tests themselves, and temporary folders.
//
// The writers lay out the bytes field by field on their own (not through the code under
// test), so a test that reads a file back checks the reader against an independent
// description of each format. Header values are written exactly as given, so a test can
// also write headers that contradict their data (cut-short files, odd counts).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/GridValues.h"
#include "formats/LittleEndian.h"
#include "tests/support/GeosoftFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {

inline void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write test file " + path);
  }
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// Surfer 6 binary grid: "DSBB", nx, ny (int16), xlo, xhi, ylo, yhi, zlo, zhi (double),
// then the float values row by row, row 0 at ylo, each row from xlo.
struct Surfer6Grid {
  std::int16_t nx = 0;
  std::int16_t ny = 0;
  double xlo = 0.0;
  double xhi = 0.0;
  double ylo = 0.0;
  double yhi = 0.0;
  double zlo = 0.0;
  double zhi = 0.0;
  std::vector<float> values;  // row-major, as stored; any length (short files are allowed)
};

inline constexpr std::size_t kSurfer6HeaderSize = 56;

// 3 columns over x 10 to 12, 2 rows over y 20 to 21 from the smallest y: land, sea, a zero
// and one blank node (the middle of the north row).
inline Surfer6Grid SmallAreaGrid() {
  Surfer6Grid grid;
  grid.nx = 3;
  grid.ny = 2;
  grid.xlo = 10.0;
  grid.xhi = 12.0;
  grid.ylo = 20.0;
  grid.yhi = 21.0;
  grid.zlo = -4000.0;
  grid.zhi = 1000.0;
  grid.values = {1000.0f, 0.0f, -4000.0f, 500.0f, kBlankValue, -100.0f};
  return grid;
}

inline std::vector<std::uint8_t> Surfer6Bytes(const Surfer6Grid& grid) {
  std::vector<std::uint8_t> bytes(kSurfer6HeaderSize + 4 * grid.values.size());
  bytes[0] = 'D';
  bytes[1] = 'S';
  bytes[2] = 'B';
  bytes[3] = 'B';
  StoreLE<std::int16_t>(bytes, 4, grid.nx);
  StoreLE<std::int16_t>(bytes, 6, grid.ny);
  StoreLE<double>(bytes, 8, grid.xlo);
  StoreLE<double>(bytes, 16, grid.xhi);
  StoreLE<double>(bytes, 24, grid.ylo);
  StoreLE<double>(bytes, 32, grid.yhi);
  StoreLE<double>(bytes, 40, grid.zlo);
  StoreLE<double>(bytes, 48, grid.zhi);
  for (std::size_t i = 0; i < grid.values.size(); ++i) {
    StoreLE<float>(bytes, kSurfer6HeaderSize + 4 * i, grid.values[i]);
  }
  return bytes;
}

inline void WriteSurfer6Grid(const std::string& path, const Surfer6Grid& grid) {
  WriteBytes(path, Surfer6Bytes(grid));
}

// Geosoft DOS grid with 2-byte elements: a 512-byte header (fields up to ZMULT filled,
// the rest zero unless given in tail), then the int16 elements vector by vector.
struct GeosoftDosGrid {
  std::int32_t ES = 2;
  std::int32_t SF = 1;
  std::int32_t NE = 0;
  std::int32_t NV = 0;
  std::int32_t KX = 1;
  double DE = 1.0;
  double DV = 1.0;
  double X0 = 0.0;
  double Y0 = 0.0;
  double ROT = 0.0;
  double ZBASE = 0.0;
  double ZMULT = 1.0;
  // Bytes 76 to 511 of the header (label, map number, statistics, user area); zero when
  // empty, otherwise exactly 436 bytes.
  std::vector<std::uint8_t> tail;
  std::vector<std::int16_t> elements;  // vector by vector, as stored; any length
};

inline constexpr std::size_t kGeosoftDosFileHeaderSize = 512;

inline std::vector<std::uint8_t> GeosoftDosBytes(const GeosoftDosGrid& grid) {
  GeosoftGrid any;
  any.ES = grid.ES;
  any.SF = grid.SF;
  any.NE = grid.NE;
  any.NV = grid.NV;
  any.KX = grid.KX;
  any.DE = grid.DE;
  any.DV = grid.DV;
  any.X0 = grid.X0;
  any.Y0 = grid.Y0;
  any.ROT = grid.ROT;
  any.ZBASE = grid.ZBASE;
  any.ZMULT = grid.ZMULT;
  any.data = StoredElements(grid.elements);
  std::vector<std::uint8_t> bytes = GeosoftBytes(any);
  if (!grid.tail.empty()) {
    if (grid.tail.size() != kGeosoftDosFileHeaderSize - 76) {
      throw std::invalid_argument("the header tail must be 436 bytes");
    }
    std::copy(grid.tail.begin(), grid.tail.end(), bytes.begin() + 76);
  }
  return bytes;
}

inline void WriteGeosoftDosGrid(const std::string& path, const GeosoftDosGrid& grid) {
  WriteBytes(path, GeosoftDosBytes(grid));
}

// The first size bytes of a file written before (for files cut short).
inline void TruncateFile(const std::string& path, std::uintmax_t size) {
  std::filesystem::resize_file(path, size);
}

}  // namespace palvick::testing
