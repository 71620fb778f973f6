// Writes a Surfer 6 binary grid of smooth synthetic topography and bathymetry for the grid
// run benchmark: by default 4320 x 2160 nodes (a 5-minute global grid, about 37 MB),
// heights from about -7000 m to 4000 m, about three quarters of the nodes below sea level.
//
//   grid_generate FILE [NX NY]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "gridimport/LittleEndian.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE [NX NY]\n", argv[0]);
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
