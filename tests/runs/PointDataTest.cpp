/*
 * Follows a text list of points from a single line to a whole run. NormaliseDataLine reduces
 * separators to single spaces and ParseDataLine turns the outcome into a PointRecord or nothing;
 * both take the same locale, which decides whether a comma parts two fields or belongs to a
 * number. The fixture fills a request with paths in its scratch folder, and its helpers hand that
 * request to RunCalc and read the output back. The tests keep three endings apart: true with a
 * result, false with or without a message, and an exception. Where an earlier result exists, a
 * failed or cancelled run must leave its bytes as they were.
 */
#include "formats/text/PointList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"
#include "runs/Calc.h"
#include "platform/Exceptions.h"

namespace palvick {
namespace {

using namespace std::string_view_literals;

using testing::InChildWithFileSizeLimit;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The case tables hold references to these two, so they live at namespace scope and outlast every
// table.
const TFormatSettings kFullStop{'.'};
const TFormatSettings kComma{','};

constexpr char kHeader[] =
    " Lambda[deg]     Phi[deg]      Point    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n";

// Leading and trailing separators vanish and runs of them shrink to one space, even inside quotes.
// A comma is a separator under kFullStop but stays in the number under kComma. Control characters
// go at the start of a line, while \x01 after a letter and \x7f at the end are kept.
TEST(NormaliseDataLine, SeparatorsBecomeSingleSpaces) {
  const struct {
    const char* line;
    const TFormatSettings& locale;
    const char* normalised;
  } cases[] = {
      {"17.25 -3.5 P1 1000", kFullStop, "17.25 -3.5 P1 1000"},
      {"\t 17.25;;-3.5\t\tP1 ;\t 1000 \t\r", kFullStop, "17.25 -3.5 P1 1000"},
      {"17.25,-3.5,P1,1000", kFullStop, "17.25 -3.5 P1 1000"},
      {"17,25;-3,5;P1;1000", kComma, "17,25 -3,5 P1 1000"},
      {"\x01\x1f a\x01 b \x7f", kFullStop, "a\x01 b \x7f"},
      {"  ;\t, ", kFullStop, ""},
      {"", kFullStop, ""},
      {"\"Station  1\"", kFullStop, "\"Station 1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NormaliseDataLine(c.line, c.locale), c.normalised);
  }
}

struct LineCase {
  // A string_view carries its own length, so the cases built with the sv suffix can hold a NUL in
  // the middle of a line.
  std::string_view line;  // as read, before normalisation
  const TFormatSettings& locale;
  // When false, no record may come back and the values below are not compared, which is why those
  // cases leave them at their defaults.
  bool gives;
  double lon = 0.0;
  double lat = 0.0;
  const char* pointId = "";
  double h = 0.0;
};

// The locale can change the meaning of a line without making it invalid: "17,25 -3,5 P1 1000"
// under kFullStop splits into 17, 25, -3, 5, P1, 1000, so the point is named "-3" and has height
// 5. Fields after the fourth are ignored. A number too large for a double rejects the line,
// whereas one too small reads as zero.
TEST(ParseDataLine, FieldsOfTheFileFormat) {
  const LineCase cases[] = {
      {"17.25 -3.5 P1 1000", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"17.25\t-3.5\tP1\t1000", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"17.25;-3.5;P1;1000", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"  17.25    -3.5  P1   1000  ", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"17.25,-3.5,P1,1000", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"17.25,-3.5,P1,1000", kComma, false},
      {"17,25 -3,5 P1 1000", kComma, true, 17.25, -3.5, "P1", 1000.0},
      {"17,25 -3,5 P1 1000", kFullStop, true, 17.0, 25.0, "-3", 5.0},
      {"lon lat point h", kFullStop, false},
      {"17.25 -3.5 P1", kFullStop, false},
      {"17.25 -3.5 P1 1000 extra 5", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"17.25 -3.5 P1 high", kFullStop, false},
      {"17.25 north P1 1000", kFullStop, false},
      {"1e400 -3.5 P1 1000", kFullStop, false},
      {"17.25 -3.5 P1 1e-400", kFullStop, true, 17.25, -3.5, "P1", 0.0},
      {"17.25 -3.5 \"Station 1\" 1000", kFullStop, true, 17.25, -3.5, "Station 1", 1000.0},
      {"17.25 -3.5 \"Station   1\" 1000", kFullStop, true, 17.25, -3.5, "Station 1", 1000.0},
      {"17.25 -3.5 \"say \"\"hi\"\"\" 1000", kFullStop, true, 17.25, -3.5, "say \"hi\"", 1000.0},
      {"17.25 -3.5 \"\" 1000", kFullStop, true, 17.25, -3.5, "", 1000.0},
      {"\"17.25\" \"-3.5\" P1 \"1000\"", kFullStop, true, 17.25, -3.5, "P1", 1000.0},
      {"17.25 -3.5 \"A\"1000", kFullStop, true, 17.25, -3.5, "A", 1000.0},
      {"17.25 -3.5 \"P1 1000", kFullStop, false},
      {"17.25 -3.5 a\"b 1000", kFullStop, true, 17.25, -3.5, "a\"b", 1000.0},
      {"17.25 -3.5 P1 10\x01" "00", kFullStop, false},
      // A NUL ends the identifier.
      {"17.25 -3.5 P\0" "1 1000"sv, kFullStop, true, 17.25, -3.5, "P", 1000.0},
      {"17.25 -3.5 \"Q\0" "1\" 1000"sv, kFullStop, true, 17.25, -3.5, "Q", 1000.0},
      {"+17.25 -3.5E1 P1 1e3", kFullStop, true, 17.25, -35.0, "P1", 1000.0},
      {"", kFullStop, false},
      {"# comment line", kFullStop, false},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<PointRecord> point =
        ParseDataLine(NormaliseDataLine(c.line, c.locale), c.locale);
    // An assertion, since a wrong outcome here would leave the comparisons below without a record
    // or without expected values.
    ASSERT_EQ(point.has_value(), c.gives);
    if (point) {
      EXPECT_EQ(point->lon, c.lon);
      EXPECT_EQ(point->lat, c.lat);
      EXPECT_EQ(point->PointId(), c.pointId);
      EXPECT_EQ(point->h, c.h);
      // The identifier must also end in a NUL at its stated length, so that it can be used as a C
      // string.
      EXPECT_EQ(point->pointId[point->pointIdLength], '\0');
    }
  }
}

// At most 99 bytes of an identifier are kept, and a UTF-8 character that does not fit whole is
// dropped whole. With 97 letters the three-byte sign would end at byte 100, so 97 bytes remain;
// with 96 it ends at 99 and stays, and the "d" after it goes.
TEST(ParseDataLine, LongIdentifierIsCutOnACharacterBoundary) {
  const std::string ascii(150, 'a');
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const struct {
    std::string id;
    std::string kept;
  } cases[] = {
      {ascii, std::string(99, 'a')},
      {std::string(99, 'b'), std::string(99, 'b')},
      {std::string(97, 'c') + euro + "d", std::string(97, 'c')},
      {std::string(96, 'c') + euro + "d", std::string(96, 'c') + euro},
      {std::string(98, 'c') + euro, std::string(98, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.size());
    // The line already has single spaces, so it needs no normalising.
    const std::optional<PointRecord> point =
        ParseDataLine("1 2 " + c.id + " 3 4", kFullStop);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->PointId(), c.kept);
    // The height must come from the field after the full identifier, not from the point where the
    // identifier was cut; the 4 is a surplus field.
    EXPECT_EQ(point->h, 3.0);
  }
}

// Coordinates and heights as point files write them must convert correctly rounded,
// whatever path the conversion takes: the same double as the C++ library's reading.
TEST(ParseDataLine, NumbersConvertCorrectlyRounded) {
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 random(99);
  for (int i = 0; i < 200'000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 19);
    std::string number = (random() & 1) != 0 ? "-" : "";
    // The range runs from 0 to digits inclusive. 0 puts the point before the first digit, as in
    // ".123"; a value equal to digits is never reached by the loop below, which leaves an integer.
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) {
        number += '.';
      }
      number += static_cast<char>('0' + random() % 10);
    }
    if (random() % 4 == 0) {
      // Exponents run from -30 to 29. With at most 19 digits the values stay well inside the range
      // of a double, so from_chars has no overflow or underflow to report.
      number += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
    }
    std::string comma = number;
    std::replace(comma.begin(), comma.end(), '.', ',');
    double expected = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), expected);
    // The full stop form is read as the longitude and the comma form as the latitude, so both
    // fields and both decimal signs are checked against the same double.
    const std::optional<PointRecord> full = ParseDataLine(number + " 0 P 0", kFullStop);
    const std::optional<PointRecord> decimalComma = ParseDataLine("0 " + comma + " P 0", kComma);
    // Assertions stop at the first bad number rather than reporting up to 200,000 of them; the
    // text is streamed out to identify it.
    ASSERT_TRUE(full.has_value() && decimalComma.has_value()) << number;
    ASSERT_EQ(full->lon, expected) << number;
    ASSERT_EQ(decimalComma->lat, expected) << comma;
  }
}

// A scratch folder with a data file and a request for a point run into it.
class PointRun : public ::testing::Test {
 protected:
  // Sets just the kind of input and the two paths. Densities and depth keep the request's defaults
  // unless a test replaces them.
  PointRun() {
    request.inputType = InputType::kPoints;
    request.dataName = dir.File("points.txt");
    request.outName = dir.File("points_airy_depth.dat");
  }

  // Messages go to the fixture's recorder, which is not emptied here: a test that compares the
  // texts of several runs clears them between runs.
  bool Run(const TFormatSettings& locale = kFullStop) {
    return RunCalc(request, messages, locale);
  }

  // The exception text of a run that throws, or "" when it does not.
  std::string RunError(const TFormatSettings& locale = kFullStop) {
    try {
      // The result is dropped, so an empty string from this helper means that nothing was thrown,
      // not that the run succeeded.
      Run(locale);
    } catch (const Exception& error) {
      return error.Message();
    }
    return "";
  }

  std::string Output() const { return ReadFile(request.outName); }

  // GoogleTest builds a new fixture for each test, so changes to the request or the recorded
  // messages do not reach the next one.
  TempDir dir;
  RunRequest request;
  RecordedMessages messages;
};

// Builds one expected row, rounding to the output's decimals: a depth of -37852.941176 becomes
// -37852.941. The widths are minimums, so a longer identifier widens the row.
std::string Line(double lon, double lat, const char* id, double h, double depth,
                 double root) {
  char text[400];
  std::snprintf(text, sizeof text, "%12.6lf %12.6lf %10s %13.3lf %13.3lf %13.3lf\r\n", lon, lat,
                id, h, depth, root);
  return text;
}

// Asked between blocks, the run stops at once: no message, no output, nothing changed.
TEST_F(PointRun, CancelledRunLeavesTheEarlierResult) {
  struct CancellingMessages : RecordedMessages {
    // Answers false twice and true from the third call on. The count of exactly 3 checked below
    // shows that the run does not ask again once it is told to stop.
    bool CancelRequested() override { return ++asked > 2; }
    int asked = 0;
  } cancelling;
  std::string data;
  // Four MiB of lines of 19 bytes give the run enough blocks to reach the third question before
  // the data ends.
  while (data.size() < (std::size_t{4} << 20)) {
    data += "17.25 -3.5 P1 1000\n";
  }
  WriteFile(request.dataName, data);
  WriteFile(request.outName, "earlier");
  EXPECT_FALSE(RunCalc(request, cancelling, kFullStop));
  EXPECT_TRUE(cancelling.texts.empty());
  EXPECT_EQ(cancelling.asked, 3);
  EXPECT_EQ(Output(), "earlier");
  // The listing would reveal a partly written file left behind under another name.
  EXPECT_EQ(dir.Listing(), "points.txt\npoints_airy_depth.dat\n");
}

// Every case of the format in one file: a byte-order mark, headings, comments, tabs,
// semicolons, commas, quotes, mixed line ends and short lines.
constexpr char kMixedFile[] =
    "\xEF\xBB\xBF"
    "lon lat point h\r\n"
    "17.25 -3.5 P1 1000\n"
    "\t17.25\t-3.5\tP2\t0\r"
    "17.25;-3.5;P3;-4000\r\n"
    "\r\n"
    "17.25 -3.5 P4\n"
    "  17.25   -3.5   \"Station 1\"   1000   extra  \r"
    "17.25,-3.5,P5,1000\n"
    "17,25 -3,5 P6 1000\n"
    "# the end\n"
    "17.25 -3.5 \"L\xC3\xA4ngen\" -4000";

// Seven rows remain: the heading, the empty line, P4 without a height and the comment give none. A
// height of 1000 gives a root of 1000 * 2.67 / 0.34 = 7852.941 and a depth of -30000 - 7852.941.
// Below zero the factor is smaller, 1.643 in place of 2.67. The name with the two-byte letter
// takes 7 of its 10 columns, because the width counts bytes.
TEST_F(PointRun, MixedFileUnderAFullStopLocale) {
  WriteFile(request.dataName, kMixedFile);
  ASSERT_TRUE(Run(kFullStop));
  EXPECT_EQ(messages.texts, std::vector<std::string>{kFinalMessage});
  EXPECT_EQ(Output(), std::string(kHeader) +
                          "   17.250000    -3.500000         P1      1000.000    -37852.941      7852.941\r\n"
                          "   17.250000    -3.500000         P2         0.000    -30000.000         0.000\r\n"
                          "   17.250000    -3.500000         P3     -4000.000    -10670.588    -19329.412\r\n"
                          "   17.250000    -3.500000  Station 1      1000.000    -37852.941      7852.941\r\n"
                          "   17.250000    -3.500000         P5      1000.000    -37852.941      7852.941\r\n"
                          "   17.000000    25.000000         -3         5.000    -30039.265        39.265\r\n"
                          "   17.250000    -3.500000    L\xC3\xA4ngen     -4000.000    -10670.588    -19329.412\r\n");
}

// The same cases with decimal commas: there a comma joins, and full stops make no number.
constexpr char kMixedCommaFile[] =
    "\xEF\xBB\xBF"
    "lon lat point h\r\n"
    "17,25 -3,5 P1 1000\n"
    "\t17,25\t-3,5\tP2\t0\r"
    "17,25;-3,5;P3;-4000\r\n"
    "\r\n"
    "17,25 -3,5 P4\n"
    "  17,25   -3,5   \"Station 1\"   1000   extra  \r"
    "17,25,-3,5,P5,1000\n"
    "17.25 -3.5 P6 1000\n"
    "# the end\n"
    "17,25 -3,5 \"L\xC3\xA4ngen\" -4000,0";

// P5 gives no row here, as its commas join the whole line into one field, and P6 none because
// "17.25" is not a number in this locale.
TEST_F(PointRun, MixedFileUnderACommaLocale) {
  WriteFile(request.dataName, kMixedCommaFile);
  // The settings are read with the run's locale too, so the densities need decimal commas; with
  // full stops the run would throw.
  request.rhoText = "2,67";
  request.delrhoText = "0,34";
  ASSERT_TRUE(Run(kComma));
  EXPECT_EQ(messages.texts, std::vector<std::string>{kFinalMessage});
  EXPECT_EQ(Output(), std::string(kHeader) +
                          "   17.250000    -3.500000         P1      1000.000    -37852.941      7852.941\r\n"
                          "   17.250000    -3.500000         P2         0.000    -30000.000         0.000\r\n"
                          "   17.250000    -3.500000         P3     -4000.000    -10670.588    -19329.412\r\n"
                          "   17.250000    -3.500000  Station 1      1000.000    -37852.941      7852.941\r\n"
                          "   17.250000    -3.500000    L\xC3\xA4ngen     -4000.000    -10670.588    -19329.412\r\n");
}

// Lines longer than a read block, and line ends split across blocks.
TEST_F(PointRun, LinesOfAnyLengthAndEndsAcrossBlocks) {
  // The line ends below fall on the intended boundaries as long as this equals the size of the
  // run's read block.
  const std::size_t block = std::size_t{1} << 20;
  std::string data;
  // A CR LF whose CR closes the first block.
  data += std::string(block - 19 - 1, ' ') + "1 2 A 1000 trailing\r\n";
  data.replace(0, 0, "");
  // A lone CR that closes a block, a line of three blocks, and a last line with no end.
  data += "3 4 B 0";
  // Pads from the current size, so the CR is the last byte of the second block whatever was added
  // before. The next block starts with "5", and the run must take the CR alone as a line end.
  data += std::string(2 * block - data.size() - 1, ' ') + "\r";
  // The long run of x is a surplus fifth field, so the point must still be read from the start of
  // the line.
  data += "5 6 C -4000 " + std::string(3 * block, 'x') + "\n";
  data += "7 8 D 1000";
  WriteFile(request.dataName, data);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Output(), std::string(kHeader) + Line(1, 2, "A", 1000, -37852.941176, 7852.941176) +
                          Line(3, 4, "B", 0, -30000, 0) +
                          Line(5, 6, "C", -4000, -10670.588235, -19329.411765) +
                          Line(7, 8, "D", 1000, -37852.941176, 7852.941176));
}

// The first case has two bad values and expects the depth to be named, which fixes the order of
// reading. A contrast of zero is a valid number and fails later, when the first point divides 1000
// * 2.67 by it.
TEST_F(PointRun, SettingsErrorsKeepTheEarlierResult) {
  const struct {
    const char* depth;
    const char* rho;
    const char* delrho;
    const TFormatSettings& locale;
    const char* message;
  } cases[] = {
      {"abc", "xyz", "0.34", kFullStop, "'abc' is not a valid floating point value"},
      {"-30000", "2,67", "0.34", kFullStop, "'2,67' is not a valid floating point value"},
      {"-30000", "2.67", "0.34", kComma, "'2.67' is not a valid floating point value"},
      {"1e400", "2.67", "0.34", kFullStop, "Floating point overflow"},
      {"-30000", "2.67", "0", kFullStop, "Floating point division by zero"},
  };
  WriteFile(request.dataName, "1 2 A 1000\n3 4 B 0\n");
  WriteFile(request.outName, "earlier result\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    request.depthText = c.depth;
    request.rhoText = c.rho;
    request.delrhoText = c.delrho;
    EXPECT_EQ(RunError(c.locale), c.message);
    EXPECT_EQ(Output(), "earlier result\r\n");
    EXPECT_EQ(dir.Listing(), "points.txt\npoints_airy_depth.dat\n");
  }
  // Settings errors travel as exceptions alone; nothing may be recorded as a message as well.
  EXPECT_TRUE(messages.texts.empty());
}

// A height of zero makes the quotient 0 / 0, which is reported differently from a nonzero value
// over zero. The heading gives no point, so the zero height is the first to be computed and
// decides the error before the 1000 is reached.
TEST_F(PointRun, ZeroContrastAtAHeightOfZeroIsAnInvalidOperation) {
  WriteFile(request.dataName, "heading\n1 2 A 0\n3 4 B 1000\n");
  request.delrhoText = "0";
  EXPECT_EQ(RunError(), "Invalid floating point operation");
  EXPECT_EQ(dir.Listing(), "points.txt\n");
}

// A file without one point is no point list: a table of headings alone would pass for a
// result.
TEST_F(PointRun, AFileWithoutAPointEndsWithAMessageAndWritesNothing) {
  // The third content is binary and holds NULs, so its length of 10 is given; without it the
  // string would end at the first NUL.
  const std::string files[] = {"", "lon lat point h\r\n# none yet\r\n",
                               std::string("DSBB\x02\x00\x03\x00\xff\xfe", 10)};
  WriteFile(request.outName, "earlier result\r\n");
  for (const std::string& content : files) {
    SCOPED_TRACE(content.size());
    WriteFile(request.dataName, content);
    // Each pass expects exactly one message, so the text of the pass before has to go.
    messages.texts.clear();
    EXPECT_FALSE(Run());
    EXPECT_EQ(messages.texts, std::vector<std::string>{"No points read from " + request.dataName});
    EXPECT_EQ(Output(), "earlier result\r\n");
    EXPECT_EQ(dir.Listing(), "points.txt\npoints_airy_depth.dat\n");
  }
}

TEST_F(PointRun, DataFileThatCannotBeOpened) {
  ::mkfifo(dir.File("pipe").c_str(), 0666);
  // Besides this folder there is a named pipe that nobody writes to: a run that waited for a
  // writer when opening it would hang the test.
  std::filesystem::create_directory(dir.File("folder"));
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {dir.File("missing.txt"), "No such file or directory"},
      {dir.File("folder"), "Is a directory"},
      {dir.File("pipe"), "Invalid argument"},
  };
  WriteFile(request.outName, "earlier");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    request.dataName = c.name;
    // Unlike an output that cannot be opened, unreadable input throws, and the text ends with the
    // system's reason.
    EXPECT_EQ(RunError(), "Cannot open file \"" + c.name + "\". " + c.reason);
    EXPECT_EQ(Output(), "earlier");
  }
  EXPECT_TRUE(messages.texts.empty());
}

// An empty name, a folder that does not exist and a path that is itself a folder all end in false
// and one message, not in an exception.
TEST_F(PointRun, OutputThatCannotBeOpened) {
  WriteFile(request.dataName, "1 2 A 1000\n");
  const std::string cases[] = {"", dir.File("missing/out.dat"), dir.Path()};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    messages.texts.clear();
    request.outName = name;
    EXPECT_FALSE(Run());
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Error by opening file " + name});
  }
}

TEST_F(PointRun, WriteErrorEndsTheRunWithoutTheFinalMessage) {
  std::string data;
  for (int i = 0; i < 50'000; ++i) {
    data += "17.25 -3.5 P1 1000\n";
  }
  // Written before the limited child starts, as these 950,000 bytes are themselves above its limit
  // of 100,000.
  WriteFile(request.dataName, data);
  WriteFile(request.outName, "earlier");
  // The rows need 50,000 * 80 = 4,000,000 bytes, so writing fails part of the way. The child's
  // messages stay in the child, so it compares them itself and passes the verdict back as 0 or 1.
  const int status = InChildWithFileSizeLimit(100'000, [&] {
    const bool done = Run();
    const bool reported = messages.texts == std::vector<std::string>{
                                                "Error by writing file " + request.outName};
    return !done && reported ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Output(), "earlier");
  EXPECT_EQ(dir.Listing(), "points.txt\npoints_airy_depth.dat\n");
}

// The command line shows progress from these reports: growing, and ending at the size.
TEST_F(PointRun, ProgressIsReportedUpToTheFileSize) {
  struct ProgressMessages : RecordedMessages {
    void ReportProgress(std::uint64_t done, std::uint64_t total) override {
      reports.emplace_back(done, total);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  } progress;
  std::string data;
  // Ten MiB, so that a run has cause to report more than once.
  while (data.size() < (std::size_t{10} << 20)) {
    data += "17.25 -3.5 P1 1000\n";
  }
  WriteFile(request.dataName, data);
  ASSERT_TRUE(RunCalc(request, progress, kFullStop));
  // An assertion also because back() below needs a report to exist.
  ASSERT_GE(progress.reports.size(), 2u);
  for (std::size_t i = 0; i < progress.reports.size(); ++i) {
    EXPECT_EQ(progress.reports[i].second, data.size());
    if (i > 0) {
      // Strictly greater, so a repeated report of the same position fails as well.
      EXPECT_GT(progress.reports[i].first, progress.reports[i - 1].first);
    }
  }
  EXPECT_EQ(progress.reports.back().first, data.size());
}

// Uses the same request twice: after the failure a corrected density alone must be enough, and the
// output must hold one header and one row.
TEST_F(PointRun, RunAfterAFailedRunStartsFromScratch) {
  WriteFile(request.dataName, "1 2 A 1000\n");
  request.rhoText = "x";
  EXPECT_NE(RunError(), "");
  request.rhoText = "2.67";
  ASSERT_TRUE(Run());
  EXPECT_EQ(Output(), std::string(kHeader) + Line(1, 2, "A", 1000, -37852.941176, 7852.941176));
}

}  // namespace
}  // namespace palvick
