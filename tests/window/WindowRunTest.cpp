// A run on its own thread: progress shown while the window stays live, Cancel (button or
// Escape) ending it within one band with the earlier output kept and no file left behind,
// closing the window during a run, and the output that is the input refused.
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "runs/GridRun.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

constexpr char kEarlier[] = "an earlier result\n";

class WindowRun : public WindowFixture {
 protected:
  void TearDown() override {
    // A test that failed half-way leaves no run held.
    release_ = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 60000));
    SetQuestionHook(nullptr);
    WindowFixture::TearDown();
  }

  // A point list of about 12 MiB: a run of it reads a dozen blocks and reports its
  // progress after every four.
  std::string BigPointList() {
    const std::string name = dir.File("big.dat");
    std::string text = "lon lat point h\n";
    for (int i = 0; text.size() < (std::size_t{12} << 20); ++i) {
      text += std::to_string(i % 360) + ".25 -3.5 P" + std::to_string(i) + " " +
              std::to_string(i % 9000 - 4500) + "\n";
    }
    WriteFile(name, text);
    return name;
  }

  // A grid of 2000 x 2000 nodes (16 MiB of heights): a run of it goes through several
  // bands.
  std::string BigGrid() {
    const std::string name = dir.File("big.grd");
    Surfer6Grid grid;
    grid.nx = 2000;
    grid.ny = 2000;
    grid.xhi = 1.0;
    grid.yhi = 1.0;
    grid.zlo = -4000.0;
    grid.zhi = 4000.0;
    grid.values.resize(std::size_t{2000} * 2000);
    for (std::size_t k = 0; k < grid.values.size(); ++k) {
      grid.values[k] = static_cast<float>(k % 8000) - 4000.0f;
    }
    WriteSurfer6Grid(name, grid);
    return name;
  }

  enum class Big { kPointList, kGridToTable, kGridToGrid };

  // The window with a large input chosen and its output name in place of an earlier file.
  void ChooseBig(Big big = Big::kPointList) {
    input_ = big == Big::kPointList ? BigPointList() : BigGrid();
    form->ChooseInput(QString::fromStdString(input_));
    Choose(form->rg1, big == Big::kGridToGrid ? 1 : 0);
    WaitForLook();
    out = form->txt_out->text().toStdString();
    WriteFile(out, kEarlier);
  }

  // The run stops at its first progress report past half its work until released.
  void HoldHalfway() {
    form->CalcRun().onProgress = [this](std::uint64_t done, std::uint64_t total) {
      if (!held_ && total > 0 && done * 2 >= total) {
        held_ = true;
        while (!release_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    };
  }
  bool WaitUntilHeld() { return QTest::qWaitFor([&] { return held_.load(); }, 60000); }
  void Release() { release_ = true; }
  bool WaitForTheEnd() { return QTest::qWaitFor([&] { return !form->Running(); }, 60000); }

  TempDir dir;
  std::string input_;
  std::string out;
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
};

TEST_F(WindowRun, ShowsProgressWhileTheWindowStaysLive) {
  ChooseBig();
  HoldHalfway();
  Click(form->btn_calc);
  ASSERT_TRUE(WaitUntilHeld());

  // The window goes on while the run is held: timers fire, it paints and resizes.
  QTest::qWait(3 * 100);
  EXPECT_TRUE(form->Running());
  EXPECT_TRUE(form->progress->isVisible());
  EXPECT_GT(form->progress->value(), 0);
  EXPECT_LT(form->progress->value(), form->progress->maximum());
  // "… of … MiB read", after the step's name and before the time left, when they are told.
  EXPECT_TRUE(form->lbl_progress->text().contains(" MiB read")) << form->lbl_progress->text().toStdString();
  EXPECT_TRUE(form->btn_cancel->isVisible());
  EXPECT_TRUE(form->btn_cancel->isEnabled());
  EXPECT_TRUE(form->btn_close->isEnabled());
  for (QWidget* locked : {static_cast<QWidget*>(form->btn_calc), static_cast<QWidget*>(form->txt_rho),
                          static_cast<QWidget*>(form->txt_out), static_cast<QWidget*>(form->rg_in),
                          static_cast<QWidget*>(form->cb_model), static_cast<QWidget*>(form->cb_quantity)}) {
    EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
  }
  const QSize before = form->size();
  form->resize(before + QSize(40, 30));
  QApplication::processEvents();
  EXPECT_EQ(form->size(), before + QSize(40, 30));
  EXPECT_FALSE(form->grab().isNull());
  EXPECT_TRUE(boxes.empty());

  Release();
  ASSERT_TRUE(WaitForTheEnd());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.text, kFinalMessage);
  EXPECT_FALSE(boxes[0].busyCursor);
  EXPECT_FALSE(form->progress->isVisible());
  EXPECT_TRUE(form->btn_calc->isEnabled());
  EXPECT_NE(ReadFile(out), kEarlier);
}

TEST_F(WindowRun, CancelEndsTheRunWithinOneBandAndKeepsTheEarlierOutput) {
  // One band of work: a point run asks between blocks of its file and reports every
  // 4 MiB; a grid run asks between bands of heights.
  const std::uint64_t pointBand = std::uint64_t{4} << 20;
  const std::uint64_t gridBand = GridRunTuning{}.bandBytes / sizeof(float);
  const struct {
    const char* what;
    Big input;
    std::function<void(TForm1&)> cancel;
    std::uint64_t band;  // bytes or nodes
  } cases[] = {
      {"a point list, Cancel", Big::kPointList, [](TForm1& form) { Click(form.btn_cancel); },
       pointBand},
      {"a point list, Escape", Big::kPointList,
       [](TForm1& form) { QTest::keyClick(&form, Qt::Key_Escape); }, pointBand},
      {"a grid to a table, Cancel", Big::kGridToTable, [](TForm1& form) { Click(form.btn_cancel); },
       gridBand},
      {"a grid to a grid, Escape", Big::kGridToGrid,
       [](TForm1& form) { QTest::keyClick(&form, Qt::Key_Escape); }, gridBand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewWindow();
    held_ = false;
    release_ = false;
    boxes.clear();
    ChooseBig(c.input);
    const std::string listing = dir.Listing();
    HoldHalfway();
    Click(form->btn_calc);
    ASSERT_TRUE(WaitUntilHeld());

    c.cancel(*form);
    EXPECT_TRUE(form->CalcRun().CancelRequested());
    EXPECT_FALSE(form->btn_cancel->isEnabled());
    Release();
    ASSERT_TRUE(WaitForTheEnd());

    // The band going on when Cancel came is the last.
    EXPECT_LE(form->CalcRun().DoneAfterCancel(), c.band);
    EXPECT_LT(form->CalcRun().Done(), form->CalcRun().Total());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(out), kEarlier);
    EXPECT_EQ(dir.Listing(), listing) << "a file was left behind";
    EXPECT_EQ(form->lbl_progress->text(), "Run cancelled; no file written.");
    EXPECT_TRUE(form->btn_calc->isEnabled());
    EXPECT_FALSE(BusyCursorShown());
    std::filesystem::remove(input_);
  }
}

TEST_F(WindowRun, ClosingDuringARunAsksAndCancelsIt) {
  ChooseBig();
  const std::string listing = dir.Listing();
  std::vector<QString> questions;
  bool answer = false;
  SetQuestionHook([&](const ShownBox& box) {
    questions.push_back(box.text);
    return answer;
  });
  HoldHalfway();
  Click(form->btn_calc);
  ASSERT_TRUE(WaitUntilHeld());

  // No: the run goes on.
  form->close();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Calc is still running. Cancel the run and close the window?");
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->CalcRun().CancelRequested());

  // Yes: the run is cancelled and the window closes once it has ended.
  answer = true;
  Click(form->btn_close);
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_TRUE(form->CalcRun().CancelRequested());
  Release();
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadFile(out), kEarlier);
  EXPECT_EQ(dir.Listing(), listing);
}

TEST_F(WindowRun, RefusesAnOutputThatIsItsInput) {
  const std::string points = dir.File("points.dat");
  WriteFile(points, "17.25 -3.5 P1 1000\n");
  Surfer6Grid grid;
  grid.nx = 2;
  grid.ny = 2;
  grid.xhi = 1.0;
  grid.yhi = 1.0;
  grid.values = {1.0f, 2.0f, 3.0f, 4.0f};
  const std::string gridName = dir.File("area.grd");
  WriteSurfer6Grid(gridName, grid);
  for (const std::string& input : {points, gridName}) {
    SCOPED_TRACE(input);
    NewWindow();
    const std::string before = ReadFile(input);
    form->ChooseInput(QString::fromStdString(input));
    Type(form->txt_out, QString::fromStdString(input));
    boxes.clear();
    Calc();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.kind, BoxKind::Error);
    EXPECT_EQ(boxes[0].box.text.toStdString(), "Output file is the input file " + input);
    EXPECT_EQ(ReadFile(input), before);
  }
}

// The box of a run that went well, shown for real: its second button opens the folder of
// the file written.
class OpenFolderHandler : public QObject {
  Q_OBJECT

 public slots:
  void Open(const QUrl& url) { opened = url; }

 public:
  QUrl opened;
};

TEST(RunReport, OpensTheFolderOfTheFileWritten) {
  OpenFolderHandler handler;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "Open");
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), "Written: /data/out/area.dat");
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "Open folder") {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no Open folder button";
    box->close();
  });
  ShowReport(BoxKind::Message, kFinalMessage, "Written: /data/out/area.dat", "/data/out");
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(handler.opened, QUrl::fromLocalFile("/data/out"));
}

}  // namespace
}  // namespace palvick::testing

#include "WindowRunTest.moc"
