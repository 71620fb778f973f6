// Writes the seed corpus of fuzz_grid: small grids of both formats and both Geosoft DOS
// orientations, with blanks, files cut short, headers that claim more than memory
// admits, and a few headers the readers decline.
//
//   make_grid_corpus <folder>
//
// The files in tests/fuzz/corpus/grid were written by this program; run it again into
// that folder after changing it and commit the result.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/GridFiles.h"

namespace {

using palvick::testing::GeosoftDosGrid;
using palvick::testing::Surfer6Grid;

constexpr float kBlank = 1.70141e38f;

Surfer6Grid Surfer(std::int16_t nx, std::int16_t ny, double xlo, double xhi, double ylo,
                   double yhi) {
  Surfer6Grid grid;
  grid.nx = nx;
  grid.ny = ny;
  grid.xlo = xlo;
  grid.xhi = xhi;
  grid.ylo = ylo;
  grid.yhi = yhi;
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      grid.values.push_back(static_cast<float>(100 * r + c) - 250.5f);
    }
  }
  grid.zlo = -250.5;
  grid.zhi = 100.0 * (ny - 1) + (nx - 1) - 250.5;
  return grid;
}

GeosoftDosGrid Geosoft(std::int32_t ne, std::int32_t nv, std::int32_t kx) {
  GeosoftDosGrid grid;
  grid.NE = ne;
  grid.NV = nv;
  grid.KX = kx;
  grid.DE = 25.0;
  grid.DV = 50.0;
  grid.X0 = 500000.0;
  grid.Y0 = 4100000.0;
  grid.ZBASE = -1000.0;
  grid.ZMULT = 10.0;
  for (std::int32_t v = 0; v < nv; ++v) {
    for (std::int32_t e = 0; e < ne; ++e) {
      grid.elements.push_back(static_cast<std::int16_t>(1000 * v + 7 * e - 500));
    }
  }
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_grid_corpus <folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto file = [&folder](const char* name) { return (folder / name).string(); };
    using palvick::testing::TruncateFile;
    using palvick::testing::WriteGeosoftDosGrid;
    using palvick::testing::WriteSurfer6Grid;

    // Surfer 6 binary.
    WriteSurfer6Grid(file("surfer-3x2.grd"), Surfer(3, 2, 0.0, 2.0, 10.0, 11.0));
    {
      Surfer6Grid grid = Surfer(6, 5, -10.0, 15.0, 40.0, 48.0);
      grid.values[3] = kBlank;
      grid.values[8] = std::nextafter(kBlank, 0.0f);  // the largest value that is no blank
      grid.values[20] = std::numeric_limits<float>::infinity();
      grid.values[27] = kBlank;
      // The last bytes choose fuzz_grid's second window: columns 1 to 2, row 1.
      grid.values[29] = std::bit_cast<float>(std::uint32_t{0x44050000});
      WriteSurfer6Grid(file("surfer-6x5-blanks.grd"), grid);
    }
    WriteSurfer6Grid(file("surfer-cut-short.grd"), Surfer(4, 3, 0.0, 3.0, 0.0, 2.0));
    TruncateFile(file("surfer-cut-short.grd"), 56 + 4 * 6 + 2);
    {
      // Claims 32767 x 32767 nodes: admitted by no memory, a header-only load.
      Surfer6Grid grid = Surfer(2, 2, 0.0, 1.0, 0.0, 1.0);
      grid.nx = 32767;
      grid.ny = 32767;
      grid.xhi = 32766.0;
      grid.yhi = 32766.0;
      WriteSurfer6Grid(file("surfer-huge-header.grd"), grid);
    }
    {
      Surfer6Grid grid = Surfer(2, 2, 0.0, 1.0, 0.0, 1.0);
      grid.nx = 1;  // no spacing: the header is declined
      WriteSurfer6Grid(file("surfer-one-column.grd"), grid);
    }
    {
      // Descending x: a negative spacing. The last bytes choose a window with a border
      // of -1 (columns 1 to 2, row 1).
      Surfer6Grid grid = Surfer(4, 4, 3.0, 0.0, 0.0, 3.0);
      grid.values.back() = std::bit_cast<float>(std::uint32_t{0x2EF00000});
      WriteSurfer6Grid(file("surfer-descending.grd"), grid);
    }

    // Geosoft DOS, 2-byte elements, both orientations.
    WriteGeosoftDosGrid(file("geosoft-rows-3x2.grd"), Geosoft(3, 2, 1));
    WriteGeosoftDosGrid(file("geosoft-columns-3x2.grd"), Geosoft(3, 2, -1));
    WriteGeosoftDosGrid(file("geosoft-kx0-4x3.grd"), Geosoft(4, 3, 0));
    {
      GeosoftDosGrid grid = Geosoft(5, 4, -1);
      grid.elements[1] = -32768;
      grid.elements[6] = -32767;
      grid.elements[7] = -32766;  // a value, the smallest one
      grid.elements[12] = 32767;
      grid.ROT = 30.0;  // never applied
      grid.elements.back() = 0x1805;  // second window: columns 1 to 3, rows 1 to 2
      WriteGeosoftDosGrid(file("geosoft-columns-blanks.grd"), grid);
    }
    {
      GeosoftDosGrid grid = Geosoft(5, 4, 1);
      for (std::size_t i = 0; i < grid.elements.size(); i += 3) {
        grid.elements[i] = -32767;
      }
      grid.elements.back() = 0x1905;  // second window: columns 1 to 3, rows 1 to 2, border 1
      WriteGeosoftDosGrid(file("geosoft-rows-blanks.grd"), grid);
    }
    WriteGeosoftDosGrid(file("geosoft-cut-short.grd"), Geosoft(4, 3, 1));
    TruncateFile(file("geosoft-cut-short.grd"), 512 + 2 * 4 + 3);
    {
      GeosoftDosGrid grid = Geosoft(2, 2, 1);
      grid.NE = 100000;
      grid.NV = 100000;
      WriteGeosoftDosGrid(file("geosoft-huge-header.grd"), grid);
    }
    {
      GeosoftDosGrid grid = Geosoft(3, 2, 1);
      grid.ZMULT = 0.0;  // every value divides by zero
      WriteGeosoftDosGrid(file("geosoft-zmult-zero.grd"), grid);
    }
    {
      GeosoftDosGrid grid = Geosoft(3, 2, 1);
      grid.NV = 0;  // declined header
      WriteGeosoftDosGrid(file("geosoft-no-vectors.grd"), grid);
    }
    {
      // Element size 2 but shorter than the header fields the reader needs.
      WriteGeosoftDosGrid(file("geosoft-short-header.grd"), Geosoft(3, 2, 1));
      TruncateFile(file("geosoft-short-header.grd"), 60);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_grid_corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
