// The window as people use it all day: shortcuts of hidden buttons, a comma locale, Enter,
// files dropped on the window, dialogs that open where the files are, what is remembered
// between starts, the look at a grid and at its result, the about box.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "formats/OutputFormats.h"
#include "window/GridPicture.h"
#include "picture/look/GridOpen.h"
#include "formats/GridValues.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

class WindowTraps : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    grid = dir.File("area.grd");
    WriteSurfer6Grid(grid, SmallAreaGrid());
    points = dir.File("stations.txt");
    WriteFile(points, "lon lat point h\n17.25 -3.5 P1 1000\n18 -4 P2 -4000\n\n");
  }

  // Drops fileName on the window as a file manager does.
  void Drop(const std::string& fileName) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileName))});
    data.setText(QUrl::fromLocalFile(QString::fromStdString(fileName)).toString());
    const QPoint where = form->txt_out->geometry().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
  }

  TempDir dir;
  std::string grid;
  std::string points;
};

TEST_F(WindowTraps, ShortcutsOfHiddenButtonsDoNothing) {
  const struct {
    int input;
    char letter;
    bool opensDialog;
  } cases[] = {
      {1, 'D', false},
      {0, 'G', false},
      {1, 'G', true},
      {0, 'D', true},
      {1, 'O', true},
  };
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Alt+") + c.letter);
    Choose(form->rg_in, c.input);
    form->txt_depth->setFocus();
    const QString depth = form->txt_depth->text();
    dialogs.clear();
    if (c.opensDialog) {
      Answer(std::nullopt);
    }
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(c.letter), Qt::AltModifier);
    // A button pressed by its shortcut is shown pressed for a moment before it clicks.
    (void)QTest::qWaitFor([&] { return !dialogs.empty(); }, 500);
    EXPECT_EQ(form->txt_depth->text(), depth);
    EXPECT_EQ(dialogs.size(), c.opensDialog ? 1u : 0u);
  }
}

TEST_F(WindowTraps, ShowsTheDefaultsInTheLocalesWayAndRunsWithThem) {
  NewWindow(',');
  EXPECT_EQ(form->txt_depth->text(), "-30000");
  EXPECT_EQ(form->txt_rho->text(), "2,67");
  EXPECT_EQ(form->txt_delrho->text(), "0,34");
  const std::string commaPoints = dir.File("komma.txt");
  WriteFile(commaPoints, "17,25 -3,5 P1 1000\n18 -4 P2 -4000\n");
  form->ChooseInput(QString::fromStdString(commaPoints));
  const std::string out = form->txt_out->text().toStdString();
  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text, kFinalMessage);

  // The same run as the command line makes it in that locale, the defaults not typed.
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  RunRequest request;
  request.inputType = InputType::kPoints;
  request.dataName = commaPoints;
  request.rhoText = LocalNumberText(request.rhoText, comma);
  request.delrhoText = LocalNumberText(request.delrhoText, comma);
  request.outName = dir.File("reference.dat");
  RecordedMessages messages;
  ASSERT_TRUE(RunCalc(request, messages, comma));
  EXPECT_EQ(ReadFile(out), ReadFile(request.outName));
  EXPECT_NE(ReadFile(out).find("-37852.941"), std::string::npos);
}

TEST_F(WindowTraps, EnterRunsCalcAndPressesTheButtonWithTheFocus) {
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->ChooseInput(QString::fromStdString(points));
  form->txt_rho->setFocus();
  QTest::keyClick(form->txt_rho, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 60000));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text, kFinalMessage);

  Answer(std::nullopt);
  form->btn_out->setFocus();
  QTest::keyClick(form->btn_out, Qt::Key_Enter);
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(form->Running());
}

TEST_F(WindowTraps, ADroppedFileIsChosenAsTheInputItsContentSays) {
  const struct {
    std::string file;
    int input;
    TEdit* TForm1::*edit;
    std::string out;
    QString look;  // the start of what is shown of it
  } cases[] = {
      {grid, 1, &TForm1::txt_grd, dir.File("area_airy_depth.dat"),
       "Surfer 6 binary 3 columns x 2 rows (6 nodes) 10 to 12 20 to 21 dx 1, dy 1 none"},
      {points, 0, &TForm1::txt_data, dir.File("stations_airy_depth.dat"),
       "2 points read, 2 lines passed over; heights -4000 to 1000 m"},
      {grid, 1, &TForm1::txt_grd, dir.File("area_airy_depth.dat"), "Surfer 6 binary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Drop(c.file);
    WaitForLook();
    EXPECT_EQ(form->rg_in->ItemIndex(), c.input);
    EXPECT_EQ((form.get()->*c.edit)->text().toStdString(), c.file);
    EXPECT_EQ(form->txt_out->text().toStdString(), c.out);
    EXPECT_TRUE(LookValues(*form).startsWith(c.look)) << LookValues(*form).toStdString();
  }
  // Nothing of the drop reaches the edits.
  EXPECT_FALSE(form->txt_out->acceptDrops());
}

TEST_F(WindowTraps, PicturesTheGridAndAfterARunItsResult) {
  form->ChooseInput(QString::fromStdString(grid));
  Choose(form->rg1, 1);
  WaitForLook();
  const QImage& input = form->view_input->Picture();
  ASSERT_EQ(input.size(), QSize(3, 2));
  // North up: the blank node (column 1 of the northern row) in the top line.
  EXPECT_EQ(input.pixel(1, 0), kBlankColour);
  EXPECT_NE(input.pixel(1, 1), kBlankColour);
  EXPECT_EQ(form->view_input->LowText(), "-4000 m");
  EXPECT_EQ(form->view_input->HighText(), "1000 m");
  EXPECT_TRUE(form->view_result->Picture().isNull());

  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text, kFinalMessage);
  const QImage& result = form->view_result->Picture();
  ASSERT_EQ(result.size(), QSize(3, 2));
  EXPECT_EQ(result.pixel(1, 0), kBlankColour);
  EXPECT_EQ(form->view_result->Title(), "Result: Airy depth [m.a.s]");
  // The range of what the file holds (the 16-bit grid's steps), not of the roots computed.
  const std::unique_ptr<IGridSource> written = OpenGridForLook(form->txt_out->text().toStdString());
  ASSERT_NE(written, nullptr);
  const std::optional<ResultSummary> held = SummariseGrid(*written, nullptr);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(form->view_result->LowText(), NumberText(held->depth.low, '.') + " m");
  EXPECT_EQ(form->view_result->HighText(), NumberText(held->depth.high, '.') + " m");
  EXPECT_NEAR(held->depth.low, -19329.4, 3.0);
  EXPECT_NEAR(held->depth.high, 7852.94, 3.0);
  // The root follows the height: the highest node is the lightest in both pictures.
  EXPECT_EQ(qGray(input.pixel(0, 1)) > qGray(input.pixel(2, 1)),
            qGray(result.pixel(0, 1)) > qGray(result.pixel(2, 1)));

  // Another input forgets the result's picture.
  form->ChooseInput(QString::fromStdString(points));
  WaitForLook();
  EXPECT_TRUE(form->view_result->Picture().isNull());
}

TEST_F(WindowTraps, DialogsOpenInTheFolderOfTheCurrentFile) {
  const std::string other = dir.File("sub");
  std::filesystem::create_directory(other);
  form->ChooseInput(QString::fromStdString(grid));
  Type(form->txt_out, QString::fromStdString(other + "/result.dat"));
  Answer(std::nullopt);
  Click(form->btn_grd);
  Answer(std::nullopt);
  Click(form->btn_out);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].initialDir.toStdString(), dir.Path());
  EXPECT_EQ(dialogs[1].initialDir.toStdString(), other);
  EXPECT_EQ(dialogs[0].fileName, "");
}

TEST_F(WindowTraps, RemembersTheSettingsAndTheLastFolderBetweenStarts) {
  NewWindow(',');
  // The depth type is chosen for grids, and kept while a point list is the input.
  Choose(form->rg2, 0);
  Choose(form->rg_in, 0);
  Answer(QString::fromStdString(points));
  Click(form->btn_data);
  Type(form->txt_rho, "2,8");
  form->close();

  // A start in a full-stop locale reads the number kept in its own way.
  ReopenWindow('.');
  EXPECT_EQ(form->rg_in->ItemIndex(), 0);
  EXPECT_EQ(form->rg2->ItemIndex(), 0);
  EXPECT_EQ(form->txt_rho->text(), "2.8");
  EXPECT_EQ(form->txt_delrho->text(), "0.34");
  EXPECT_EQ(form->txt_data->text(), "") << "files are chosen afresh";
  Answer(std::nullopt);
  Click(form->btn_data);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].initialDir.toStdString(), dir.Path());

  Choose(form->rg_in, 1);
  Choose(form->rg1, 1);
  form->cb_format->setCurrentIndex(form->cb_format->count() - 1);
  const QString format = form->cb_format->currentText();
  form->close();
  ReopenWindow('.');
  EXPECT_EQ(form->rg1->ItemIndex(), 1);
  EXPECT_EQ(form->cb_format->currentText(), format);

  // A first start shows the defaults.
  NewWindow();
  EXPECT_EQ(form->rg_in->ItemIndex(), 1);
  EXPECT_EQ(form->txt_rho->text(), "2.67");
}

TEST_F(WindowTraps, TheGridFormatChoosesTheExtensionOfTheDerivedName) {
  form->ChooseInput(QString::fromStdString(grid));
  EXPECT_FALSE(form->cb_format->isEnabled()) << "text output";
  Choose(form->rg1, 1);
  ASSERT_TRUE(form->cb_format->isEnabled());
  ASSERT_EQ(form->cb_format->itemText(0), "Geosoft grid, 16-bit scaled (.grd)");
  EXPECT_EQ(form->txt_out->text().toStdString(), dir.File("area_airy_depth_mas.grd"));
  for (int i = 0; i < form->cb_format->count(); ++i) {
    form->cb_format->setCurrentIndex(i);
    const QString caption = form->cb_format->currentText();
    const QString extension = caption.mid(caption.lastIndexOf('(') + 1).chopped(1);
    EXPECT_TRUE(form->txt_out->text().startsWith(QString::fromStdString(dir.File("area_airy_depth_mas"))));
    EXPECT_TRUE(form->txt_out->text().endsWith(extension)) << form->txt_out->text().toStdString();
  }
  // A name typed with another format's extension chooses that format, as on the command
  // line; a .grd name keeps whichever .grd format is chosen.
  const auto typeOut = [&](const std::string& name) {
    Type(form->txt_out, QString::fromStdString(name));
    form->txt_rho->setFocus();
    EXPECT_EQ(form->txt_out->text().toStdString(), name);
  };
  const auto caption = [](std::string_view name) {
    const std::string_view text = FindOutputFormat(name)->caption;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  };
  form->cb_format->setCurrentIndex(form->cb_format->findText(caption("surfer6")));
  typeOut(dir.File("mine.grd"));
  EXPECT_EQ(form->cb_format->currentText(), caption("surfer6"));
  typeOut(dir.File("mine.TIF"));
  EXPECT_EQ(form->cb_format->currentText(), caption("geotiff"));
  typeOut(dir.File("mine.grd"));
  EXPECT_EQ(form->cb_format->currentText(), caption("grid"));
  typeOut(dir.File("mine.xyz"));
  EXPECT_EQ(form->cb_format->currentText(), caption("grid"));

  Choose(form->rg_in, 0);
  EXPECT_FALSE(form->cb_format->isEnabled());
}

// The formats sharing ".grd" never derive one another's name, so that no Calc replaces
// another format's result.
TEST_F(WindowTraps, EachGridFormatDerivesANameOfItsOwn) {
  form->ChooseInput(QString::fromStdString(grid));
  Choose(form->rg1, 1);
  QStringList names;
  for (int i = 0; i < form->cb_format->count(); ++i) {
    form->cb_format->setCurrentIndex(i);
    EXPECT_FALSE(names.contains(form->txt_out->text())) << form->txt_out->text().toStdString();
    names << form->txt_out->text();
  }
}

// About names every model and what it computes; the manual is the README's sections on
// the models, the gravity and the window, with the formulas and the defaults.
TEST_F(WindowTraps, AboutAndTheManualDescribeEveryModel) {
  form->act_about->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.kind, BoxKind::About);
  const QString about = boxes[0].box.text;
  EXPECT_TRUE(about.startsWith("Palvick 1.")) << about.toStdString();
  for (const char* named : {"Airy: Airy depth [m]", "Pratt: Pratt density [g/cm3]", "Flexure: Flexural depth [m]",
                            "residual anomaly"}) {
    EXPECT_TRUE(about.contains(QString::fromUtf8(named))) << named << "\n" << about.toStdString();
  }
  const QString manual = ManualText();
  for (const char* part : {"## The model\n", "## The models as the field computes them", "## Isostatic gravity",
                           "## The window", "airyRoot", "Pratt", "Flexure", "Te"}) {
    EXPECT_TRUE(manual.contains(QString::fromUtf8(part))) << part;
  }
  EXPECT_FALSE(manual.contains("## Layout"));
}

}  // namespace
}  // namespace palvick::testing
