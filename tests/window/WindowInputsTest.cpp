// What the window makes of the files it is given: damaged grids of every format, rotated
// grids, files that are neither grids nor point lists; and the output name that follows
// each new input.
#include <QTest>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "formats/OutputFormats.h"
#include "request/OutputNames.h"
#include "request/RequestTexts.h"
#include "window/GridPicture.h"
#include "window/OutputNameRule.h"
#include "formats/GridDescription.h"
#include "formats/GridDetection.h"
#include "tests/support/Cli.h"
#include "tests/support/FormatsTable.h"
#ifdef PALVICK_WITH_GDAL
#include "tests/support/GdalFiles.h"
#endif
#include "tests/support/GeosoftFiles.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

// How the input reaches the window.
enum class Given { kTyped, kPicked, kDropped, kAtStartUp };

const char* NameOf(Given given) {
  switch (given) {
    case Given::kTyped:
      return "typed";
    case Given::kPicked:
      return "picked";
    case Given::kDropped:
      return "dropped";
    case Given::kAtStartUp:
      return "at start-up";
  }
  return "";
}

class WindowInputs : public WindowFixture {
 protected:
  // Gives the window fileName as a grid the way given says, and waits for its look.
  void GiveGrid(const std::string& fileName, Given given) {
    const QString name = QString::fromStdString(fileName);
    switch (given) {
      case Given::kTyped:
        Choose(form->rg_in, 1);
        Type(form->txt_grd, name);
        break;
      case Given::kPicked:
        Choose(form->rg_in, 1);
        Answer(name);
        Click(form->btn_grd);
        break;
      case Given::kDropped:
      case Given::kAtStartUp:
        // A drop and the start-up both choose by content (dropEvent passes it on).
        form->ChooseInput(name);
        break;
    }
    WaitForShownLook();
  }

  // Waits until the window shows what it read of its input (a typed name is read once
  // the typing has paused).
  void WaitForShownLook() {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QString text = form->lbl_look->text();
          return !form->Looking() && !text.isEmpty() && text != QStringLiteral("Reading...");
        },
        30000));
  }

  TempDir dir;
};

// --info's reading of a file: its description's items, or the messages of its refusal.
struct InfoOfFile {
  std::vector<DescriptionItem> items;
  std::vector<std::string> messages;
  bool shortRead = false;
};

InfoOfFile InfoOf(const std::string& fileName) {
  InfoOfFile info;
  RecordedMessages messages;
  std::unique_ptr<IGridSource> source = OpenGridSource(fileName, messages);
  if (source != nullptr) {
    BandStatistics statistics;
    info.shortRead = ScanGrid(*source, statistics) == BandRead::kShort;
    info.items = DescriptionItems(source->Geometry(), statistics);
  }
  info.messages = messages.texts;
  return info;
}

QString ItemOf(const InfoOfFile& info, const std::string& label) {
  for (const DescriptionItem& item : info.items) {
    if (item.label == label) {
      return QString::fromStdString(item.value);
    }
  }
  return {};
}

// 20 columns by 10 rows of heights from -2000 to 1800 m, two of them blank.
constexpr int kColumns = 20;
constexpr int kRows = 10;
double HeightAt(int i, int j) { return (i + j * kColumns) * 20.0 - 2000.0; }
bool BlankAt(int i, int j) { return (i == 3 && j == 0) || (i == 7 && j == 5); }

// One grid format written whole, and the bytes its data begins at.
struct WrittenGrid {
  std::string format;
  std::function<void(const std::string&)> write;
  // Bytes of the file before its first row of values (its header).
  std::function<std::uintmax_t(std::uintmax_t fileSize)> dataStart;
};

std::vector<WrittenGrid> EveryFormatWeRead() {
  const auto geosoft = [](std::int32_t es, std::int32_t sf, bool compressed) {
    return [es, sf, compressed](const std::string& path) {
      GeosoftGrid g;
      g.ES = es;
      g.SF = sf;
      g.NE = kColumns;
      g.NV = kRows;
      g.compressed = compressed;
      g.vectorsPerBlock = compressed ? 2 : 0;
      std::vector<std::int16_t> i16;
      std::vector<float> f32;
      for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kColumns; ++i) {
          i16.push_back(BlankAt(i, j) ? std::int16_t{-32767} : static_cast<std::int16_t>(HeightAt(i, j)));
          f32.push_back(BlankAt(i, j) ? -1e32f : static_cast<float>(HeightAt(i, j)));
        }
      }
      g.data = es == 2 ? StoredElements(i16) : StoredElements(f32);
      WriteBytes(path, GeosoftBytes(g));
    };
  };
#ifdef PALVICK_WITH_GDAL
  const auto gdal = [](const std::string& driver, std::vector<std::string> options) {
    return [driver, options](const std::string& path) {
      GdalRaster raster;
      raster.driver = driver;
      raster.ncol = kColumns;
      raster.nrow = kRows;
      raster.nodata = -9999.0;
      raster.creationOptions = options;
      raster.transform = {100.0, 10.0, 0.0, 600.0, 0.0, -10.0};
      // GDAL's row 0 is the northernmost.
      for (int row = 0; row < kRows; ++row) {
        const int j = kRows - 1 - row;
        for (int i = 0; i < kColumns; ++i) {
          raster.values.push_back(BlankAt(i, j) ? -9999.0 : HeightAt(i, j));
        }
      }
      WriteGdalRaster(path, raster);
    };
  };
  const auto valuesAtTheEnd = [](std::uintmax_t valueBytes) {
    return [valueBytes](std::uintmax_t size) { return size - valueBytes; };
  };
  const std::uintmax_t floats = std::uintmax_t{4} * kColumns * kRows;
#endif
  return {
      {"Surfer 6",
       [](const std::string& path) {
         Surfer6Grid grid;
         grid.nx = kColumns;
         grid.ny = kRows;
         grid.xlo = 0.0;
         grid.xhi = kColumns - 1;
         grid.ylo = 0.0;
         grid.yhi = kRows - 1;
         grid.zlo = -2000.0;
         grid.zhi = 1980.0;
         for (int j = 0; j < kRows; ++j) {
           for (int i = 0; i < kColumns; ++i) {
             grid.values.push_back(BlankAt(i, j) ? kBlankValue : static_cast<float>(HeightAt(i, j)));
           }
         }
         WriteSurfer6Grid(path, grid);
       },
       [](std::uintmax_t) { return std::uintmax_t{kSurfer6HeaderSize}; }},
      {"Geosoft 2-byte", geosoft(2, 1, false), [](std::uintmax_t) { return std::uintmax_t{512}; }},
      {"Geosoft float", geosoft(4, 2, false), [](std::uintmax_t) { return std::uintmax_t{512}; }},
      {"Geosoft compressed", geosoft(4, 2, true),
       [](std::uintmax_t) { return std::uintmax_t{GeosoftBlockSizeAt(kRows / 2, kRows / 2)}; }},
#ifdef PALVICK_WITH_GDAL
      {"GeoTIFF", gdal("GTiff", {}), [](std::uintmax_t) { return std::uintmax_t{8}; }},
      {"netCDF", gdal("netCDF", {"FORMAT=NC"}), valuesAtTheEnd(floats)},
      {"Surfer 7", gdal("GS7BG", {}), valuesAtTheEnd(2 * floats)},
#endif
  };
}

// Fault: a grid cut short stopped the window (its reader told the end of the file through
// messages that no longer existed). The window tells what --info tells.
TEST_F(WindowInputs, ADamagedGridIsToldAsTheCommandLineTellsIt) {
  struct Cut {
    const char* where;
    std::function<std::uintmax_t(std::uintmax_t size, std::uintmax_t dataStart)> size;
  };
  const Cut cuts[] = {
      {"in the header", [](std::uintmax_t, std::uintmax_t start) { return std::min<std::uintmax_t>(start, 40) / 2; }},
      {"in the first row", [](std::uintmax_t, std::uintmax_t start) { return start + 4 * 3; }},
      {"in the middle", [](std::uintmax_t size, std::uintmax_t) { return size / 2; }},
  };
  std::vector<std::string> damaged;
  for (const WrittenGrid& grid : EveryFormatWeRead()) {
    for (const Cut& cut : cuts) {
      const std::string name = dir.File(grid.format + " " + cut.where + ".grd");
      grid.write(name);
      const std::uintmax_t size = std::filesystem::file_size(name);
      TruncateFile(name, cut.size(size, grid.dataStart(size)));
      damaged.push_back(name);
    }
  }
  if (FormatsTablePresent()) {
    damaged.push_back((kSharedGrids / "harm_incomplete_grid.grd").string());
  }
  for (const std::string& name : damaged) {
    const InfoOfFile info = InfoOf(name);
    for (const Given given : {Given::kTyped, Given::kAtStartUp}) {
      SCOPED_TRACE(name + ", " + NameOf(given));
      NewWindow();
      GiveGrid(name, given);
      if (info.items.empty()) {
        // Refused: the refusal is shown. A file cut so short that no format recognises
        // it, chosen by its content, is neither a grid nor a point list.
        ASSERT_FALSE(info.messages.empty());
        const bool unknown = info.messages.front() == kUnknownGridFormat;
        const QString told = given == Given::kAtStartUp && unknown
                                 ? QStringLiteral("is neither a grid nor a point list")
                                 : QString::fromStdString(info.messages.front());
        EXPECT_TRUE(form->lbl_look->text().contains(told)) << form->lbl_look->text().toStdString();
        EXPECT_EQ(form->rg_in->ItemIndex(), given == Given::kAtStartUp && unknown ? 0 : 1);
        continue;
      }
      EXPECT_EQ(form->rg_in->ItemIndex(), 1) << "a damaged grid is still a grid";
      EXPECT_EQ(LookItem(*form, "Blanks:"), ItemOf(info, "Blanks:"));
      EXPECT_EQ(LookItem(*form, "Values:"), ItemOf(info, "Values:"));
      EXPECT_EQ(!LookItem(*form, "Read:").isEmpty(), info.shortRead) << LookValues(*form).toStdString();
      if (info.shortRead) {
        EXPECT_TRUE(LookItem(*form, "Read:").contains("ends early"));
      }
    }
  }
  EXPECT_TRUE(boxes.empty());
}

// Fault: rotated grids were shown in their own frame. Every grid the shared files hold is
// described as --info describes it.
TEST_F(WindowInputs, ShowsTheExtentSpacingAndRotationThatInfoGives) {
  if (!FormatsTablePresent()) {
    GTEST_SKIP() << "no shared grids at " << kSharedGrids;
  }
  for (const FormatsEntry& entry : ReadFormatsTable()) {
    if (!entry.Accept()) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const std::string name = (kSharedGrids / entry.file).string();
    const ProcessResult info = RunCli({"--info", name});
    NewWindow();
    GiveGrid(name, Given::kAtStartUp);
    for (const QString label : {"x:", "y:", "Spacing:", "Rotation:", "Registration:",
                                "Coordinate system:", "Nodes:"}) {
      const QString value = LookItem(*form, label);
      EXPECT_FALSE(value.isEmpty()) << label.toStdString();
      const QString line = label.leftJustified(20) + value + QLatin1Char('\n');
      EXPECT_TRUE(QString::fromStdString(info.out).contains(line))
          << line.toStdString() << " not in\n" << info.out;
    }
  }
}

// A grid turned 90 degrees counter-clockwise: its columns run north, its rows west. The
// picture is north-up, two nodes wide and three high.
TEST(NorthUpPicture, TurnsARotatedGridNorthUpInsideItsBoundingBox) {
  GridSample sample;
  sample.geometry.ncol = 3;
  sample.geometry.nrow = 2;
  sample.geometry.dx = 1.0;
  sample.geometry.dy = 1.0;
  sample.width = 3;
  sample.height = 2;
  sample.values = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  const QImage own = ShadedPicture(sample, 0.0, 5.0);

  sample.geometry.rotation = 90.0;
  const QImage turned = NorthUpPicture(own, sample);
  ASSERT_EQ(turned.size(), QSize(2, 3));
  // Node (i, j) lies at x = -j, y = i: node (2, 0) top right, node (0, 1) bottom left.
  EXPECT_EQ(turned.pixel(1, 0), own.pixel(2, 1));
  EXPECT_EQ(turned.pixel(0, 2), own.pixel(0, 0));
  EXPECT_EQ(turned.pixel(0, 0), own.pixel(2, 0));

  // A grid without rotation keeps its picture.
  sample.geometry.rotation = 0.0;
  EXPECT_EQ(NorthUpPicture(own, sample), own);

  // At 30 degrees the corners of the bounding box lie outside the grid, its middle inside.
  GridSample wide;
  wide.geometry.ncol = wide.width = 40;
  wide.geometry.nrow = wide.height = 20;
  wide.geometry.dx = wide.geometry.dy = 1.0;
  wide.geometry.rotation = 30.0;
  wide.values.assign(800, 100.0f);
  const QImage tilted = NorthUpPicture(ShadedPicture(wide, 0.0, 200.0), wide);
  // 39 cos 30 + 19 sin 30 wide, 39 sin 30 + 19 cos 30 high.
  EXPECT_EQ(tilted.width(), 44);
  EXPECT_EQ(tilted.height(), 36);
  for (const QPoint corner : {QPoint(0, 0), QPoint(43, 35), QPoint(0, 35), QPoint(43, 0)}) {
    EXPECT_EQ(qAlpha(tilted.pixel(corner)), 0) << corner.x() << ", " << corner.y();
  }
  EXPECT_EQ(qAlpha(tilted.pixel(22, 18)), 255);
}

// The output-name rule alone: every change, with and without a name of the user's.
TEST(OutputNameRule, DerivesOnANewInputUnlessTheUserNamedTheOutput) {
  const struct {
    const char* what;
    OutputNameState state;
    OutputChange change;
    const char* name;
  } cases[] = {
      {"a new input", {"/d/a.grd", OutputType::kTable, DepthType::kRoot, GridFormat::kGeosoft16, "", false, ""}, OutputChange::kInput,
       "/d/a_airy_depth.dat"},
      {"a new input after a derived name", {"/d/b.grd", OutputType::kGrid, DepthType::kDepth, GridFormat::kGeoTiff, "/d/a_airy_depth_m.tif", false, ""},
       OutputChange::kInput, "/d/b_airy_depth_m.tif"},
      {"a new input after a typed name", {"/d/b.grd", OutputType::kGrid, DepthType::kDepth, GridFormat::kGeoTiff, "mine.tif", true, ""},
       OutputChange::kInput, "mine.tif"},
      {"a new input after a typed empty name", {"/d/b.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kNetCdf, "", true, ""},
       OutputChange::kInput, "/d/b_airy_depth_mas.nc"},
      {"no input", {"", OutputType::kTable, DepthType::kRoot, GridFormat::kGeosoft16, "/d/a_airy_depth.dat", false, ""}, OutputChange::kInput, ""},
      {"no input after a typed name", {"", OutputType::kTable, DepthType::kRoot, GridFormat::kGeosoft16, "mine.dat", true, ""},
       OutputChange::kInput, "mine.dat"},
      {"to text keeps the stem", {"/d/a.grd", OutputType::kTable, DepthType::kRoot, GridFormat::kGeosoft16, "/o/r.grd", true, ""},
       OutputChange::kOutputType, "/o/r.dat"},
      {"to a grid derives", {"/d/a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kGeosoft16, "/o/r.dat", true, ""},
       OutputChange::kOutputType, "/d/a_airy_depth_mas.grd"},
      {"to a grid keeps an empty name", {"/d/a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kGeosoft16, "", true, ""},
       OutputChange::kOutputType, ""},
      {"the depth type of a grid", {"/d/a.grd", OutputType::kGrid, DepthType::kDepth, GridFormat::kSurfer6, "/d/a_airy_depth_mas_surfer6.grd", false, ""},
       OutputChange::kDepthType, "/d/a_airy_depth_m_surfer6.grd"},
      {"the depth type of a table", {"/d/a.grd", OutputType::kTable, DepthType::kDepth, GridFormat::kGeosoft16, "/d/a_airy_depth.dat", false, ""},
       OutputChange::kDepthType, "/d/a_airy_depth.dat"},
      {"the grid format", {"/d/a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kNetCdf, "/d/a_airy_depth_mas.grd", false, ""},
       OutputChange::kGridFormat, "/d/a_airy_depth_mas.nc"},
      {"the grid format without input", {"", OutputType::kGrid, DepthType::kRoot, GridFormat::kNetCdf, "r.grd", true, ""},
       OutputChange::kGridFormat, "r.grd"},
      {"a model of a grid", {"/d/a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kNetCdf, "/d/a_airy_depth_mas.nc", false, "_flexure_root"},
       OutputChange::kModel, "/d/a_flexure_root.nc"},
      {"a model of a table", {"/d/a.grd", OutputType::kTable, DepthType::kRoot, GridFormat::kGeosoft16, "/d/a_airy_depth.dat", false, "_pratt"},
       OutputChange::kModel, "/d/a_pratt.dat"},
      {"a model after a typed name", {"/d/a.grd", OutputType::kGrid, DepthType::kRoot, GridFormat::kNetCdf, "mine.nc", true, "_pratt_density"},
       OutputChange::kModel, "mine.nc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NextOutputName(c.state, c.change), c.name);
  }
}

// Fault: the output name went stale. Every way of giving the input, with every kind of
// output, derives the name again for each new input unless the user named the output.
TEST_F(WindowInputs, EachNewInputDerivesTheOutputNameUnlessTheUserNamedIt) {
  const std::string first = dir.File("first.grd");
  const std::string second = dir.File("second.grd");
  WriteSurfer6Grid(first, SmallAreaGrid());
  WriteSurfer6Grid(second, SmallAreaGrid());
  const struct {
    int outputType;
    GridFormat format;
    int depthType;
  } outputs[] = {{0, GridFormat::kGeosoft16, 1},
                 {1, GridFormat::kGeosoft16, 0},
                 {1, GridFormat::kGeoTiff, 1},
                 {1, GridFormat::kNetCdf, 0},
                 {1, GridFormat::kSurfer7, 1}};
  for (const Given given : {Given::kTyped, Given::kPicked, Given::kDropped, Given::kAtStartUp}) {
    for (const auto& output : outputs) {
      for (const bool typedOut : {false, true}) {
        SCOPED_TRACE(std::string(NameOf(given)) + ", " +
                     std::string(OutputFormatOf(output.outputType == 0 ? OutputType::kTable : OutputType::kGrid, output.format).name) +
                     ", depth type " + std::to_string(output.depthType) +
                     (typedOut ? ", output typed" : ""));
        NewWindow();
        Choose(form->rg1, output.outputType);
        form->cb_format->setCurrentIndex(form->cb_format->findData(static_cast<int>(output.format)));
        Choose(form->rg2, output.depthType);
        if (typedOut) {
          Type(form->txt_out, QStringLiteral("mine.out"));
        }
        for (const std::string& input : {first, second}) {
          GiveGrid(input, given);
          EXPECT_EQ(form->txt_out->text().toStdString(),
                    typedOut ? std::string("mine.out")
                             : DerivedOutputName(
                                   input, output.outputType == 0 ? OutputType::kTable : OutputType::kGrid,
                                   output.depthType == 0 ? DepthType::kDepth : DepthType::kRoot,
                                   output.format));
        }
      }
    }
  }
}

TEST_F(WindowInputs, ANewInputAfterARunIsWrittenUnderItsOwnName) {
  const std::string first = dir.File("first.grd");
  const std::string second = dir.File("second.grd");
  WriteSurfer6Grid(first, SmallAreaGrid());
  Surfer6Grid other = SmallAreaGrid();
  other.values = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
  WriteSurfer6Grid(second, other);
  GiveGrid(first, Given::kPicked);
  Calc();
  const std::string firstOut = dir.File("first_airy_depth.dat");
  const std::string firstResult = ReadFile(firstOut);

  GiveGrid(second, Given::kTyped);
  EXPECT_EQ(form->txt_out->text().toStdString(), dir.File("second_airy_depth.dat"));
  Calc();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ReadFile(firstOut), firstResult);
  EXPECT_TRUE(std::filesystem::exists(dir.File("second_airy_depth.dat")));
}

// Fault: a run that read nothing reported success. A point run of a file without one
// point ends with a message and writes nothing; a file given at start-up that is neither
// a grid nor a point list is named as such.
TEST_F(WindowInputs, AFileWithoutAPointIsNoPointList) {
  const std::string binary = dir.File("binary.grd");
  std::string bytes = "GRID";
  for (int k = 0; k < 4000; ++k) {
    bytes.push_back(static_cast<char>((k * 37) % 251));
  }
  WriteFile(binary, bytes);
  const std::string headings = dir.File("headings.txt");
  WriteFile(headings, "lon lat point h\n# no station yet\n");
  const std::string cutHeader = dir.File("cut.grd");
  WriteSurfer6Grid(cutHeader, SmallAreaGrid());
  TruncateFile(cutHeader, 20);

  const struct {
    std::string file;
    int input;        // the input type chosen by content
    QString look;     // what the window says of it
  } cases[] = {
      {binary, 0, QString::fromStdString(binary) + " is neither a grid nor a point list"},
      {headings, 0, QString::fromStdString(headings) + " is neither a grid nor a point list"},
      {cutHeader, 1, QString::fromStdString("Error by reading header of grid " + cutHeader)},
      {dir.File("missing.dat"), 0, "Cannot open file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    NewWindow();
    form->ChooseInput(QString::fromStdString(c.file));
    WaitForShownLook();
    EXPECT_EQ(form->rg_in->ItemIndex(), c.input);
    EXPECT_TRUE(form->lbl_look->text().contains(c.look)) << form->lbl_look->text().toStdString();
  }

  // Calc on such a file ends with the message and writes nothing; an earlier output stays.
  for (const std::string& file : {binary, headings}) {
    SCOPED_TRACE(file);
    NewWindow();
    boxes.clear();
    Choose(form->rg_in, 0);
    Type(form->txt_data, QString::fromStdString(file));
    const std::string out = DerivedOutputName(file, OutputType::kTable, DepthType::kRoot);
    WriteFile(out, "earlier");
    Calc();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.kind, BoxKind::Error);
    EXPECT_EQ(boxes[0].box.text, QString::fromStdString("No points read from " + file));
    EXPECT_EQ(ReadFile(out), "earlier");
  }
}

// The command line's region, border and band in the window: shown where they apply, read
// into the run as the command line reads its options.
TEST_F(WindowInputs, RegionBorderAndBandAreOptionalFieldsWhereTheyApply) {
  const std::string grid = dir.File("area.grd");
  WriteSurfer6Grid(grid, SmallAreaGrid());
  TEdit* region = form->pnl_options->Edit("txt_region");
  TEdit* border = form->pnl_options->Edit("txt_border");
  TEdit* band = form->pnl_options->Edit("txt_band");
  ASSERT_NE(region, nullptr);
  ASSERT_NE(border, nullptr);
  ASSERT_NE(band, nullptr);

  Choose(form->rg_in, 0);
  EXPECT_FALSE(region->isVisible()) << "a point list has no region";
  EXPECT_FALSE(band->isVisible());
  EXPECT_FALSE(form->rg2->isEnabled()) << "a point table holds both depth types";
  GiveGrid(grid, Given::kAtStartUp);
  EXPECT_TRUE(form->rg2->isEnabled());
  EXPECT_TRUE(region->isVisible());
  EXPECT_TRUE(border->isVisible());
  EXPECT_FALSE(band->isVisible()) << "a Surfer 6 grid has one band";
#ifdef PALVICK_WITH_GDAL
  const std::string tif = dir.File("bands.tif");
  GdalRaster raster;
  raster.bands = 2;
  raster.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  WriteGdalRaster(tif, raster);
  GiveGrid(tif, Given::kAtStartUp);
  EXPECT_TRUE(band->isVisible());
  EXPECT_EQ(form->view_input->HighText(), "6 m");
  // The band typed is the band the info and the picture show, and the one computed.
  Type(band, QStringLiteral("2"));
  QTest::keyClick(band, Qt::Key_Tab);
  WaitForLook();
  EXPECT_EQ(form->view_input->LowText(), "7 m");
  EXPECT_EQ(form->view_input->HighText(), "12 m");
  EXPECT_TRUE(LookValues(*form).contains("7 to 12")) << LookValues(*form).toStdString();
  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text, kFinalMessage);
  {
    TFormatSettings fullStop;
    fullStop.DecimalSeparator = '.';
    const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", fullStop);
    EXPECT_EQ(form->view_result->HighText(), NumberText(ComputeAiry(12.0, airy).airyRoot, '.') + " m");
  }
  RunRequest second;
  second.gridName = tif;
  second.band = 2;
  second.outName = dir.File("second.dat");
  RecordedMessages told;
  ASSERT_TRUE(RunCalc(second, told, TFormatSettings()));
  EXPECT_EQ(ReadFile(form->txt_out->text().toStdString()), ReadFile(second.outName));
  Type(band, QString());
  boxes.clear();
#endif

  GiveGrid(grid, Given::kAtStartUp);
  const struct {
    const char* region;
    const char* border;
    QString refusal;  // empty: the run goes, and writes what the core writes
  } cases[] = {
      {"10/11/20/21", "", {}},
      {"10/11/20/21", "0", {}},
      {"10/11/20", "", "Region: must be XMIN/XMAX/YMIN/YMAX"},
      {"11/10/20/21", "", "Region: needs XMIN <= XMAX and YMIN <= YMAX"},
      {"", "1", "Border: needs Region"},
      {"10/11/20/21", "-1", "Border: must be a whole number of nodes, 0 or more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.region) + " " + c.border);
    Type(region, QString::fromUtf8(c.region));
    Type(border, QString::fromUtf8(c.border));
    boxes.clear();
    Calc();
    ASSERT_EQ(boxes.size(), 1u);
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(boxes[0].box.text, c.refusal);
      EXPECT_EQ(QApplication::focusWidget(), c.refusal.startsWith("Region") ? region : border);
      continue;
    }
    EXPECT_EQ(boxes[0].box.text, kFinalMessage);
    RunRequest request;
    request.gridName = grid;
    request.outName = dir.File("reference.dat");
    std::array<double, 4> bounds{};
    ASSERT_TRUE(ParseRegion(c.region, TFormatSettings(), bounds));
    request.wxmin = bounds[0];
    request.wxmax = bounds[1];
    request.wymin = bounds[2];
    request.wymax = bounds[3];
    request.border = *c.border != '\0' ? std::atoi(c.border) : 0;
    RecordedMessages told;
    ASSERT_TRUE(RunCalc(request, told, TFormatSettings()));
    EXPECT_EQ(ReadFile(form->txt_out->text().toStdString()), ReadFile(request.outName));
  }
}

// A grid format's extension typed with the text output chosen: the output type follows
// the name, as the command line chooses by the extension; a point list says its table
// goes under that name.
TEST_F(WindowInputs, AGridExtensionTypedForATableChoosesTheGridOutput) {
  const std::string grid = dir.File("area.grd");
  WriteSurfer6Grid(grid, SmallAreaGrid());
  const struct {
    const char* name;
    GridFormat format;
  } cases[] = {
#if PALVICK_GDAL_WRITERS
      {"x.tif", GridFormat::kGeoTiff},
      {"x.nc", GridFormat::kNetCdf},
#endif
      {"x.grd", GridFormat::kGeosoft16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    GiveGrid(grid, Given::kAtStartUp);
    ASSERT_EQ(form->rg1->ItemIndex(), 0);
    const std::string out = dir.File(c.name);
    Type(form->txt_out, QString::fromStdString(out));
    form->txt_rho->setFocus();
    EXPECT_EQ(form->rg1->ItemIndex(), 1);
    EXPECT_EQ(form->cb_format->currentData().toInt(), static_cast<int>(c.format));
    EXPECT_EQ(form->txt_out->text().toStdString(), out) << "the name stays as typed";
  }
  NewWindow();
  Choose(form->rg_in, 0);
  Type(form->txt_out, QString::fromStdString(dir.File("x.tif")));
  form->txt_rho->setFocus();
  EXPECT_EQ(form->rg1->ItemIndex(), 0);
  EXPECT_EQ(form->lbl_progress->text(), "A point list gives a table: it is written as text under x.tif");
}

// Every Alt letter of the window's shown controls is its own.
TEST_F(WindowInputs, AltLettersAreDistinct) {
  for (const int input : {0, 1}) {
    Choose(form->rg_in, input);
    QStringList letters;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      QString text;
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
      }
      const qsizetype amp = text.indexOf(QLatin1Char('&'));
      if (!widget->isVisible() || amp < 0 || amp + 1 >= text.size()) {
        continue;
      }
      const QString letter = text.mid(amp + 1, 1).toUpper();
      EXPECT_FALSE(letters.contains(letter)) << "Alt+" << letter.toStdString() << " twice";
      letters << letter;
    }
    for (const char* letter : {"C", "L", "T", "I", "Y", "P", "N"}) {
      EXPECT_TRUE(letters.contains(QLatin1String(letter))) << letter;
    }
  }
}

}  // namespace
}  // namespace palvick::testing
