// The series against GMT's gravfft, where GMT is installed (for checking only; the test
// skips without it). gravfft drops the mean of the surface it is given (-N+a): the slab of
// that mean is added back to its result before the two are compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "models/regional/GravityConstants.h"
#include "models/regional/IsostaticGravity.h"

namespace palvick::regional {
namespace {

bool HaveGmt() { return std::system("command -v gmt > /dev/null 2>&1") == 0; }

// Runs a command and returns its standard output.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return text;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    text.append(buffer, n);
  }
  ::pclose(pipe);
  return text;
}

TEST(GravfftComparison, PeriodicRootWithItsMeanRestored) {
  if (!HaveGmt()) {
    GTEST_SKIP() << "gmt is not installed (Debian package gmt)";
  }
  // The compensation surface of an Airy model: 2 km below the normal level of -30 km on
  // average, with relief of 3 and 1.5 km, periodic over 400 x 200 km, 2 km pixels.
  constexpr std::size_t kNx = 200;
  constexpr std::size_t kNy = 100;
  constexpr double kSpacing = 2000.0;
  constexpr double kNormal = -30000.0;
  constexpr double kDelrho = 0.35;
  const auto surfaceAt = [](double x, double y) {
    return -32000.0 + 3000.0 * std::cos(2.0 * std::numbers::pi * x / 100e3) +
           1500.0 * std::sin(2.0 * std::numbers::pi * y / 200e3);
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("palvick-gravfft-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string surfaceFile = (folder / "surface.nc").string();
  const std::string gravityFile = (folder / "gravity.nc").string();
  // GMT keeps its history file there rather than in the working folder.
  const std::string gmt = "GMT_TMPDIR=" + folder.string() + " gmt ";
  // gravfft takes the surface's height above a level whose depth it is given (-W): the
  // surface above the normal level (minus the root), on the same pixel centres.
  const std::string make =
      gmt + "grdmath -R0/400000/0/200000 -I2000 -r X 2 PI MUL 100000 DIV MUL COS "
      "3000 MUL "
      "Y 2 PI MUL 200000 DIV MUL SIN 1500 MUL ADD 2000 SUB = " +
      surfaceFile;
  ASSERT_EQ(std::system(make.c_str()), 0);

  spectral::PlanarGrid surface(kNx, kNy, kSpacing, kSpacing);
  double mean = 0.0;
  for (std::size_t j = 0; j < kNy; ++j) {
    for (std::size_t i = 0; i < kNx; ++i) {
      surface.At(i, j) = surfaceAt((static_cast<double>(i) + 0.5) * kSpacing,
                                   (static_cast<double>(j) + 0.5) * kSpacing);
      mean += surface.At(i, j);
    }
  }
  mean /= static_cast<double>(kNx * kNy);
  // An interface of contrast +delrho (mass where the surface rises, a deficit where the root
  // deepens) on the grid's own period; gravfft drops the mean and expands about it.
  const std::string gravfft = gmt + "gravfft " + surfaceFile + " -D" +
                              std::to_string(kDelrho * 1000.0) + " -W" + std::to_string(-kNormal) +
                              " -E4 -Nf+a -Ff -G" + gravityFile;
  ASSERT_EQ(std::system(gravfft.c_str()), 0);
  const std::string table = Output(gmt + "grd2xyz " + gravityFile);
  std::filesystem::remove_all(folder);

  RecordedMessages messages;
  const auto series =
      LayerGravityBySeries(CompensationLayer(surface, kNormal, kDelrho), {4, 0.0, 0.0}, messages);
  ASSERT_TRUE(series);
  const double slab = 2.0 * std::numbers::pi * kGravitationalConstant * kDelrho *
                      kKilogramsPerCubicMetre * (mean - kNormal) *
                      kMilligalPerMetrePerSecondSquared;
  std::size_t compared = 0;
  double largest = 0.0;
  const char* line = table.c_str();
  double x = 0.0;
  double y = 0.0;
  double g = 0.0;
  int consumed = 0;
  while (std::sscanf(line, "%lf %lf %lf%n", &x, &y, &g, &consumed) == 3) {
    line += consumed;
    const auto i = static_cast<std::size_t>(x / kSpacing);
    const auto j = static_cast<std::size_t>(y / kSpacing);
    ASSERT_LT(i, kNx);
    ASSERT_LT(j, kNy);
    // GMT's single precision, on values of tens of mGal.
    EXPECT_NEAR(series->correction.At(i, j), g + slab, 2e-4) << x << ", " << y;
    largest = std::max(largest, std::abs(g));
    ++compared;
  }
  EXPECT_EQ(compared, kNx * kNy);
  EXPECT_GT(largest, 10.0);
}

}  // namespace
}  // namespace palvick::regional
