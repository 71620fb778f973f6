/*
 * Formats point and node records as lines of a fixed-width or CSV table and gathers them in
 * TableOutput's buffer. A line writer asks Reserve for an upper bound of the line's bytes, passes
 * a raw pointer through Put functions that each return the end of their text, and closes with
 * Advance. Nothing checks bounds in between, so the bound must cover the longest possible text. A
 * failed write is remembered in TableOutput and shown by Flush or Failed, not by the line writers.
 * The last lines reach the file only when the caller calls Flush.
 */
#include "formats/text/ResultTables.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace palvick {

namespace {

// A starting size, not a limit: Reserve grows the buffer when a single request is larger.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

constexpr std::size_t kMaxNumberText = kMaxFixedText;

// CSV and model headers are derived from this text: CsvHeader splits it at blanks and
// WriteModelHeader cuts it after "Height[m]", so no name may hold a blank and that one must stay.
constexpr char kPointHeader[] =
    " Lambda[deg]     Phi[deg]      Point    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n";
constexpr char kNodeValuesHeader[] = "    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n";

// The two digits of a number p below 100 stand at 2p and 2p + 1: 47 is read from places 94 and 95.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exact for n up to 19; 10^20 no longer fits in 64 bits.
constexpr std::uint64_t PowerOfTen(int n) {
  std::uint64_t result = 1;
  while (n-- > 0) {
    result *= 10;
  }
  return result;
}

// Zero counts as one digit, which gives 0.5 its leading "0". The test on digits comes first
// because bound wraps round after 10^19 and must not be compared again.
int DecimalDigits(std::uint64_t n) {
  int digits = 1;
  for (std::uint64_t bound = 10; digits < 20 && n >= bound; bound *= 10) {
    ++digits;
  }
  return digits;
}

// Writes n as exactly count digits ending just before end (leading zeros included).
void PutDigitsBackward(char* end, std::uint64_t n, int count) {
  // Working from the low end, 7 with count 3 stores "07", then the single digit "0", giving "007".
  // Digits of n beyond count would be lost, so callers pass the exact count or a remainder that
  // fits.
  while (count >= 2) {
    const std::size_t pair = static_cast<std::size_t>(n % 100) * 2;
    n /= 100;
    end -= 2;
    end[0] = kDigitPairs[pair];
    end[1] = kDigitPairs[pair + 1];
    count -= 2;
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + n % 10);
  }
}

// PutFixed copies this in one piece, so a width greater than its length would leave bytes of the
// padding unset.
constexpr char kSpaces[] = "                ";  // at least the widest column

// Text longer than width is written whole, never cut, so out needs room for the larger of the two.
// No terminating zero is added.
char* PutPadded(char* out, const char* text, std::size_t length, std::size_t width) {
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, text, length);
  return out + length;
}

// printf's "%<width>.<Decimals>f" under the C locale, but for the texts of values that are
// not finite. Values below 2^43 are rounded exactly here: the double is m * 2^-s, so
// m * 10^Decimals (below 2^73) shifted right by s is the scaled value, and the bits shifted
// out decide the rounding, half to even as the C library does. Larger values, rare in
// practice (a blank node), go through std::to_chars, which is exact as well.
template <int Decimals>
char* PutFixed(char* out, double value, std::size_t width) {
  constexpr std::uint64_t kScale = PowerOfTen(Decimals);
  // Working on the bits keeps the sign of -0.0 and of a NaN, which a comparison with zero would
  // miss.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);

  if (exponentBits == 0x7FF) [[unlikely]] {
    const char* text = fraction != 0 ? (negative ? "-NAN" : "+NAN") : (negative ? "-INF" : "+INF");
    return PutPadded(out, text, 4, width);
  }
  // Below 2^43 the scaled value stays under 2^43 * 10^6, less than 2^63, so it fits the 64 bits of
  // scaled even after rounding up.
  if (exponentBits >= 1023 + 43) [[unlikely]] {
    char text[kMaxNumberText];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, Decimals);
    return PutPadded(out, text, static_cast<std::size_t>(result.ptr - text), width);
  }

  // Normal numbers have an implied top bit that is not stored; zero and subnormal numbers have
  // none and share the fixed scale 2^-1074.
  const std::uint64_t mantissa =
      exponentBits == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
  const int shift = exponentBits == 0 ? 1074 : 1075 - exponentBits;  // at least 10 here
  std::uint64_t scaled = 0;
  // The limit also keeps the shift within the 128-bit type: shifting by 1074, as for zero, would
  // be undefined.
  if (shift < 74) {
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kScale;
    scaled = static_cast<std::uint64_t>(product >> shift);
    const unsigned __int128 rest = product - (static_cast<unsigned __int128>(scaled) << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // With three decimals 0.0625 scales to 62.5, an exact tie, and stays at the even 62 ("0.062");
    // 0.1875 scales to 187.5 and goes up to 188 ("0.188").
    if (rest > half || (rest == half && (scaled & 1) != 0)) {
      ++scaled;
    }
  }
  // Otherwise the product is below 2^73 and so below half a unit: it rounds to 0.

  const std::uint64_t integer = scaled / kScale;
  // The split comes after the rounding so that a carry reaches the integer part: 0.9996 with three
  // decimals is scaled to 1000 and gives "1.000".
  const std::uint64_t decimals = scaled % kScale;
  const int integerDigits = DecimalDigits(integer);
  // The sign counts even when all digits round to zero: -0.0001 with three decimals is "-0.000",
  // as printf writes it.
  const std::size_t length =
      static_cast<std::size_t>(negative) + static_cast<std::size_t>(integerDigits) + 1 + Decimals;
  // For 12.5 with six decimals in width 12 the text takes 9 bytes and out moves on by 3. The copy
  // stores all of kSpaces however small the padding, so out needs at least that much room.
  if (length < width) {
    // One fixed-size store of spaces; the digits overwrite what lies past the padding.
    std::memcpy(out, kSpaces, sizeof kSpaces - 1);
    out += width - length;
  }
  if (negative) {
    *out++ = '-';
  }
  PutDigitsBackward(out + integerDigits, integer, integerDigits);
  out += integerDigits;
  *out++ = '.';
  PutDigitsBackward(out + Decimals, decimals, Decimals);
  return out + Decimals;
}

char* PutLineEnd(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

// A CSV field of a value: fixed-point without padding, or nan, inf, -inf.
template <int Decimals>
char* PutCsvNumber(char* out, double value) {
  // The sign of a NaN is dropped here, while PutFixed would show it.
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return out + 3;
  }
  if (std::isinf(value)) {
    const std::string_view text = value > 0 ? "inf" : "-inf";
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  // Width 0 makes the padding test in PutFixed fail for every length.
  return PutFixed<Decimals>(out, value, 0);
}

char* PutCsvNumber(char* out, double value, int decimals) {
  return decimals == 6 ? PutCsvNumber<6>(out, value) : PutCsvNumber<3>(out, value);
}

// Room a CSV identifier may take: every byte a doubled quote, and the two around it.
std::size_t CsvTextRoom(std::string_view text) { return 2 * text.size() + 2; }

// An identifier as a CSV field: in double quotes, its own doubled, when it holds a
// separator, a quote or a line end; as it is otherwise.
char* PutCsvText(char* out, std::string_view text) {
  // An empty identifier takes this path too and leaves an empty field without quotes.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  // An identifier a"b comes out as "a""b", the outer quotes included.
  for (const char c : text) {
    if (c == '"') {
      *out++ = '"';
    }
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// The fixed-width header's names, one a field.
std::string CsvHeader(std::string_view fixedWidth) {
  std::string header;
  // CR and LF count as blanks, so the line end of the source header yields no name and ends the
  // loop; a fresh one is added at the end.
  std::size_t start = fixedWidth.find_first_not_of(" \r\n");
  while (start != std::string_view::npos) {
    const std::size_t end = fixedWidth.find_first_of(" \r\n", start);
    if (!header.empty()) {
      header += ',';
    }
    // When the last name runs to the end of the text, end is npos and substr clamps the oversized
    // count to what is left.
    header.append(fixedWidth.substr(start, end - start));
    start = end == std::string_view::npos ? end : fixedWidth.find_first_not_of(" \r\n", end);
  }
  return header + "\r\n";
}

void PutText(TableOutput& out, std::string_view text) {
  char* p = out.Reserve(text.size());
  std::memcpy(p, text.data(), text.size());
  out.Advance(p + text.size());
}

// A point line: position, identifier, height and values, in CSV.
void PutCsvPointLine(TableOutput& out, double lon, double lat, std::string_view pointId,
                     double h, std::span<const double> values,
                     std::span<const TableColumn> columns) {
  // Each number is counted with one separator; the last 4 bytes cover the identifier's comma and
  // the line end.
  char* p = out.Reserve((3 + values.size()) * (kMaxNumberText + 1) + CsvTextRoom(pointId) + 4);
  p = PutCsvNumber<6>(p, lon);
  *p++ = ',';
  p = PutCsvNumber<6>(p, lat);
  *p++ = ',';
  p = PutCsvText(p, pointId);
  *p++ = ',';
  p = PutCsvNumber<3>(p, h);
  for (std::size_t k = 0; k < values.size(); ++k) {
    *p++ = ',';
    // columns is indexed by the place in values, so it must have at least as many entries.
    p = PutCsvNumber(p, values[k], columns[k].decimals);
  }
  out.Advance(PutLineEnd(p));
}

// A node line in CSV; a blank node has its height and values empty.
void PutCsvNodeLine(TableOutput& out, double x, double y, double h,
                    std::span<const double> values, std::span<const TableColumn> columns,
                    bool blank) {
  char* p = out.Reserve((3 + values.size()) * (kMaxNumberText + 1) + 2);
  p = PutCsvNumber<6>(p, x);
  *p++ = ',';
  p = PutCsvNumber<6>(p, y);
  *p++ = ',';
  // Only the texts are left out, not the commas, so a blank line keeps its number of fields: with
  // two values it reads "x,y,,,".
  if (!blank) {
    p = PutCsvNumber<3>(p, h);
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    *p++ = ',';
    if (!blank) {
      p = PutCsvNumber(p, values[k], columns[k].decimals);
    }
  }
  out.Advance(PutLineEnd(p));
}

// The plain table's two values after the height.
const TableColumn kAiryColumns[] = {{"Airy_depth[m]", 3}, {"Airy_depth[m.a.s]", 3}};

}  // namespace

// Turns the run-time count of decimals into one of the two compiled forms of PutFixed, whose scale
// is a constant.
char* FormatFixed(char* out, double value, std::size_t width, int decimals) {
  return decimals == 6 ? PutFixed<6>(out, value, width) : PutFixed<3>(out, value, width);
}

// The vector has its full size from the start and used_ tells how much of it is filled. The file
// is held by reference and must outlive this object.
TableOutput::TableOutput(OutputFile& file, TableStyle style)
    : file_(file), style_(style), buffer_(kBufferSize) {}

// After one failure nothing more is written and the buffer is still emptied, so writers may carry
// on without checks and the table never resumes after a gap.
bool TableOutput::Flush() {
  if (used_ > 0 && !failed_ && !file_.Write(buffer_.data(), used_)) {
    failed_ = true;
  }
  used_ = 0;
  return !failed_;
}

// The pointer holds only until the next Reserve, which may flush or move the buffer. Reserving
// alone claims nothing: used_ changes in Advance, so a generous bound wastes no bytes in the file.
char* TableOutput::Reserve(std::size_t n) {
  if (buffer_.size() - used_ < n) {
    (void)Flush();
    // The flush has set used_ to 0, so the whole buffer is free and only n itself has to fit.
    if (buffer_.size() < n) {
      buffer_.resize(n);
    }
  }
  return buffer_.data() + used_;
}

// end is an absolute position, which must come from the pointer the latest Reserve returned.
void TableOutput::Advance(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

void WritePointHeader(TableOutput& out) {
  if (out.Style() == TableStyle::kCsv) {
    PutText(out, CsvHeader(kPointHeader));
    return;
  }
  char* p = out.Reserve(sizeof kPointHeader);
  // sizeof counts the terminating zero, which must not get into the table.
  std::memcpy(p, kPointHeader, sizeof kPointHeader - 1);
  out.Advance(p + sizeof kPointHeader - 1);
}

void WritePointLine(TableOutput& out, double lon, double lat, std::string_view pointId,
                    double h, double airyDepth, double airyRoot) {
  if (out.Style() == TableStyle::kCsv) {
    const double values[] = {airyDepth, airyRoot};
    PutCsvPointLine(out, lon, lat, pointId, h, values, kAiryColumns);
    return;
  }
  // The extra 16 bytes cover a short identifier's padding to 10, its separator and the line end.
  char* p = out.Reserve(5 * (kMaxNumberText + 1) + pointId.size() + 16);
  p = PutFixed<6>(p, lon, 12);
  *p++ = ' ';
  p = PutFixed<6>(p, lat, 12);
  *p++ = ' ';
  // The width counts bytes, as printf's does, so an identifier with multi-byte UTF-8 characters
  // looks narrower than the column.
  p = PutPadded(p, pointId.data(), pointId.size(), 10);
  *p++ = ' ';
  p = PutFixed<3>(p, h, 13);
  *p++ = ' ';
  p = PutFixed<3>(p, airyDepth, 13);
  *p++ = ' ';
  p = PutFixed<3>(p, airyRoot, 13);
  out.Advance(PutLineEnd(p));
}

std::string NodeHeaderFor(const GridGeometry& geometry) {
  std::string x = "Lambda[deg]";
  std::string y = "Phi[deg]";
  if (!geometry.xyUnit.empty() && !XyInDegrees(geometry)) {
    // One word per column, so that a header split at blanks names every column.
    std::string unit = geometry.xyUnit;
    std::replace(unit.begin(), unit.end(), ' ', '_');
    x = "X[" + unit + "]";
    y = "Y[" + unit + "]";
  }
  std::string header;
  // The size test guards an unsigned subtraction: "X[m]" gets 8 blanks, but "X[US_survey_foot]"
  // has 17 characters, and 12 - 17 would wrap to a huge count.
  header.append(x.size() < 12 ? 12 - x.size() : 0, ' ').append(x).push_back(' ');
  header.append(y.size() < 12 ? 12 - y.size() : 0, ' ').append(y);
  return header + kNodeValuesHeader;
}

void WriteNodeHeader(TableOutput& out, const GridGeometry& geometry) {
  const std::string header = out.Style() == TableStyle::kCsv ? CsvHeader(NodeHeaderFor(geometry))
                                                             : NodeHeaderFor(geometry);
  char* p = out.Reserve(header.size());
  std::memcpy(p, header.data(), header.size());
  out.Advance(p + header.size());
}

char* PutNodeCoordinate(char* out, double value) { return PutFixed<6>(out, value, 12); }

// Starts with the separator after y, so the caller must not add one.
char* PutNodeValues(char* out, double h, double airyDepth, double airyRoot) {
  *out++ = ' ';
  out = PutFixed<3>(out, h, 13);
  *out++ = ' ';
  out = PutFixed<3>(out, airyDepth, 13);
  *out++ = ' ';
  out = PutFixed<3>(out, airyRoot, 13);
  return PutLineEnd(out);
}

char* PutBlankNodeValues(char* out) {
  // The blank text is wider than the 13 of a value column, so it needs no padding.
  constexpr std::size_t kLength = sizeof kBlankNodeText - 1;
  for (int column = 0; column < 3; ++column) {
    *out++ = ' ';
    std::memcpy(out, kBlankNodeText, kLength);
    out += kLength;
  }
  return PutLineEnd(out);
}

void WriteNodeLine(TableOutput& out, double x, double y, double h, double airyDepth,
                   double airyRoot) {
  if (out.Style() == TableStyle::kCsv) {
    const double values[] = {airyDepth, airyRoot};
    PutCsvNodeLine(out, x, y, h, values, kAiryColumns, false);
    return;
  }
  char* p = out.Reserve(2 * (kMaxFixedText + 1) + kMaxNodeValuesText);
  p = PutNodeCoordinate(p, x);
  *p++ = ' ';
  p = PutNodeCoordinate(p, y);
  out.Advance(PutNodeValues(p, h, airyDepth, airyRoot));
}

namespace {

// A header: the leading part of the plain table's header up to the height, then the names.
void WriteModelHeader(TableOutput& out, std::string_view plainHeader,
                      const std::vector<TableColumn>& columns) {
  // The 9 is the length of "Height[m]". The plain Airy names after it are cut off, and plainHeader
  // must contain that name for the cut to work.
  const std::string_view lead = plainHeader.substr(0, plainHeader.find("Height[m]") + 9);
  std::string header(lead);
  for (const TableColumn& column : columns) {
    header.append(" ").append(column.name);
  }
  header.append("\r\n");
  if (out.Style() == TableStyle::kCsv) {
    // CsvHeader splits at blanks, so a column name with a blank in it would turn into two fields.
    header = CsvHeader(header);
  }
  char* p = out.Reserve(header.size());
  std::memcpy(p, header.data(), header.size());
  out.Advance(p + header.size());
}

char* PutModelValues(char* p, std::span<const double> values,
                     const std::vector<TableColumn>& columns) {
  // columns sets the number of values written: values must hold at least as many, and further ones
  // are ignored.
  for (std::size_t k = 0; k < columns.size(); ++k) {
    *p++ = ' ';
    p = FormatFixed(p, values[k], 13, columns[k].decimals);
  }
  return PutLineEnd(p);
}

}  // namespace

void WriteModelPointHeader(TableOutput& out, const std::vector<TableColumn>& columns) {
  WriteModelHeader(out, {kPointHeader, sizeof kPointHeader - 1}, columns);
}

void WriteModelPointLine(TableOutput& out, double lon, double lat, std::string_view pointId,
                         double h, std::span<const double> values,
                         const std::vector<TableColumn>& columns) {
  if (out.Style() == TableStyle::kCsv) {
    // The CSV writer loops over the values, so the span is cut to one per column; first requires
    // that many to be there.
    PutCsvPointLine(out, lon, lat, pointId, h, values.first(columns.size()), columns);
    return;
  }
  char* p = out.Reserve((3 + columns.size()) * (kMaxNumberText + 1) + pointId.size() + 16);
  p = PutFixed<6>(p, lon, 12);
  *p++ = ' ';
  p = PutFixed<6>(p, lat, 12);
  *p++ = ' ';
  p = PutPadded(p, pointId.data(), pointId.size(), 10);
  *p++ = ' ';
  p = PutFixed<3>(p, h, 13);
  out.Advance(PutModelValues(p, values, columns));
}

void WriteModelNodeHeader(TableOutput& out, const GridGeometry& geometry,
                          const std::vector<TableColumn>& columns) {
  WriteModelHeader(out, NodeHeaderFor(geometry), columns);
}

void WriteModelNodeLine(TableOutput& out, double x, double y, double h,
                        std::span<const double> values, const std::vector<TableColumn>& columns,
                        bool blank) {
  if (out.Style() == TableStyle::kCsv) {
    // The cut applies to blank nodes as well, so values must hold one entry per column even though
    // none is printed.
    PutCsvNodeLine(out, x, y, h, values.first(columns.size()), columns, blank);
    return;
  }
  char* p = out.Reserve((3 + columns.size()) * (kMaxFixedText + 1) + 2);
  p = PutNodeCoordinate(p, x);
  *p++ = ' ';
  p = PutNodeCoordinate(p, y);
  if (blank) {
    constexpr std::size_t kLength = sizeof kBlankNodeText - 1;
    // The <= adds one round for the height: two model columns give three blank texts.
    for (std::size_t column = 0; column <= columns.size(); ++column) {
      *p++ = ' ';
      std::memcpy(p, kBlankNodeText, kLength);
      p += kLength;
    }
    out.Advance(PutLineEnd(p));
    return;
  }
  *p++ = ' ';
  p = PutFixed<3>(p, h, 13);
  out.Advance(PutModelValues(p, values, columns));
}

void WriteBlankNodeLine(TableOutput& out, double x, double y) {
  if (out.Style() == TableStyle::kCsv) {
    // The zeros are never printed; their number sets how many empty fields follow the height's.
    const double values[] = {0.0, 0.0};
    PutCsvNodeLine(out, x, y, 0.0, values, kAiryColumns, true);
    return;
  }
  char* p = out.Reserve(2 * (kMaxFixedText + 1) + kMaxNodeValuesText);
  p = PutNodeCoordinate(p, x);
  *p++ = ' ';
  p = PutNodeCoordinate(p, y);
  out.Advance(PutBlankNodeValues(p));
}

}  // namespace palvick
