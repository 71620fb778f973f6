/*
 * Draws a coherence estimate into an RGB picture in memory, encodes it as a PNG and writes it to a
 * file. The Canvas owns the pixels while PlotCoherence paints them in layers; later layers cover
 * earlier ones, so the order of its calls decides what stays visible. EncodePng needs nothing but
 * the finished picture. WriteCoherencePlot encodes before it opens the file, so an exception from
 * drawing or compressing comes before any output is touched.
 */
#include "runs/estimation/CoherencePlot.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/files/OutputFile.h"

namespace palvick::estimation {

namespace {

struct Colour {
  std::uint8_t r, g, b;
};

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kGrid{205, 205, 205};
constexpr Colour kHalf{150, 150, 150};
constexpr Colour kBeyondBand{236, 236, 236};
constexpr Colour kObserved{31, 90, 200};
constexpr Colour kPredicted{210, 30, 30};
constexpr Colour kTransition{20, 150, 40};

// Digits, '.', 'k' and 'm' in 3 x 5 cells, a row of 3 bits each from the top.
int GlyphIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == '.') return 10;
  if (c == 'k') return 11;
  if (c == 'm') return 12;
  return -1;
}
// Indexed by what GlyphIndex returns, so a new character needs an entry in both, at the same
// position.
constexpr std::array<std::array<std::uint8_t, 5>, 13> kGlyphs{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    {0, 0, 0, 0, 2}, {4, 5, 6, 5, 5}, {0, 7, 7, 5, 5},
}};

// A white picture to draw on, with y growing downwards. All drawing ends in Set, which drops
// pixels outside the picture, so shapes may run over its edge. Take moves the pixels out and must
// be the last call.
class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height) {
    picture_.width = width;
    picture_.height = height;
    // Widening the width to size_t first makes the whole product size_t, not 32 bits. The value
    // 255 in all three channels is white.
    picture_.rgb.assign(std::size_t{width} * height * 3, 255);
  }
  void Set(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= static_cast<int>(picture_.width) || y >= static_cast<int>(picture_.height)) return;
    std::uint8_t* p = picture_.rgb.data() + (std::size_t(y) * picture_.width + std::size_t(x)) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // Takes the corners in any order and includes both of them: from x - 2 to x + 2 is five pixels.
  void Fill(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Set(x, y, c);
    }
  }
  // Bresenham, `width` pixels thick across the line's minor direction.
  void Line(int x0, int y0, int x1, int y1, Colour c, int width = 1, int dash = 0) {
    // dy is kept negative, so error holds the balance of both axes and one pass may step x, y or
    // both. From (0, 0) to (2, 1) error starts at 1, and the pixels are (0, 0), (1, 1) and (2, 1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy, step = 0;
    while (true) {
      // dash 0 is tested first, which also avoids dividing by it. With dash 6, steps 0 to 5 are
      // drawn and 6 to 11 left out.
      if (dash == 0 || (step / dash) % 2 == 0) {
        for (int w = 0; w < width; ++w) {
          // The extra pixels go one way only, down for flat lines and right for steep ones, so a
          // width of 2 adds one pixel beside the line and does not centre it.
          if (dx > -dy) {
            Set(x0, y0 + w, c);
          } else {
            Set(x0 + w, y0, c);
          }
        }
      }
      ++step;
      // Tested after drawing, so the end point is drawn too and a line of no length still gives a
      // dot.
      if (x0 == x1 && y0 == y1) break;
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x0 += sx;
      }
      if (twice <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }
  // Text of the glyphs above at twice their size, its top-left corner at (x, y).
  void Text(int x, int y, const std::string& text, Colour c) {
    for (const char ch : text) {
      const int g = GlyphIndex(ch);
      if (g >= 0) {
        for (int row = 0; row < 5; ++row) {
          for (int column = 0; column < 3; ++column) {
            // 4 >> column tests the bits 4, 2 and 1 for the columns from left to right, so a row
            // value of 5 sets the outer two.
            if (kGlyphs[static_cast<std::size_t>(g)][static_cast<std::size_t>(row)] & (4 >> column)) {
              Fill(x + 2 * column, y + 2 * row, x + 2 * column + 1, y + 2 * row + 1, c);
            }
          }
        }
      }
      // A character takes 6 pixels and a gap of 2. One without a glyph draws nothing but still
      // takes its place, which keeps TextWidth right.
      x += 8;
    }
  }
  // The gap after the last character is not counted: "0.5" is 3 * 8 - 2 = 22 pixels wide.
  static int TextWidth(const std::string& text) { return 8 * static_cast<int>(text.size()) - 2; }
  Picture Take() { return std::move(picture_); }

 private:
  Picture picture_;
};

// PNG stores its integers with the highest byte first: 720 becomes 0, 0, 2, 208.
void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length written first counts the data alone, while the checksum covers the type and the data.
// That is why typeAt is taken after the length. type must have at least four characters.
void AppendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(4 + data.size()));
  AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// Wavelengths are in metres and must be positive for the logarithms. predicted is read by the
// index of bins, so it needs a value for each of them.
Picture PlotCoherence(const TeEstimate& e) {
  constexpr std::uint32_t kWidth = 720, kHeight = 420;
  constexpr int kLeft = 50, kRight = 700, kTop = 20, kBottom = 370;
  Canvas canvas(kWidth, kHeight);
  // Must come before front(), which is undefined on an empty vector.
  if (e.bins.empty()) {
    throw std::invalid_argument("an estimate without annuli");
  }
  // The axis spans the annuli's wavelengths, widened to whole tenths of a decade.
  double longest = e.bins.front().wavelength, shortest = e.bins.front().wavelength;
  for (const CoherenceBin& b : e.bins) {
    longest = std::max(longest, b.wavelength);
    shortest = std::min(shortest, b.wavelength);
  }
  // Annuli from 250 km down to 30 km have logarithms 2.398 and 1.477, so the axis runs from 2.4 to
  // 1.4.
  const double logLong = std::ceil(std::log10(longest / 1000.0) * 10.0) / 10.0;
  const double logShort = std::floor(std::log10(shortest / 1000.0) * 10.0) / 10.0;
  const auto xOf = [&](double metres) {
    // t is 0 at the left edge and 1 at the right: on an axis from 2.4 to 1.4, 100 km gives t = 0.4
    // and x = 50 + 260 = 310. The floor of 1e-9 avoids a division by zero when a single wavelength
    // falls exactly on a tenth of a decade.
    const double t = (logLong - std::log10(metres / 1000.0)) / std::max(1e-9, logLong - logShort);
    return kLeft + static_cast<int>(std::lround(t * (kRight - kLeft)));
  };
  const auto yOf = [&](double coherence) {
    // Clamping keeps error bars that reach below 0 or above 1 inside the frame. A coherence of 0.5
    // lies at y = 370 - 175 = 195.
    const double c = std::clamp(coherence, 0.0, 1.0);
    return kBottom - static_cast<int>(std::lround(c * (kBottom - kTop)));
  };
  // Beyond the fitted band, then the grid lines, the transition, the curves, the frame.
  if (e.shortestFitted > 0.0 && xOf(e.shortestFitted) < kRight) {
    canvas.Fill(xOf(e.shortestFitted), kTop, kRight, kBottom, kBeyondBand);
  }
  for (const double level : {0.25, 0.5, 0.75}) {
    canvas.Line(kLeft, yOf(level), kRight, yOf(level), level == 0.5 ? kHalf : kGrid);
  }
  // Takes the whole decades inside the axis: from 1.4 to 2.4 that is 2 alone, the line at 100 km.
  for (int decade = static_cast<int>(std::ceil(logShort)); decade <= static_cast<int>(std::floor(logLong));
       ++decade) {
    const double km = std::pow(10.0, decade);
    const int x = xOf(km * 1000.0);
    canvas.Line(x, kTop, x, kBottom, kGrid);
    canvas.Line(x, kBottom, x, kBottom + 6, kBlack);
    const std::string label = std::to_string(static_cast<long long>(std::llround(km)));
    canvas.Text(x - Canvas::TextWidth(label) / 2, kBottom + 12, label, kBlack);
  }
  canvas.Text(kRight - Canvas::TextWidth("km"), kBottom + 30, "km", kBlack);
  for (const auto& [value, label] : {std::pair{0.0, "0"}, std::pair{0.5, "0.5"}, std::pair{1.0, "1"}}) {
    // Glyphs are 10 pixels high, so starting 5 above the level centres the label on it.
    canvas.Text(kLeft - 8 - Canvas::TextWidth(label), yOf(value) - 5, label, kBlack);
  }
  if (std::isfinite(e.transitionWavelength) && e.transitionWavelength > 0.0) {
    const int x = xOf(e.transitionWavelength);
    // xOf does not clamp, so a transition outside the axis is left out here.
    if (x >= kLeft && x <= kRight) canvas.Line(x, kTop, x, kBottom, kTransition, 2, 6);
  }
  // Written as a + 1 < size so that nothing is subtracted from an unsigned size; a single annulus
  // gives no segment.
  for (std::size_t a = 0; a + 1 < e.bins.size(); ++a) {
    canvas.Line(xOf(e.bins[a].wavelength), yOf(e.predicted[a]), xOf(e.bins[a + 1].wavelength),
                yOf(e.predicted[a + 1]), kPredicted, 2);
  }
  for (const CoherenceBin& b : e.bins) {
    const int x = xOf(b.wavelength), y = yOf(b.coherence);
    canvas.Line(x, yOf(b.coherence - b.error), x, yOf(b.coherence + b.error), kObserved);
    canvas.Fill(x - 2, y - 2, x + 2, y + 2, kObserved);
  }
  canvas.Line(kLeft, kTop, kRight, kTop, kBlack);
  canvas.Line(kLeft, kBottom, kRight, kBottom, kBlack);
  canvas.Line(kLeft, kTop, kLeft, kBottom, kBlack);
  canvas.Line(kRight, kTop, kRight, kBottom, kBlack);
  return canvas.Take();
}

// rgb must hold width * height * 3 bytes, since the rows are copied by that arithmetic.
std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  // Each row after a filter byte of 0 (none).
  const std::size_t rowBytes = std::size_t{picture.width} * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    raw.push_back(0);
    const auto row = picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  // packedSize goes in as the room available, the most the compression can need, and comes back as
  // the bytes used; the resize below cuts the buffer to that.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    throw std::runtime_error("the picture could not be compressed");
  }
  packed.resize(packedSize);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian(header, picture.width);
  AppendBigEndian(header, picture.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  // The standard wants IHDR first and IEND last, so the order of these calls matters.
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  return png;
}

bool WriteCoherencePlot(const TeEstimate& estimate, const std::string& fileName, IMessages& messages) {
  const std::vector<std::uint8_t> png = EncodePng(PlotCoherence(estimate));
  OutputFile file;
  if (!file.Open(fileName)) {
    messages.ShowMessage("Error by opening file " + fileName);
    return false;
  }
  // Commit is tried only after a complete write, and true is returned only once it has succeeded.
  if (!file.Write(png.data(), png.size()) || !file.Commit()) {
    messages.ShowMessage("Error by writing file " + fileName);
    return false;
  }
  return true;
}

}  // namespace palvick::estimation
