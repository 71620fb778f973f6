// The estimate of Te run from the window: the Model list's item, its fields, the line in
// the box and the notes, and the files named as the command line names them.
#include <filesystem>

#include <QRegularExpression>

#include "request/OutputNames.h"
#include "tests/models/estimation/SyntheticPlate.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

// A plate of Te 10 km, F 0.5, 128 x 128 nodes at 4 km, the heights raised 10 km so that
// every node is land.
Surfer6Grid SurferOf(const spectral::PlanarGrid& grid, double shift) {
  // Only the size, extent and values are set here. The values are copied in the order the source
  // holds them, so both grids made by this function keep the same node order.
  Surfer6Grid surfer;
  // The node counts of a Surfer 6 grid are 16-bit, so a side may have at most 32767 nodes; the 128
  // used here fit.
  surfer.nx = static_cast<std::int16_t>(grid.nx);
  surfer.ny = static_cast<std::int16_t>(grid.ny);
  surfer.xlo = 500000.0;
  // The limits are the positions of the outer nodes, so a side spans one spacing less than its
  // node count: 500000 + 127 * 4000 = 1008000.
  surfer.xhi = surfer.xlo + (grid.nx - 1) * grid.dx;
  surfer.ylo = 4000000.0;
  surfer.yhi = surfer.ylo + (grid.ny - 1) * grid.dy;
  // The shift is added in double and only the sum is narrowed to float.
  for (const double v : grid.values) surfer.values.push_back(static_cast<float>(v + shift));
  return surfer;
}

class WindowEstimate : public WindowFixture {
 protected:
  // Must run before ChooseEstimate, which opens the heights' file. Both grids get the same origin
  // and spacing from SurferOf, so their nodes coincide.
  void WriteGrids() {
    estimation::testing::SyntheticCase c;
    c.te = 10000.0;
    c.nodes = 128;
    c.spacing = 4000.0;
    const auto grids = estimation::testing::MakeSynthetic(c);
    WriteSurfer6Grid(topo, SurferOf(grids.topography, 10000.0));
    WriteSurfer6Grid(bouguer, SurferOf(grids.bouguer, 0.0));
  }
  // The reference plate the grids were made with, in the window's fields.
  void ChooseEstimate() {
    // The answer is set before the click, because the click is what asks for the file.
    Answer(QString::fromStdString(topo));
    Click(form->btn_grd);
    WaitForLook();
    // The item is found by its visible text. If that wording changes, findText gives -1 and the
    // list is left with no model chosen.
    form->cb_model->setCurrentIndex(form->cb_model->findText(QStringLiteral("Estimate Te (coherence)")));
    Type(form->txt_rho, QStringLiteral("2.7"));
    Type(form->txt_delrho, QStringLiteral("0.5"));
    Type(form->txt_depth, QStringLiteral("-35000"));
    Type(form->pnl_options->Edit("txt_bouguer"), QString::fromStdString(bouguer));
  }

  // Must stay declared above the two names: members are initialised in declaration order, and both
  // initialisers call dir.File.
  TempDir dir;
  std::string topo = dir.File("topo.grd");
  std::string bouguer = dir.File("bouguer.grd");
};

TEST_F(WindowEstimate, ShowsTheEstimatesFieldsOnlyWhenChosen) {
  Answer(QString::fromStdString(dir.File("any.grd")));
  WriteSurfer6Grid(dir.File("any.grd"), SmallAreaGrid());
  Click(form->btn_grd);
  for (const char* name : {"txt_window", "txt_step", "txt_tapers", "txt_bandwidth"}) {
    // isHidden tells whether the field itself was hidden, whereas isVisible would also be false
    // when a parent is not shown.
    EXPECT_TRUE(form->pnl_options->Edit(name)->isHidden()) << name;
  }
  form->cb_model->setCurrentIndex(form->cb_model->findText(QStringLiteral("Estimate Te (coherence)")));
  for (const char* name : {"txt_window", "txt_step", "txt_tapers", "txt_bandwidth", "txt_bouguer"}) {
    EXPECT_FALSE(form->pnl_options->Edit(name)->isHidden()) << name;
  }
  // What the estimate refuses is not offered.
  for (const char* name : {"txt_te", "txt_ice", "txt_terms", "txt_padding"}) {
    EXPECT_TRUE(form->pnl_options->Edit(name)->isHidden()) << name;
  }
  QStringList offered;
  // The item data is compared, not the shown titles, so rewording a title does not break the test.
  for (int i = 0; i < form->cb_quantity->count(); ++i) offered << form->cb_quantity->itemData(i).toString();
  EXPECT_EQ(offered, (QStringList{"", "te", "te-error", "load-ratio"}));
  // Nothing was typed into the output field: the name follows from the grid's stem and the chosen
  // model.
  EXPECT_EQ(form->txt_out->text().toStdString(), dir.File("any_te_coherence.dat"));
}

TEST_F(WindowEstimate, RunsTheWholeGridAndShowsTheLine) {
  WriteGrids();
  ChooseEstimate();
  Choose(form->rg1, 0);
  const std::string out = dir.File("topo_te_coherence.dat");
  ASSERT_EQ(form->txt_out->text().toStdString(), out);
  boxes.clear();
  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  const ShownBox& box = boxes[0].box;
  EXPECT_EQ(box.kind, BoxKind::Information) << box.text.toStdString();
  // "Te 9.9 km ± 0.5 km, load ratio F 0.49", the line the command line prints.
  const QRegularExpressionMatch line =
      QRegularExpression(QStringLiteral("^Te ([0-9.]+) km \u00b1 [0-9.]+ km, load ratio F ([0-9.]+)\n"))
          .match(box.text);
  ASSERT_TRUE(line.hasMatch()) << box.text.toStdString();
  const double te = line.captured(1).toDouble();
  const double ratio = line.captured(2).toDouble();
  EXPECT_NEAR(ratio, 0.5, 0.15);
  EXPECT_NEAR(te, 10.0, 1.5);
  // Section 0 to 0 is the box's first line, the one matched above; the notes must open with the
  // same words.
  EXPECT_TRUE(form->txt_notes->toPlainText().startsWith(box.text.section(QLatin1Char('\n'), 0, 0)));
  EXPECT_TRUE(box.details.contains(QString::fromStdString(out)));
  EXPECT_NE(ReadFile(out).find("wavelength_km"), std::string::npos);
  // The run also leaves a picture beside the table, under the same stem, though the output field
  // names only the .dat file.
  EXPECT_TRUE(std::filesystem::exists(dir.File("topo_te_coherence.png")));
}

TEST_F(WindowEstimate, MapsTeInWindowsAsAGrid) {
  WriteGrids();
  ChooseEstimate();
  Choose(form->rg1, 1);
  form->cb_quantity->setCurrentIndex(form->cb_quantity->findData(QStringLiteral("te-error")));
  // At 4 km spacing a side of 256 km covers 64 nodes, about half of the grid's 508 km, so the
  // window fits at more than one position.
  Type(form->pnl_options->Edit("txt_window"), QStringLiteral("256"));
  Type(form->pnl_options->Edit("txt_step"), QStringLiteral("64"));
  // No format is chosen in this test, so the expected name also pins the format the window starts
  // with.
  EXPECT_EQ(form->txt_out->text().toStdString(),
            DerivedOutputName(topo, OutputType::kGrid, DepthType::kRoot, GridFormat::kGeosoft16,
                              "_te_error"));
  boxes.clear();
  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  // Only an error fails here; a warning would pass, and the file's existence is then checked by
  // itself.
  EXPECT_NE(boxes[0].box.kind, BoxKind::Error) << boxes[0].box.text.toStdString();
  EXPECT_TRUE(std::filesystem::exists(form->txt_out->text().toStdString()));
}

// A map quantity without a window is refused with the reason, nothing written.
TEST_F(WindowEstimate, RefusesAWholeGridAsAGrid) {
  WriteGrids();
  ChooseEstimate();
  // Grid output is chosen while the window side is left as it was, which is what the run must
  // refuse.
  Choose(form->rg1, 1);
  boxes.clear();
  Calc();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.kind, BoxKind::Error);
  EXPECT_TRUE(boxes[0].box.text.contains(QStringLiteral("needs Window side [km]"))) << boxes[0].box.text.toStdString();
  // The directory is new for each test, so a file of this name could only come from the refused
  // run.
  EXPECT_FALSE(std::filesystem::exists(form->txt_out->text().toStdString()));
}

}  // namespace
}  // namespace palvick::testing
