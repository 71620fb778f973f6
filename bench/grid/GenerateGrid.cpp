// Writes a Surfer 6 binary grid of smooth synthetic topography and bathymetry for the grid
// run benchmark: by default 4320 x 2160 nodes (a 5-minute global grid, about 37 MB),
// heights from about -7000 m to 4000 m, about three quarters of the nodes below sea level.
// With --geosoft, the same relief as a Geosoft DOS grid of 2-byte elements in half metres,
// vectors along rows, of any size (43200 x 21600, a 30-second global grid of 1.87 GB, in
// a few seconds: the relief is a sum of products of a column's and a row's terms).
//
//   grid_generate FILE [NX NY]
//   grid_generate --geosoft FILE NX NY
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "formats/LittleEndian.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Long continental swells, mid-size ranges and a little roughness, shifted down so that
// most of the surface is sea floor.
double Height(double lon, double lat) {
  const double x = lon * kPi / 180.0;
  const double y = lat * kPi / 180.0;
  const double continents = 3500.0 * std::sin(2.0 * x + 0.5) * std::cos(3.0 * y - 0.3);
  const double ranges = 1800.0 * std::sin(7.0 * x + 2.0 * y) * std::sin(5.0 * y + 1.1);
  const double hills = 350.0 * std::sin(31.0 * x + 0.7) * std::cos(27.0 * y);
  return continents + ranges + hills - 1500.0;
}

// Height(lon, lat) with every sine of a sum expanded, as terms of x alone times terms of
// y alone: a row costs a few multiplications a node.
struct SeparableRelief {
  std::vector<double> c1, s7, c7, s31;  // of x
  double cy3, sy2cy5, cy2sy5, cy27;     // of the row's y

  explicit SeparableRelief(const std::vector<double>& lons) {
    for (const double lon : lons) {
      const double x = lon * kPi / 180.0;
      c1.push_back(std::sin(2.0 * x + 0.5));
      s7.push_back(std::sin(7.0 * x));
      c7.push_back(std::cos(7.0 * x));
      s31.push_back(std::sin(31.0 * x + 0.7));
    }
  }
  void Row(double lat) {
    const double y = lat * kPi / 180.0;
    const double s5 = std::sin(5.0 * y + 1.1);
    cy3 = std::cos(3.0 * y - 0.3);
    sy2cy5 = std::cos(2.0 * y) * s5;
    cy2sy5 = std::sin(2.0 * y) * s5;
    cy27 = std::cos(27.0 * y);
  }
  double At(std::size_t i) const {
    return 3500.0 * c1[i] * cy3 + 1800.0 * (s7[i] * sy2cy5 + c7[i] * cy2sy5) +
           350.0 * s31[i] * cy27 - 1500.0;
  }
};

int WriteGeosoft(const char* name, long nx, long ny) {
  const double dx = 360.0 / static_cast<double>(nx);
  const double dy = 180.0 / static_cast<double>(ny);
  std::vector<double> lons;
  for (long i = 0; i < nx; ++i) {
    lons.push_back(-180.0 + dx / 2 + static_cast<double>(i) * dx);
  }
  SeparableRelief relief(lons);
  constexpr double kUnitsPerMetre = 2.0;
  std::vector<std::uint8_t> header(512);
  const std::span<std::uint8_t> h(header);
  palvick::StoreLE<std::int32_t>(h, 0, 2);    // ES
  palvick::StoreLE<std::int32_t>(h, 4, 1);    // SF
  palvick::StoreLE<std::int32_t>(h, 8, static_cast<std::int32_t>(nx));   // NE
  palvick::StoreLE<std::int32_t>(h, 12, static_cast<std::int32_t>(ny));  // NV
  palvick::StoreLE<std::int32_t>(h, 16, 1);   // KX: vectors are rows
  palvick::StoreLE<double>(h, 20, dx);        // DE
  palvick::StoreLE<double>(h, 28, dy);        // DV
  palvick::StoreLE<double>(h, 36, lons[0]);   // X0
  palvick::StoreLE<double>(h, 44, -90.0 + dy / 2);  // Y0
  palvick::StoreLE<double>(h, 60, 0.0);       // ZBASE
  palvick::StoreLE<double>(h, 68, kUnitsPerMetre);  // ZMULT
  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) {
    std::perror(name);
    return 1;
  }
  bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(nx) * 2);
  for (long j = 0; j < ny && written; ++j) {
    relief.Row(-90.0 + dy / 2 + static_cast<double>(j) * dy);
    for (long i = 0; i < nx; ++i) {
      const double units = std::round(relief.At(static_cast<std::size_t>(i)) * kUnitsPerMetre);
      palvick::StoreLE<std::int16_t>(row, static_cast<std::size_t>(i) * 2,
                                     static_cast<std::int16_t>(units));
    }
    written = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  if (std::fclose(out) != 0 || !written) {
    std::perror(name);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--geosoft") {
    const long nx = std::strtol(argv[3], nullptr, 10);
    const long ny = std::strtol(argv[4], nullptr, 10);
    if (nx < 2 || ny < 2 || nx > 2147483647 || ny > 2147483647) {
      std::fprintf(stderr, "node counts must lie between 2 and 2147483647\n");
      return 2;
    }
    return WriteGeosoft(argv[2], nx, ny);
  }
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE [NX NY] | --geosoft FILE NX NY\n", argv[0]);
    return 2;
  }
  const long nx = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 4320;
  const long ny = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 2160;
  if (nx < 2 || ny < 2 || nx > 32767 || ny > 32767) {
    std::fprintf(stderr, "node counts must lie between 2 and 32767\n");
    return 2;
  }
  const double dx = 360.0 / static_cast<double>(nx);
  const double dy = 180.0 / static_cast<double>(ny);
  const double xlo = -180.0 + dx / 2;
  const double ylo = -90.0 + dy / 2;
  const double xhi = xlo + static_cast<double>(nx - 1) * dx;
  const double yhi = ylo + static_cast<double>(ny - 1) * dy;

  std::vector<float> values(static_cast<std::size_t>(nx * ny));
  double zlo = 1e300;
  double zhi = -1e300;
  for (long j = 0; j < ny; ++j) {
    for (long i = 0; i < nx; ++i) {
      const float h = static_cast<float>(Height(xlo + i * dx, ylo + j * dy));
      values[static_cast<std::size_t>(j * nx + i)] = h;
      zlo = std::min<double>(zlo, h);
      zhi = std::max<double>(zhi, h);
    }
  }

  std::vector<std::uint8_t> header(56);
  const std::span<std::uint8_t> h(header);
  header[0] = 'D';
  header[1] = 'S';
  header[2] = 'B';
  header[3] = 'B';
  palvick::StoreLE<std::int16_t>(h, 4, static_cast<std::int16_t>(nx));
  palvick::StoreLE<std::int16_t>(h, 6, static_cast<std::int16_t>(ny));
  palvick::StoreLE<double>(h, 8, xlo);
  palvick::StoreLE<double>(h, 16, xhi);
  palvick::StoreLE<double>(h, 24, ylo);
  palvick::StoreLE<double>(h, 32, yhi);
  palvick::StoreLE<double>(h, 40, zlo);
  palvick::StoreLE<double>(h, 48, zhi);
  std::vector<std::uint8_t> data(values.size() * 4);
  for (std::size_t k = 0; k < values.size(); ++k) {
    palvick::StoreLE<float>(data, 4 * k, values[k]);
  }

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                       std::fwrite(data.data(), 1, data.size(), out) == data.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
