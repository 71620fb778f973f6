// The two result tables, byte for byte: the point table and the node table.
//
// A CSV table (TableStyle::kCsv) holds the same columns under the same names, separated by
// commas without padding; numbers with the same decimals, values that are not finite as
// nan, inf and -inf (as Python and pandas read them), a blank node's values empty, an
// identifier in double quotes when it holds a comma, a double quote (doubled) or a line
// end, as Python's csv module writes it. Lines end in CR LF, as RFC 4180 has them.
//
// Lines end in CR LF; numbers are fixed-point with a full stop whatever the locale, right
// aligned in their minimum width and written in full when wider; values that are not
// finite are written as +NAN, -NAN, +INF or -INF. Lines are formatted into a large
// buffer and handed to the OutputFile in big blocks.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/OutputFile.h"
#include "formats/GridSource.h"
#include "formats/GridWriter.h"

namespace palvick {

class TableOutput {
 public:
  explicit TableOutput(OutputFile& file, TableStyle style = TableStyle::kFixedWidth);
  TableStyle Style() const { return style_; }

  // Hands the buffered lines to the file; false when this or any earlier write failed.
  [[nodiscard]] bool Flush();
  bool Failed() const { return failed_; }

  // Room for n more bytes at the end of the buffer, flushing a full buffer first;
  // Advance marks the bytes up to end as written.
  char* Reserve(std::size_t n);
  void Advance(char* end);

 private:
  OutputFile& file_;
  TableStyle style_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Room FormatFixed needs for a width up to 16: a double's 309
// integer digits, sign, point and six decimals.
inline constexpr std::size_t kMaxFixedText = 330;

// printf's "%<width>.<decimals>lf" of value under the C locale (decimals 3 or 6; any other
// count is taken as 3), but for values that are not finite, which give +NAN, -NAN, +INF
// or -INF right-aligned in the width. Writes at out, which has room for kMaxFixedText
// bytes, and returns the end of the text.
char* FormatFixed(char* out, double value, std::size_t width, int decimals);

void WritePointHeader(TableOutput& out);
// "%12.6lf %12.6lf %10s %13.3lf %13.3lf %13.3lf\r\n"
void WritePointLine(TableOutput& out, double lon, double lat, std::string_view pointId,
                    double h, double airyDepth, double airyRoot);
// The node table's header line for a grid of this geometry: the coordinate columns are
// "Lambda[deg] Phi[deg]" for a grid in degrees and for one whose unit is not known (the
// table's historic form), "X[unit] Y[unit]" otherwise ("X[m] Y[m]", "X[US_survey_foot]":
// blanks in a unit's name become underscores).
std::string NodeHeaderFor(const GridGeometry& geometry);
void WriteNodeHeader(TableOutput& out, const GridGeometry& geometry);
// "%12.6lf %12.6lf %13.3lf %13.3lf %13.3lf\r\n"
void WriteNodeLine(TableOutput& out, double x, double y, double h, double airyDepth,
                   double airyRoot);
// The line of a blank node: x and y as in WriteNodeLine, then kBlankNodeText in each of the
// three value columns, whatever height marked the node blank.
void WriteBlankNodeLine(TableOutput& out, double x, double y);

// What a blank node shows in every value column: the single-precision blank value in full,
// so that one test finds a blank in any column.
inline constexpr char kBlankNodeText[] = "170141000918782798866653488190622531584.000";

// The pieces of a node line, for writers that format each coordinate once and assemble
// the lines themselves; each writes at out and returns the end of its text.
// A coordinate, "%12.6lf": at most kMaxFixedText bytes.
char* PutNodeCoordinate(char* out, double value);
// What follows x and y: " %13.3lf %13.3lf %13.3lf\r\n", at most kMaxNodeValuesText bytes.
char* PutNodeValues(char* out, double h, double airyDepth, double airyRoot);
// The same for a blank node.
char* PutBlankNodeValues(char* out);
inline constexpr std::size_t kMaxNodeValuesText = 3 * (kMaxFixedText + 1) + 2;

// The tables of the models beyond the plain Airy one: the same leading columns (position,
// point identifier, height), then one column a quantity the model computes, each named
// in the header and written "%13.<decimals>lf". A blank node shows kBlankNodeText in
// every value column, the height's included.
struct TableColumn {
  std::string name;  // "Ret[m]", "Density[g.cm-3]" ...
  int decimals = 3;  // 3 or 6
};
void WriteModelPointHeader(TableOutput& out, const std::vector<TableColumn>& columns);
void WriteModelPointLine(TableOutput& out, double lon, double lat, std::string_view pointId,
                         double h, std::span<const double> values,
                         const std::vector<TableColumn>& columns);
// The header of the node table of geometry (NodeHeaderFor) with the model's columns.
void WriteModelNodeHeader(TableOutput& out, const GridGeometry& geometry,
                          const std::vector<TableColumn>& columns);
// values: one a column; blank: the node has no height.
void WriteModelNodeLine(TableOutput& out, double x, double y, double h,
                        std::span<const double> values, const std::vector<TableColumn>& columns,
                        bool blank);

}  // namespace palvick
