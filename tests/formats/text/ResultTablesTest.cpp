#include "formats/text/ResultTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"
#include "formats/GridValues.h"

namespace palvick {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Random values per format: the sanitizer tree checks fewer, the optimised tree millions.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomValues = 60'000;
#else
constexpr int kRandomValues = 2'000'000;
#endif

std::string Fixed(double value, std::size_t width, int decimals) {
  char text[kMaxFixedText];
  return std::string(text, FormatFixed(text, value, width, decimals));
}

std::string Printf(const char* format, double value) {
  char text[400];
  const int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, static_cast<std::size_t>(length));
}

// Values of every kind the tables meet: plain decimals, exact binary fractions (which
// hold the true ties at the last decimal), random bit patterns over a wide range, values
// around the column widths and the width where the exact fast path hands over.
double RandomValue(std::mt19937_64& random) {
  std::uniform_int_distribution<int> kind(0, 6);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double sign = (random() & 1) != 0 ? -1.0 : 1.0;
  switch (kind(random)) {
    case 0: {  // a decimal with a few more digits than shown, near a rounding edge
      const std::int64_t digits = static_cast<std::int64_t>(random() % 100'000'000'000ULL);
      return sign * static_cast<double>(digits) / std::pow(10.0, static_cast<int>(random() % 12));
    }
    case 1: {  // n / 2^j: exact halves at the last decimal, e.g. 0.0625 with 3 decimals
      const double n = static_cast<double>(random() % (std::uint64_t{1} << 40));
      return sign * std::ldexp(n, -static_cast<int>(random() % 30));
    }
    case 2: {  // any bit pattern from about 1e-12 to 1e17
      const std::uint64_t exponent = 983 + random() % 74;
      const std::uint64_t bits = (exponent << 52) | (random() & ((std::uint64_t{1} << 52) - 1));
      return sign * std::bit_cast<double>(bits);
    }
    case 3:  // any finite bit pattern at all
      for (;;) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
          return value;
        }
      }
    case 4:  // around the widths where the columns widen
      return sign * std::pow(10.0, 4 + static_cast<int>(random() % 6)) *
             (0.999 + unit(random) * 0.002);
    case 5:  // around 2^43, where the exact integer path hands over
      return sign * std::ldexp(1.0 + unit(random), 42 + static_cast<int>(random() % 2));
    default:  // grid values: floats widened
      return sign * static_cast<double>(static_cast<float>(unit(random) * 9000.0));
  }
}

TEST(FormatFixed, MatchesPrintfOnRandomValues) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < kRandomValues; ++i) {
    const double value = RandomValue(random);
    const std::string six = Fixed(value, 12, 6);
    const std::string three = Fixed(value, 13, 3);
    if (six != Printf("%12.6lf", value) || three != Printf("%13.3lf", value)) {
      ADD_FAILURE() << "value " << std::hexfloat << value << ": " << six << " | " << three
                    << " vs " << Printf("%12.6lf", value) << " | " << Printf("%13.3lf", value);
      return;
    }
  }
}

TEST(FormatFixed, MatchesPrintfOnChosenValues) {
  const double values[] = {
      0.0,        -0.0,         0.0005,      0.0015,         0.0625,     0.1875,
      -0.0625,    0.0078125,    -0.0078125,  0.5e-6,         -0.4e-3,    -0.0004999,
      2.5,        1e-320,       -1e-320,     0.9995,         0.9999995,  999999.9999995,
      1e9,        999999999.9995, -1e8,      -99999999.9995, 1e5,        99999.9999995,
      -1e4,       -9999.9999995, 8796093022207.999, 8796093022208.0, 1.7976931348623157e308,
      4503599627370495.5, 1.70141e38, static_cast<double>(kBlankValue), -30000.0,
      7852.941176470588, -37852.94117647059, -19329.41176470588,
  };
  for (const double value : values) {
    SCOPED_TRACE(Printf("%.17g", value));
    EXPECT_EQ(Fixed(value, 12, 6), Printf("%12.6lf", value));
    EXPECT_EQ(Fixed(value, 13, 3), Printf("%13.3lf", value));
  }
}

TEST(FormatFixed, ValuesThatAreNotFiniteKeepTheirWidth) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Fixed(nan, 12, 6), "        +NAN");
  EXPECT_EQ(Fixed(-nan, 13, 3), "         -NAN");
  EXPECT_EQ(Fixed(inf, 13, 3), "         +INF");
  EXPECT_EQ(Fixed(-inf, 12, 6), "        -INF");
}

// Writes through a real output file, as a run does, and returns the bytes.
std::string Table(const std::function<void(TableOutput&)>& write,
                  TableStyle style = TableStyle::kFixedWidth) {
  TempDir dir;
  OutputFile file;
  EXPECT_TRUE(file.Open(dir.File("table.dat")));
  TableOutput out(file, style);
  write(out);
  EXPECT_TRUE(out.Flush());
  EXPECT_TRUE(file.Commit());
  return ReadFile(dir.File("table.dat"));
}

TEST(ResultTables, PointTableLayout) {
  const std::string table = Table([](TableOutput& out) {
    WritePointHeader(out);
    WritePointLine(out, 17.25, -3.5, "P1", 1000.0, -37852.941176470588, 7852.941176470588);
    WritePointLine(out, 0.0, 0.0, "", 0.0, 0.0, 0.0);
    WritePointLine(out, 1.0, 2.0, "ABCDEFGHIJ", 3.0, 4.0, 5.0);
    WritePointLine(out, 1.0, 2.0, "Station 1 north", 3.0, 4.0, 5.0);
    WritePointLine(out, 123456.0, -10000.0, "x", 1e9, -1e8, 1.70141e38);
  });
  EXPECT_EQ(table,
            " Lambda[deg]     Phi[deg]      Point    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n"
            "   17.250000    -3.500000         P1      1000.000    -37852.941      7852.941\r\n"
            "    0.000000     0.000000                    0.000         0.000         0.000\r\n"
            "    1.000000     2.000000 ABCDEFGHIJ         3.000         4.000         5.000\r\n"
            "    1.000000     2.000000 Station 1 north         3.000         4.000         5.000\r\n"
            "123456.000000 -10000.000000          x 1000000000.000 -100000000.000 "
            "170141000000000007096036300471486382080.000\r\n");
}

TEST(ResultTables, NodeTableLayout) {
  const std::string table = Table([](TableOutput& out) {
    WriteNodeHeader(out, GridGeometry{});
    WriteNodeLine(out, 17.25, -3.5, 1000.0, -37852.941176470588, 7852.941176470588);
    WriteNodeLine(out, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN(),
                  -std::numeric_limits<double>::infinity(), 0.0);
  });
  EXPECT_EQ(table,
            " Lambda[deg]     Phi[deg]    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n"
            "   17.250000    -3.500000      1000.000    -37852.941      7852.941\r\n"
            "    1.000000     2.000000          +NAN          -INF         0.000\r\n");
}

// The CSV tables: the same names and decimals, no padding; identifiers quoted only when
// they hold a separator, a quote or a line end; a blank node's values empty; values that
// are not finite as Python reads them.
TEST(ResultTables, CsvLayout) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<TableColumn> columns = {{"Density[g.cm-3]", 6}, {"Ret[m]", 3}};
  const std::string points = Table(
      [&](TableOutput& out) {
        WritePointHeader(out);
        WritePointLine(out, 17.25, -3.5, "P1", 1000.0, -37852.941176470588, 7852.941176470588);
        WritePointLine(out, 1.0, 2.0, "Station 1 north", 3.0, kNaN, -kInf);
        WritePointLine(out, 1.0, 2.0, "say \"hi\", twice", 3.0, 4.0, kInf);
        WritePointLine(out, 1.0, 2.0, "", 3.0, 4.0, 5.0);
        WriteModelPointHeader(out, columns);
        WriteModelPointLine(out, 1.0, 2.0, "a,b", 3.0, std::vector<double>{2.745098, 12.5},
                            columns);
      },
      TableStyle::kCsv);
  EXPECT_EQ(points,
            "Lambda[deg],Phi[deg],Point,Height[m],Airy_depth[m],Airy_depth[m.a.s]\r\n"
            "17.250000,-3.500000,P1,1000.000,-37852.941,7852.941\r\n"
            "1.000000,2.000000,Station 1 north,3.000,nan,-inf\r\n"
            "1.000000,2.000000,\"say \"\"hi\"\", twice\",3.000,4.000,inf\r\n"
            "1.000000,2.000000,,3.000,4.000,5.000\r\n"
            "Lambda[deg],Phi[deg],Point,Height[m],Density[g.cm-3],Ret[m]\r\n"
            "1.000000,2.000000,\"a,b\",3.000,2.745098,12.500\r\n");
  GridGeometry metres;
  metres.xyUnit = "US survey foot";
  const std::string nodes = Table(
      [&](TableOutput& out) {
        WriteNodeHeader(out, metres);
        WriteNodeLine(out, 17.25, -3.5, 1000.0, -37852.941176470588, 7852.941176470588);
        WriteBlankNodeLine(out, 1.0, 2.0);
        WriteModelNodeHeader(out, GridGeometry{}, columns);
        WriteModelNodeLine(out, 1.0, 2.0, 3.0, std::vector<double>{2.8, -1.0}, columns, false);
        WriteModelNodeLine(out, 1.0, 2.0, kNaN, std::vector<double>{kNaN, kNaN}, columns, true);
      },
      TableStyle::kCsv);
  EXPECT_EQ(nodes,
            "X[US_survey_foot],Y[US_survey_foot],Height[m],Airy_depth[m],Airy_depth[m.a.s]\r\n"
            "17.250000,-3.500000,1000.000,-37852.941,7852.941\r\n"
            "1.000000,2.000000,,,\r\n"
            "Lambda[deg],Phi[deg],Height[m],Density[g.cm-3],Ret[m]\r\n"
            "1.000000,2.000000,3.000,2.800000,-1.000\r\n"
            "1.000000,2.000000,,,\r\n");
}

TEST(ResultTables, HeaderAloneWhenNoLineFollows) {
  EXPECT_EQ(Table([](TableOutput& out) { WriteNodeHeader(out, GridGeometry{}); }),
            " Lambda[deg]     Phi[deg]    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n");
}

// The coordinate columns are named after the grid's unit: degrees and an unknown unit keep
// the historic names, any other unit is named, as one word a column.
TEST(ResultTables, NodeHeaderNamesTheGridUnit) {
  struct Case {
    const char* unit;
    const char* coordinates;
  };
  const Case cases[] = {
      {"", " Lambda[deg]     Phi[deg]"},
      {"degrees", " Lambda[deg]     Phi[deg]"},
      {"Degree", " Lambda[deg]     Phi[deg]"},
      {"m", "        X[m]         Y[m]"},
      {"ft", "       X[ft]        Y[ft]"},
      {"US survey foot", "X[US_survey_foot] Y[US_survey_foot]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    GridGeometry geometry;
    geometry.xyUnit = c.unit;
    const std::string expected =
        std::string(c.coordinates) + "    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n";
    EXPECT_EQ(NodeHeaderFor(geometry), expected);
    EXPECT_EQ(Table([&](TableOutput& out) { WriteNodeHeader(out, geometry); }), expected);
  }
}

// Many lines cross the buffer's end many times; every byte must arrive in order.
TEST(ResultTables, ManyLinesMatchPrintfLineByLine) {
  std::mt19937_64 random(7);
  std::string expected;
  const std::string table = Table([&](TableOutput& out) {
    char line[2000];
    for (int i = 0; i < 40'000; ++i) {
      const double v[5] = {RandomValue(random), RandomValue(random), RandomValue(random),
                           RandomValue(random), RandomValue(random)};
      if (i % 2 == 0) {
        WriteNodeLine(out, v[0], v[1], v[2], v[3], v[4]);
        std::snprintf(line, sizeof line, "%12.6lf %12.6lf %13.3lf %13.3lf %13.3lf\r\n", v[0],
                      v[1], v[2], v[3], v[4]);
      } else {
        const std::string id(random() % 14, 'a');
        WritePointLine(out, v[0], v[1], id, v[2], v[3], v[4]);
        std::snprintf(line, sizeof line, "%12.6lf %12.6lf %10s %13.3lf %13.3lf %13.3lf\r\n",
                      v[0], v[1], id.c_str(), v[2], v[3], v[4]);
      }
      expected += line;
    }
  });
  EXPECT_TRUE(table == expected);
}

}  // namespace
}  // namespace palvick
