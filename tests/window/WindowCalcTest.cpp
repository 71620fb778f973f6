// Calc pressed in the window: the controls read into a run, its messages shown in one box
// when it has ended, the busy cursor gone before any box, what was written named, and
// the window usable after an error.
#include <filesystem>

#include "formats/OutputFormats.h"
#include <QRegularExpression>

#include "request/OutputNames.h"
#include "window/GridPicture.h"
#include "picture/look/GridOpen.h"
#include "window/SettingsCheck.h"
#include "formats/GridDetection.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/MessageBox.h"
#include "tests/support/GridFiles.h"
#ifdef PALVICK_WITH_GDAL
#include "tests/support/GdalFiles.h"
#endif
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

// The same run started without the window, into its own file: what the window's run must
// have written.
std::string ReferenceOutput(RunRequest request, const std::string& outName) {
  request.outName = outName;
  RecordedMessages messages;
  TFormatSettings settings;
  settings.DecimalSeparator = '.';
  EXPECT_TRUE(RunCalc(request, messages, settings));
  return ReadFile(outName);
}

// The read-out over the input picture gives the result the file holds at
// that node.
void ExpectReadOutOfTheFile(TForm1& form, IGridSource& file) {
  form.view_input->resize(400, 300);
  form.view_result->resize(400, 300);
  const QRect place = form.view_input->PictureRect();
  ASSERT_FALSE(place.isEmpty());
  // The first node across the middle row that is not blank.
  QString readOut;
  for (int x = place.left(); x <= place.right() && (readOut.isEmpty() || readOut.contains("blank")); x += 7) {
    readOut = form.view_input->ReadOutAt(QPoint(x, place.center().y()));
  }
  ASSERT_FALSE(readOut.isEmpty());
  // "x X, y Y: H m; result R unit"
  const QStringList parts = readOut.split(QRegularExpression(QStringLiteral("[ ,:;]+")), Qt::SkipEmptyParts);
  ASSERT_GE(parts.size(), 8) << readOut.toStdString();
  const double x = parts[1].toDouble();
  const double y = parts[3].toDouble();
  const GridGeometry& g = file.Geometry();
  const auto i = static_cast<std::uint32_t>(std::lround((x - g.xmin) / g.dx));
  const auto j = static_cast<std::uint32_t>(std::lround((y - g.ymin) / g.dy));
  ASSERT_LT(i, g.ncol);
  ASSERT_LT(j, g.nrow);
  std::vector<float> row(g.ncol);
  file.ReadRows(j, 1, ColumnSpan{0, g.ncol}, row, nullptr);
  EXPECT_EQ(parts[6], "result");
  EXPECT_EQ(parts[7], NumberText(row[i], '.')) << readOut.toStdString();
}

class WindowCalc : public WindowFixture {
 protected:
  // The one box of a run that went well: the final message, what was written where, and
  // a button that opens its folder.
  void ExpectOnlyTheFinalMessage(const std::string& out, const QStringList& details) {
    ASSERT_EQ(boxes.size(), 1u);
    const ShownBox& box = boxes[0].box;
    EXPECT_EQ(box.kind, BoxKind::Information);
    EXPECT_EQ(box.text, kFinalMessage);
    EXPECT_EQ(box.title, form->windowTitle());
    EXPECT_EQ(box.details, (QStringList{"Written: " + QString::fromStdString(out)} + details)
                               .join('\n'));
    EXPECT_EQ(box.folder, QString::fromStdString(dir.Path()));
    EXPECT_FALSE(boxes[0].busyCursor);
    EXPECT_FALSE(BusyCursorShown());
  }

  TempDir dir;
};

TEST_F(WindowCalc, RunsAPointFile) {
  const std::string data = dir.File("points.dat");
  WriteFile(data, "lon lat point h\n17.25 -3.5 P1 1000\n18 -4 P2 -4000\n");
  Choose(form->rg_in, 0);
  Answer(QString::fromStdString(data));
  Click(form->btn_data);
  const std::string out = dir.File("points_airy_depth.dat");
  ASSERT_EQ(form->txt_out->text().toStdString(), out);

  Calc();

  ExpectOnlyTheFinalMessage(out, {"2 points written",
                                  "Airy depth [m]: -37852.9 to -10670.6 m",
                                  "Airy depth [m.a.s]: -19329.4 to 7852.94 m"});
  RunRequest request;
  request.inputType = InputType::kPoints;
  request.dataName = data;
  const std::string written = ReadFile(out);
  EXPECT_EQ(written, ReferenceOutput(request, dir.File("reference.dat")));
  EXPECT_NE(written.find("-37852.941"), std::string::npos) << written;
  EXPECT_NE(written.find("-10670.588"), std::string::npos) << written;
}

TEST_F(WindowCalc, RunsAGridToATableAndToAGrid) {
  // 3 columns, 2 rows, the first row at the smallest y, no blank node.
  Surfer6Grid grid = SmallAreaGrid();
  grid.values[4] = 250.0f;
  const std::string gridName = dir.File("area.grd");
  WriteSurfer6Grid(gridName, grid);

  const struct {
    int output;
    int depth;
    const char* outName;
    QStringList details;
  } cases[] = {
      {0, 1, "area_airy_depth.dat",
       {"6 nodes written, 0 blank", "Airy depth [m]: -37852.9 to -10670.6 m",
        "Airy depth [m.a.s]: -19329.4 to 7852.94 m"}},
      // What the 16-bit grid holds: its results truncated towards the middle of their
      // range by less than a unit of its scale.
      {1, 1, "area_airy_depth_mas.grd",
       {"6 nodes written, 0 blank", "Airy depth [m.a.s]: -19329 to 7852.52 m"}},
      {1, 0, "area_airy_depth_m.grd",
       {"6 nodes written, 0 blank", "Airy depth [m]: -37852.5 to -10671 m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outName);
    NewWindow();
    boxes.clear();
    Answer(QString::fromStdString(gridName));
    Click(form->btn_grd);
    Choose(form->rg1, c.output);
    Choose(form->rg2, c.depth);
    const std::string out = dir.File(c.outName);
    ASSERT_EQ(form->txt_out->text().toStdString(), out);

    Calc();

    ExpectOnlyTheFinalMessage(out, c.details);
    RunRequest request;
    request.gridName = gridName;
    request.outputType = c.output == 0 ? OutputType::kTable : OutputType::kGrid;
    request.depthType = c.depth == 0 ? DepthType::kDepth : DepthType::kRoot;
    const std::string written = ReadFile(out);
    EXPECT_EQ(written, ReferenceOutput(request, dir.File(std::string("reference_") + c.outName)));
    if (c.output == 0) {
      EXPECT_NE(written.find("-37852.941"), std::string::npos) << written;
    } else {
      EXPECT_EQ(written.size(), 512u + 2u * 6u);
    }
  }
}

// Every result grid format the window offers, written as the command line writes it to
// the same name: the same bytes.
TEST_F(WindowCalc, WritesEachGridFormatAsTheCommandLineDoes) {
  const Surfer6Grid grid = SmallAreaGrid();
  const std::string gridName = dir.File("area.grd");
  WriteSurfer6Grid(gridName, grid);
  ASSERT_EQ(form->cb_format->count(), static_cast<int>(ResultGridFormats().size()));
  for (int i = 0; i < form->cb_format->count(); ++i) {
    const OutputFormat& format = ResultGridFormats()[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string(format.name));
    NewWindow();
    boxes.clear();
    form->ChooseInput(QString::fromStdString(gridName));
    Choose(form->rg1, 1);
    form->cb_format->setCurrentIndex(i);
    const std::string out = form->txt_out->text().toStdString();
    ASSERT_EQ(out, dir.File("area" + ResultGridSuffix(DepthType::kRoot, format.gridFormat)));

    Calc();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.text, kFinalMessage);
    EXPECT_TRUE(boxes[0].box.details.contains("6 nodes written, 1 blank")) << boxes[0].box.details.toStdString();
    const std::string written = ReadFile(out);
    std::filesystem::remove(out);
    RunRequest request;
    request.gridName = gridName;
    request.outputType = OutputType::kGrid;
    request.gridFormat = format.gridFormat;
    EXPECT_EQ(written, ReferenceOutput(request, out));
    std::filesystem::remove(out);
  }
}

// The models chosen in the window, with their fields, write what the core writes for the
// same request, under the name the model derives.
#ifdef PALVICK_WITH_GDAL
// A global grid computes on the sphere as the command line does, and the box says so.
TEST_F(WindowCalc, AGlobalGridIsComputedOnTheSphere) {
  const std::string gridName = dir.File("globe.tif");
  GdalRaster raster;
  raster.ncol = 37;  // 10 degrees, node-registered, the seam column and the pole rows
  raster.nrow = 19;
  raster.epsg = 4326;
  raster.transform = {-185.0, 10.0, 0.0, 95.0, 0.0, -10.0};
  raster.metadata = {{"AREA_OR_POINT", "Point"}};
  raster.values.assign(37 * 19, 1000.0);
  WriteGdalRaster(gridName, raster);
  form->ChooseInput(QString::fromStdString(gridName));
  Choose(form->rg1, 1);
  form->cb_format->setCurrentIndex(form->cb_format->findData(static_cast<int>(GridFormat::kSurfer6)));
  form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QString::fromLatin1("correction")));
  Calc();
  ASSERT_FALSE(boxes.empty());
  // The box names the quantity and, among the run's notes, the geometry.
  const std::string text = boxes.back().box.text.toStdString();
  EXPECT_TRUE(text.starts_with("Isostatic correction [mGal] is calculated and saved")) << text;
  EXPECT_NE(text.find("computed on the sphere (geometry auto)"), std::string::npos) << text;
  // The plane refuses a global grid; on the sphere the uniform root shell of the default
  // settings pulls 4 pi G delrho (d^2 h + d h^2 + h^3 / 3) / R^2 = -221.559 mGal everywhere.
  const std::string details = boxes.back().box.details.toStdString();
  EXPECT_NE(details.find("-221.559 to -221.559"), std::string::npos) << details;
}
#endif

TEST_F(WindowCalc, RunsTheModelsAsTheCoreDoes) {
  const std::string gridName = dir.File("area.grd");
  WriteSurfer6Grid(gridName, SmallAreaGrid());
  // A Bouguer anomaly on the heights' nodes, in mGal.
  Surfer6Grid bouguer = SmallAreaGrid();
  bouguer.values = {-80.0f, 10.0f, 250.0f, -40.0f, 5.0f, 30.0f};
  bouguer.zlo = -80.0;
  bouguer.zhi = 250.0;
  const std::string bouguerName = dir.File("bouguer.grd");
  WriteSurfer6Grid(bouguerName, bouguer);
  struct Case {
    ModelKind model;
    const char* quantity;  // "" for the depth type's
    const char* field;
    std::string text;
    const char* suffix;
    const char* quantityTitle;  // what the box, the picture and the command line name
    const char* unit;
  };
  const Case cases[] = {
      {ModelKind::kAiry, "ret", "txt_ice", "150", "_airy_ret_surfer6.grd", "Rock-equivalent height", "m"},
      {ModelKind::kPratt, "density-contrast", "txt_water_density", "1.03",
       "_pratt_density_contrast_surfer6.grd", "Pratt density contrast", "g/cm3"},
      {ModelKind::kFlexure, "", "txt_te", "12", "_flexure_root_surfer6.grd", "Flexural root", "m"},
      {ModelKind::kAiry, "correction", "txt_terms", "3", "_airy_correction_surfer6.grd", "Isostatic correction",
       "mGal"},
      {ModelKind::kAiry, "residual", "txt_bouguer", bouguerName, "_airy_residual_surfer6.grd",
       "Isostatic residual anomaly", "mGal"},
      {ModelKind::kPratt, "density", "txt_water_density", "1.027", "_pratt_density_surfer6.grd", "Pratt density",
       "g/cm3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    NewWindow();
    boxes.clear();
    form->ChooseInput(QString::fromStdString(gridName));
    Choose(form->rg1, 1);
    form->cb_format->setCurrentIndex(form->cb_format->findData(static_cast<int>(GridFormat::kSurfer6)));
    form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(c.model)));
    form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QString::fromLatin1(c.quantity)));
    TEdit* field = form->pnl_options->Edit(c.field);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    field->setText(QString::fromStdString(c.text));
    const std::string out = form->txt_out->text().toStdString();
    ASSERT_EQ(out, dir.File(std::string("area") + c.suffix));

    Calc();

    ASSERT_FALSE(boxes.empty());
    // The box names the quantity and its unit, as the command line's final line does; the
    // run's notes follow it and stay in the notes pane.
    const std::string named = std::string(c.quantityTitle) + " [" + c.unit + "]";
    const std::string text = boxes.back().box.text.toStdString();
    EXPECT_TRUE(text.starts_with(named + " is calculated and saved")) << text;
    const QStringList notes = form->txt_notes->toPlainText().split('\n', Qt::SkipEmptyParts);
    for (const QString& note : notes) {
      EXPECT_NE(text.find(note.toStdString()), std::string::npos) << note.toStdString();
    }
    if (c.model == ModelKind::kFlexure || std::string(c.field) == "txt_terms") {
      EXPECT_FALSE(notes.isEmpty());
    }
    // The range in the box, and the picture's title, bar and read-out, are the file's.
    const std::unique_ptr<IGridSource> file = OpenGridForLook(out, nullptr, GridOpenOptions{1, "", false});
    ASSERT_NE(file, nullptr);
    const std::optional<ResultSummary> held = SummariseGrid(*file, nullptr);
    ASSERT_TRUE(held && !held->depth.Empty());
    const QString low = NumberText(held->depth.low, '.');
    const QString high = NumberText(held->depth.high, '.');
    const QString unit = QString::fromUtf8(c.unit);
    EXPECT_TRUE(boxes.back().box.details.contains(QString::fromStdString(named) + ": " + low + " to " + high + " " + unit))
        << boxes.back().box.details.toStdString();
    EXPECT_EQ(form->view_result->Title().toStdString(), "Result: " + named);
    EXPECT_EQ(form->view_result->LowText(), low + " " + unit);
    EXPECT_EQ(form->view_result->HighText(), high + " " + unit);
    ExpectReadOutOfTheFile(*form, *file);
    EXPECT_TRUE(form->lbl_stats->text().startsWith("Mean ")) << form->lbl_stats->text().toStdString();
    if (std::string(c.field) == "txt_bouguer") {
      // The run's other grids: the Bouguer anomaly as its file holds it, and the residual
      // less it, which is the correction turned over.
      const int bouguerChoice = form->cb_show->findData(QStringLiteral("bouguer"));
      ASSERT_GE(bouguerChoice, 0);
      form->cb_show->setCurrentIndex(bouguerChoice);
      EXPECT_EQ(form->view_result->LowText(), "-80 mGal");
      EXPECT_EQ(form->view_result->HighText(), "250 mGal");
      form->cb_show->setCurrentIndex(form->cb_show->findData(QStringLiteral("residual-bouguer")));
      RunRequest correction;
      correction.gridName = gridName;
      correction.outputType = OutputType::kGrid;
      correction.gridFormat = GridFormat::kSurfer6;
      correction.model.quantity = Quantity::kCorrection;
      const std::string correctionName = dir.File("correction.grd");
      ReferenceOutput(correction, correctionName);
      const std::unique_ptr<IGridSource> corrections = OpenGridForLook(correctionName, nullptr, GridOpenOptions{1, "", false});
      ASSERT_NE(corrections, nullptr);
      const std::optional<ResultSummary> pull = SummariseGrid(*corrections, nullptr);
      ASSERT_TRUE(pull.has_value());
      EXPECT_NEAR(form->view_result->Map().scale.low, -pull->depth.high, 1e-3);
      EXPECT_NEAR(form->view_result->Map().scale.high, -pull->depth.low, 1e-3);
      form->cb_show->setCurrentIndex(0);
    }
    const std::string written = ReadFile(out);
    std::filesystem::remove(out);
    RunRequest request;
    request.gridName = gridName;
    request.outputType = OutputType::kGrid;
    request.gridFormat = GridFormat::kSurfer6;
    request.model.kind = c.model;
    request.model.quantity = FindQuantity(c.quantity);
    if (std::string(c.field) == "txt_ice") {
      request.model.ice = c.text;
    } else if (std::string(c.field) == "txt_water_density") {
      request.model.waterDensityText = c.text;
    } else if (std::string(c.field) == "txt_te") {
      request.flexure.te = c.text;
    } else if (std::string(c.field) == "txt_bouguer") {
      request.model.bouguer = c.text;
    } else {
      request.model.terms = 3;
    }
    EXPECT_EQ(written, ReferenceOutput(request, out));
    // The command line's final line is the box's.
    EXPECT_EQ(FinalMessage(request), named + " is calculated and saved");
    std::filesystem::remove(out);
  }
}

// A model's table holds every quantity; the one a result grid would hold is pictured, at
// the nodes the table names, with the range the box gives for it.
TEST_F(WindowCalc, PicturesTheChosenQuantityOfAModelsTable) {
  const std::string gridName = dir.File("area.grd");
  WriteSurfer6Grid(gridName, SmallAreaGrid());
  form->ChooseInput(QString::fromStdString(gridName));
  WaitForLook();
  Choose(form->rg1, 0);
  form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QStringLiteral("ret")));
  TEdit* ice = form->pnl_options->Edit("txt_ice");
  ASSERT_NE(ice, nullptr);
  ice->setText(QStringLiteral("150"));

  Calc();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].box.text.startsWith("Airy depth [m], Airy root [m], Rock-equivalent height [m] are"))
      << boxes[0].box.text.toStdString();
  EXPECT_EQ(form->view_result->Title(), "Result: Rock-equivalent height [m]");
  const QString range = form->view_result->LowText().chopped(2) + " to " + form->view_result->HighText();
  EXPECT_TRUE(boxes[0].box.details.contains("Rock-equivalent height [m]: " + range))
      << boxes[0].box.details.toStdString() << "\n" << range.toStdString();
  // The blank node of the heights stays blank; the others are pictured.
  const QImage& picture = form->view_result->Picture();
  ASSERT_EQ(picture.size(), QSize(3, 2));
  EXPECT_EQ(picture.pixel(1, 0), kBlankColour);
  EXPECT_NE(picture.pixel(0, 0), kBlankColour);
}

// Every way a run can end early, each followed by a good run in the same window.
TEST_F(WindowCalc, ReportsAFailedRunAndStaysUsable) {
  const std::string data = dir.File("points.dat");
  WriteFile(data, "0 0 P0 0\n17.25 -3.5 P1 1000\n");
  const std::string garbage = dir.File("garbage.grd");
  WriteFile(garbage, "not a grid at all");
  const std::string out = dir.File("out.dat");

  const struct {
    const char* what;
    int input;
    TEdit* TForm1::*edit;
    std::string text;
    std::string message;  // the text of the one box, or the start of it when prefix is set
    bool prefix = false;
    BoxKind kind = BoxKind::Error;
  } cases[] = {
      {"depth not a number", 0, &TForm1::txt_depth, "abc",
       "Depth of compensation: 'abc' is not a number"},
      {"density written with a comma", 0, &TForm1::txt_rho, "2,67",
       "Density above Moho: '2,67' is not a number; type 2.67"},
      {"contrast zero at a height of zero", 0, &TForm1::txt_delrho, "0",
       "Density contrast: 0 is not allowed"},
      {"point data file missing", 0, &TForm1::txt_data, dir.File("missing.dat"),
       "Cannot open file \"" + dir.File("missing.dat") + "\". ", true},
      {"output in a missing folder", 0, &TForm1::txt_out, dir.File("none/out.dat"),
       "Error by opening file " + dir.File("none/out.dat") + ": no such file or directory"},
      {"output a folder", 0, &TForm1::txt_out, dir.Path(),
       "Error by opening file " + dir.Path() + ": is a directory"},
      // Asked for, not opened.
      {"output name empty", 0, &TForm1::txt_out, "", "Give the output file a name.", false,
       BoxKind::Warning},
      // Every message of the run in the one box: the format's, then the run's, each once.
      {"grid file not recognised", 1, &TForm1::txt_grd, garbage,
       std::string(kUnknownGridFormat) + "\nError by opening file " + garbage},
      {"grid file missing", 1, &TForm1::txt_grd, dir.File("missing.grd"),
       "Error by opening file " + dir.File("missing.grd") + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewWindow();
    Choose(form->rg_in, c.input);
    Type(form->txt_data, QString::fromStdString(data));
    Type(form->txt_out, QString::fromStdString(out));
    QLineEdit* edit = form.get()->*c.edit;
    const QString good = edit->text();
    Type(edit, QString::fromStdString(c.text));
    boxes.clear();

    Calc();

    ASSERT_EQ(boxes.size(), 1u);
    const ShownBox& box = boxes[0].box;
    EXPECT_EQ(box.kind, c.kind);
    EXPECT_EQ(box.title, form->windowTitle());
    if (c.prefix) {
      EXPECT_TRUE(box.text.contains(QString::fromStdString(c.message))) << box.text.toStdString();
    } else {
      EXPECT_EQ(box.text.toStdString(), c.message);
    }
    EXPECT_FALSE(boxes[0].busyCursor);
    EXPECT_FALSE(BusyCursorShown());
    const bool setting = c.edit == &TForm1::txt_rho || c.edit == &TForm1::txt_depth ||
                         c.edit == &TForm1::txt_delrho;
    if (c.kind == BoxKind::Warning || setting) {
      EXPECT_EQ(QApplication::focusWidget(), edit) << "the field named is focused";
    }

    // The window goes on: put the good text back and run again.
    Choose(form->rg_in, 0);
    Type(edit, good);
    Type(form->txt_out, QString::fromStdString(out));
    boxes.clear();
    Calc();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.text, kFinalMessage);
    EXPECT_FALSE(BusyCursorShown());
  }
}

// Settings that look wrong are named before the run: what the run would refuse stops it
// at once; the unusual gets a question the user may pass.
TEST(SettingsCheck, NamesTheFieldOfASettingThatLooksWrong) {
  TFormatSettings fullStop;
  fullStop.DecimalSeparator = '.';
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  const struct {
    const char* rho;
    const char* depth;
    const char* delrho;
    TFormatSettings locale;
    std::vector<std::pair<std::string, bool>> concerns;  // text, stops the run
  } cases[] = {
      {"2.67", "-30000", "0.34", fullStop, {}},
      {"2,67", "-30000", "0,34", comma, {}},
      {"2.67", "-30000", "0", fullStop, {{"Density contrast: 0 is not allowed", true}}},
      {"2.67", "-30000", "-0.34", fullStop, {}},
      {"2670", "-30000", "0.34", fullStop,
       {{"Density above Moho: 2670 g/cm\u00b3 looks like kg/m\u00b3; Palvick takes g/cm\u00b3", false}}},
      {"2.67", "-30000", "340", fullStop,
       {{"Density contrast: 340 g/cm\u00b3 looks like kg/m\u00b3; Palvick takes g/cm\u00b3", false}}},
      {"2.67", "30000", "0.34", fullStop,
       {{"Depth of compensation: 30000 m lies above sea level; depths below it are negative", false}}},
      {"2.7", "-30000", "0,34", comma, {{"Density above Moho: '2.7' is not a number; type 2,7", true}}},
      {"2.67", "abc", "", fullStop,
       {{"Depth of compensation: 'abc' is not a number", true},
        {"Density contrast: '' is not a number", true}}},
      {"2670", "-30000", "0", fullStop,
       {{"Density above Moho: 2670 g/cm\u00b3 looks like kg/m\u00b3; Palvick takes g/cm\u00b3", false},
        {"Density contrast: 0 is not allowed", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rho) + " " + c.depth + " " + c.delrho);
    std::vector<std::pair<std::string, bool>> found;
    for (const SettingConcern& concern : CheckSettings(c.rho, c.depth, c.delrho, c.locale)) {
      found.emplace_back(concern.text, concern.stopsTheRun);
    }
    EXPECT_EQ(found, c.concerns);
  }
}

TEST_F(WindowCalc, AWarningAboutASettingCanBePassed) {
  const std::string data = dir.File("points.dat");
  WriteFile(data, "17.25 -3.5 P1 1000\n");
  Choose(form->rg_in, 0);
  Type(form->txt_data, QString::fromStdString(data));
  Type(form->txt_rho, QStringLiteral("2670"));
  // Kept across both rounds, so it holds one question after the refusal and two after the pass.
  std::vector<QString> questions;
  // Refusal comes first: once a passed run has written the file, its absence could no longer be
  // checked.
  for (const bool pass : {false, true}) {
    SetQuestionHook([&](const ShownBox& box) {
      questions.push_back(box.text);
      return pass;
    });
    boxes.clear();
    Calc();
    SetQuestionHook(nullptr);
    ASSERT_EQ(questions.size(), pass ? 2u : 1u);
    EXPECT_TRUE(questions.back().startsWith("Density above Moho: 2670 g/cm\u00b3 looks like kg/m\u00b3"));
    // The mark stays in both rounds; passing the question does not make the value look right.
    EXPECT_TRUE(form->txt_rho->property("looksWrong").toBool());
    // The data name was typed, not chosen in a dialog, and the output name still follows from it.
    // The file is there just when the user let the run go on.
    EXPECT_EQ(std::filesystem::exists(dir.File("points_airy_depth.dat")), pass);
    if (!pass) {
      // A refused question ends quietly: no second box, and the cursor waits in the field to be
      // corrected.
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(QApplication::focusWidget(), form->txt_rho);
    }
  }
}

}  // namespace
}  // namespace palvick::testing

namespace palvick::testing {
namespace {

// A derived name is the same for every Te: a run of other settings asks before it
// replaces what this window wrote there, and the same run again does not.
TEST_F(WindowCalc, AsksBeforeReplacingAResultOfOtherSettings) {
  // 32 x 32 nodes 2 km apart, a 2000 m block in the middle: its root depends on Te.
  Surfer6Grid block;
  block.nx = 32;
  block.ny = 32;
  block.xhi = 62000.0;
  block.yhi = 62000.0;
  block.zhi = 2000.0;
  for (int row = 0; row < block.ny; ++row) {
    for (int column = 0; column < block.nx; ++column) {
      const bool inside = row >= 12 && row < 20 && column >= 12 && column < 20;
      block.values.push_back(inside ? 2000.0f : 0.0f);
    }
  }
  const std::string gridName = dir.File("area.grd");
  WriteSurfer6Grid(gridName, block);
  form->ChooseInput(QString::fromStdString(gridName));
  Choose(form->rg1, 1);
  form->cb_format->setCurrentIndex(form->cb_format->findData(static_cast<int>(GridFormat::kSurfer6)));
  form->cb_model->setCurrentIndex(form->cb_model->findData(static_cast<int>(ModelKind::kFlexure)));
  TEdit* te = form->pnl_options->Edit("txt_te");
  ASSERT_NE(te, nullptr);
  te->setText(QStringLiteral("10"));
  const std::string out = form->txt_out->text().toStdString();
  std::vector<QString> questions;
  bool answer = false;
  SetQuestionHook([&](const ShownBox& box) {
    questions.push_back(box.text);
    return answer;
  });
  Calc();
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_TRUE(questions.empty());
  const std::string atTe10 = ReadFile(out);

  Calc();  // the same settings: replaced unasked
  EXPECT_TRUE(questions.empty());

  te->setText(QStringLiteral("30"));
  ASSERT_EQ(form->txt_out->text().toStdString(), out);
  boxes.clear();
  Calc();  // kept
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].toStdString(),
            "area_flexure_root_surfer6.grd holds the result of other settings (Te km 10); this "
            "run's are Te km 30.\n\nReplace it?");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadFile(out), atTe10);

  answer = true;
  Calc();  // replaced
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_NE(ReadFile(out), atTe10);
  SetQuestionHook(nullptr);
}

}  // namespace
}  // namespace palvick::testing
