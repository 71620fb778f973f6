// Writes a point data file of a given number of lines for the point run benchmark:
// longitude, latitude, identifier, height, mostly separated by spaces, with a few lines
// using tabs, semicolons, quoted identifiers, CR LF ends and headings, as real files do.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LINES FILE\n", argv[0]);
    return 2;
  }
  const long lines = std::strtol(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  std::uniform_real_distribution<double> lat(-90.0, 90.0);
  std::uniform_real_distribution<double> height(-11000.0, 8800.0);
  std::fputs("lon lat point height\n", out);
  for (long i = 0; i < lines; ++i) {
    const int kind = static_cast<int>(random() % 100);
    if (kind == 0) {
      std::fprintf(out, "%.6f\t%.6f\tP%ld\t%.1f\r\n", lon(random), lat(random), i, height(random));
    } else if (kind == 1) {
      std::fprintf(out, "%.6f;%.6f;P%ld;%.1f\n", lon(random), lat(random), i, height(random));
    } else if (kind == 2) {
      std::fprintf(out, "%.6f %.6f \"Station %ld\" %.1f\n", lon(random), lat(random), i,
                   height(random));
    } else {
      std::fprintf(out, "%.6f %.6f P%ld %.1f\n", lon(random), lat(random), i, height(random));
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
