/*
 * Turns a grid's geometry and a scan of its values into the labelled text lines shown to a user.
 * ScanGrid reads the grid in bands and gathers the height extremes and the blank count;
 * DescriptionItems combines those with the extent and a shortened coordinate system name, and
 * DescribeGrid lays the items out as lines. The scan therefore has to run before the description
 * is built. A file holding several grids gets a list of their names instead, which needs no scan.
 */
#include "formats/GridDescription.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace palvick {

namespace {

// Bands of about a million nodes, in whole blocks of the file.
std::uint32_t RowsPerBand(const IGridSource& source) {
  // The column count is a divisor here, so it must not be 0. With 1000 columns and blocks of 256
  // rows, 1048576 / 1000 gives 1048 rows, cut to 4 blocks or 1024 rows. A block taller than the
  // target gives 0 blocks, and the plain row target is used. The result never exceeds the grid's
  // rows.
  const GridGeometry& g = source.Geometry();
  const std::uint32_t block = std::max<std::uint32_t>(source.BlockRows(), 1);
  const std::uint64_t rows = std::max<std::uint64_t>((std::uint64_t{1} << 20) / g.ncol, 1);
  const std::uint64_t blocks = rows / block;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(blocks > 0 ? blocks * block : rows, g.nrow));
}

// One line of a description: the label padded to a column, then the value.
std::string Line(const std::string& label, const std::string& value) {
  // The buffer holds 23 characters and the terminator, so a longer label is cut rather than
  // overrun.
  char padded[24];
  std::snprintf(padded, sizeof padded, "%-20s", label.c_str());
  return padded + value + "\n";
}


// Name of one WKT node's quoted text from position k (after the opening quote); quotes
// inside are doubled.
std::string QuotedText(const std::string& wkt, std::size_t& k) {
  // On return k is just past the closing quote, or at the end of wkt when the quote is never
  // closed. The input a""b" gives a"b.
  std::string text;
  while (k < wkt.size()) {
    if (wkt[k] == '"') {
      if (k + 1 < wkt.size() && wkt[k + 1] == '"') {
        text.push_back('"');
        k += 2;
        continue;
      }
      ++k;
      break;
    }
    text.push_back(wkt[k++]);
  }
  return text;
}

}  // namespace

// Adds to the statistics it is given without resetting them, so the caller must pass fresh ones,
// with zmin above zmax, for DescriptionItems to recognise a grid of blanks only.
BandRead ScanGrid(IGridSource& source, BandStatistics& statistics) {
  const GridGeometry& g = source.Geometry();
  const std::uint32_t rowsPerBand = RowsPerBand(source);
  std::vector<float> band(std::size_t{rowsPerBand} * g.ncol);
  BandRead read = BandRead::kComplete;
  for (std::uint32_t row = 0; row < g.nrow; row += rowsPerBand) {
    const std::uint32_t rows = std::min(rowsPerBand, g.nrow - row);
    const std::span<float> values(band.data(), std::size_t{rows} * g.ncol);
    // Each format counts its own statistics (Surfer 6 counts blanks in its extremes);
    // the description takes the extremes of the heights, blanks apart, for every format.
    BandStatistics ignored;
    // One short band marks the whole read as short, but the loop goes on, so the later rows are
    // still counted.
    if (source.ReadRows(row, rows, {}, values, &ignored) == BandRead::kShort) {
      read = BandRead::kShort;
    }
    for (const float value : values) {
      if (IsBlankValue(value)) {
        ++statistics.nblank;
      } else {
        statistics.zmin = std::min(statistics.zmin, static_cast<double>(value));
        statistics.zmax = std::max(statistics.zmax, static_cast<double>(value));
      }
    }
  }
  return read;
}

// Walks the WKT once, tracking bracket depth and the word just before each bracket. The first
// quoted text that is not empty is the name. Quoted text is consumed whole, so a bracket inside a
// name does not disturb the depth.
std::string ShortCoordinateSystem(const std::string& wkt) {
  std::string name;
  std::string authority;
  int depth = 0;
  std::size_t wordStart = std::string::npos;
  for (std::size_t k = 0; k < wkt.size();) {
    const char c = wkt[k];
    if (c == '"') {
      ++k;
      std::string text = QuotedText(wkt, k);
      if (name.empty()) {
        name = std::move(text);
      }
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      if (wordStart == std::string::npos) {
        wordStart = k;
      }
      ++k;
      continue;
    }
    if (c == '[' || c == '(') {
      const std::string word =
          wordStart == std::string::npos ? std::string() : wkt.substr(wordStart, k - wordStart);
      ++depth;
      ++k;
      // The root's own identifier: ID["EPSG",32633] (WKT2) or AUTHORITY["EPSG","32633"].
      if (depth == 2 && (word == "ID" || word == "AUTHORITY")) {
        std::string code;
        // Takes two fields at most, quoted or bare digits, so both forms give EPSG:32633. Anything
        // after them is left to the outer loop.
        for (int field = 0; field < 2 && k < wkt.size();) {
          if (wkt[k] == '"') {
            ++k;
            code += field == 0 ? "" : ":";
            code += QuotedText(wkt, k);
            ++field;
          } else if (std::isdigit(static_cast<unsigned char>(wkt[k]))) {
            const std::size_t start = k;
            while (k < wkt.size() && std::isdigit(static_cast<unsigned char>(wkt[k]))) {
              ++k;
            }
            code += field == 0 ? "" : ":";
            code += wkt.substr(start, k - start);
            ++field;
          } else if (wkt[k] == ']' || wkt[k] == ')') {
            // The bracket is not consumed: the outer loop must see it to lower the depth again.
            break;
          } else {
            ++k;
          }
        }
        authority = code;
      }
    } else if (c == ']' || c == ')') {
      --depth;
      ++k;
    } else {
      ++k;
    }
    // Any character outside a word ends it, so a keyword counts only when it directly touches its
    // bracket.
    wordStart = std::string::npos;
  }
  if (name.empty()) {
    // Text without a name still yields a word, which keeps it apart from a grid that has no system
    // at all.
    return wkt.empty() ? std::string() : "unnamed";
  }
  return authority.empty() ? name : name + " (" + authority + ")";
}

std::string DescriptionNumber(double value) {
  // Ten significant digits keep a coordinate such as 1234567.891 whole while hiding rounding
  // noise: 0.1 + 0.2 prints as 0.3.
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// All four corner nodes are tried because rotation can move an extreme to any of them. The extent
// runs between nodes and adds no half cell for pixel registration.
GridExtent ExtentOf(const GridGeometry& g) {
  GridExtent extent{g.xmin, g.xmin, g.ymin, g.ymin};
  // Guards the unsigned subtraction: 0 - 1 would wrap to 4294967295.
  const std::uint32_t lastColumn = g.ncol > 0 ? g.ncol - 1 : 0;
  const std::uint32_t lastRow = g.nrow > 0 ? g.nrow - 1 : 0;
  for (const auto& [i, j] : {std::pair{0u, 0u}, std::pair{lastColumn, 0u}, std::pair{0u, lastRow},
                             std::pair{lastColumn, lastRow}}) {
    const NodePosition p = NodeAt(g, i, j);
    extent.xmin = std::min(extent.xmin, p.x);
    extent.xmax = std::max(extent.xmax, p.x);
    extent.ymin = std::min(extent.ymin, p.y);
    extent.ymax = std::max(extent.ymax, p.y);
  }
  return extent;
}

std::vector<DescriptionItem> DescriptionItems(const GridGeometry& g,
                                              const BandStatistics& statistics) {
  const auto Number = DescriptionNumber;
  const GridExtent extent = ExtentOf(g);
  const std::string unit = g.xyUnit.empty() ? std::string() : " " + g.xyUnit;
  const std::string crs = ShortCoordinateSystem(g.coordinateSystem);
  // The order here is the order printed. The longest label has 18 characters, which fits the
  // 20-character column of Line.
  return {
      {"Format:", g.formatName},
      {"Nodes:", std::to_string(g.ncol) + " columns x " + std::to_string(g.nrow) + " rows (" +
                     std::to_string(g.Nodes()) + " nodes)"},
      {"x:", Number(extent.xmin) + " to " + Number(extent.xmax) + unit},
      {"y:", Number(extent.ymin) + " to " + Number(extent.ymax) + unit},
      {"Spacing:", "dx " + Number(g.dx) + ", dy " + Number(g.dy) + unit},
      {"Rotation:", g.rotation == 0.0
                        ? std::string("none")
                        : Number(g.rotation) + " degrees counter-clockwise about the node " +
                              Number(g.xmin) + ", " + Number(g.ymin)},
      {"Registration:",
       g.pixelRegistered ? "pixel (nodes at cell centres)" : "gridline (nodes on the grid lines)"},
      {"Units:", "x and y " + (g.xyUnit.empty() ? std::string("not given") : "in " + g.xyUnit) +
                     "; heights in metres"},
      {"Coordinate system:", !crs.empty()      ? crs
                             : TakenAsWgs84(g) ? std::string("not given (degrees, taken as WGS 84)")
                                               : std::string("not given")},
      {"Values:", statistics.zmin <= statistics.zmax
                      ? Number(statistics.zmin) + " to " + Number(statistics.zmax) + " m"
                      : std::string("none (every node is blank)")},
      {"Blanks:", std::to_string(statistics.nblank) + " of " + std::to_string(g.Nodes()) + " nodes"},
  };
}

std::string DescribeGrid(const std::string& fileName, const GridGeometry& g,
                         const BandStatistics& statistics) {
  std::string text = Line("File:", fileName);
  for (const DescriptionItem& item : DescriptionItems(g, statistics)) {
    text += Line(item.label, item.value);
  }
  return text;
}

std::string DescribeGridNames(const std::string& fileName,
                              const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += (list.empty() ? "" : ", ") + name;
  }
  // Two names z and error give "2 (z, error)". The empty label on the last line pads to the full
  // column, so the hint lines up under the values above it.
  return Line("File:", fileName) +
         Line("Grids:", std::to_string(names.size()) + " (" + list + ")") +
         Line("", "read one with --variable NAME or as " + fileName + "?NAME");
}

}  // namespace palvick
