// Takes the README's pictures of the window from a real display (Xvfb): the window with a
// grid and its result pictured and the final box, and the window during a run.
//
//   xvfb-run -s "-screen 0 1280x900x24" build/bin/window_screenshots docs
//
// The grid is made up here: two ranges, a basin and a lake of blank nodes.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "airyroot/window/TForm1.h"
#include "gridimport/GridValues.h"
#include "tests/support/GridFiles.h"

namespace {

using palvick::testing::Surfer6Grid;

Surfer6Grid MadeUpGrid(int nx, int ny) {
  Surfer6Grid grid;
  grid.nx = static_cast<std::int16_t>(nx);
  grid.ny = static_cast<std::int16_t>(ny);
  grid.xlo = 5.0;
  grid.xhi = 17.0;
  grid.ylo = 40.0;
  grid.yhi = 48.0;
  grid.values.resize(static_cast<std::size_t>(nx) * ny);
  double lo = 1e30;
  double hi = -1e30;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const double x = static_cast<double>(i) / (nx - 1);
      const double y = static_cast<double>(j) / (ny - 1);
      const auto bump = [&](double cx, double cy, double sx, double sy, double h) {
        return h * std::exp(-((x - cx) * (x - cx) / sx + (y - cy) * (y - cy) / sy));
      };
      double z = bump(0.35, 0.7, 0.02, 0.004, 3800.0) + bump(0.75, 0.35, 0.006, 0.03, 2600.0) -
                 bump(0.2, 0.15, 0.03, 0.02, 4500.0) + 250.0 * std::sin(23.0 * x) * std::cos(17.0 * y) +
                 120.0 * std::sin(61.0 * x + 37.0 * y) - 300.0;
      float value = static_cast<float>(z);
      if ((x - 0.62) * (x - 0.62) + (y - 0.78) * (y - 0.78) < 0.004) {
        value = palvick::kBlankValue;
      } else {
        lo = std::min(lo, z);
        hi = std::max(hi, z);
      }
      grid.values[static_cast<std::size_t>(j) * nx + i] = value;
    }
  }
  grid.zlo = lo;
  grid.zhi = hi;
  return grid;
}

bool Wait(const std::function<bool()>& done, int milliseconds) {
  if (!QTest::qWaitFor(done, milliseconds)) {
    std::printf("gave up waiting\n");
    return false;
  }
  return true;
}

bool Save(const QString& file) {
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const QRect used = palvick::Form1->frameGeometry().united(
      QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()->frameGeometry()
                                                   : QRect());
  const bool saved = shot.copy(used.adjusted(-8, -8, 8, 8)).save(file);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
  std::fflush(stdout);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  const QTemporaryDir settings;
  QCoreApplication::setOrganizationName(QStringLiteral("palvick-screenshots"));
  QCoreApplication::setApplicationName(QStringLiteral("palvick"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  QApplication application(argc, argv);
  const QString docs = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
  const QTemporaryDir data;
  const std::string small = (data.path() + QStringLiteral("/alps.grd")).toStdString();
  const std::string large = (data.path() + QStringLiteral("/alps_fine.grd")).toStdString();
  palvick::testing::WriteSurfer6Grid(small, MadeUpGrid(600, 400));
  palvick::testing::WriteSurfer6Grid(large, MadeUpGrid(6000, 4000));

  palvick::TForm1 form(nullptr);
  palvick::Form1 = &form;
  form.move(0, 0);
  form.resize(980, 720);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    return 1;
  }
  bool ok = true;

  // A grid, its look, then a run to a result grid and the box that ends it.
  form.ChooseInput(QString::fromStdString(small));
  form.rg1->SetItemIndex(1);
  ok = Wait([&] { return !form.Looking(); }, 20000) && ok;
  // The box is modal: it is taken and closed from within its own loop.
  bool boxTaken = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr) {
      return;
    }
    if (!boxTaken) {
      boxTaken = true;
      QTest::qWait(500);
      ok = Save(docs + QStringLiteral("/window.png")) && ok;
    }
    box->close();
  });
  poll.start(100);
  form.btn_calc->click();
  ok = Wait([&] { return boxTaken && !form.Running(); }, 60000) && ok;
  QTest::qWait(200);

  // A run of a larger grid held at about 40 %, while the window shows its progress.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  form.CalcRun().onProgress = [&](std::uint64_t done, std::uint64_t total) {
    if (!held && done * 10 >= total * 4) {
      held = true;
      while (!release) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  };
  form.ChooseInput(QString::fromStdString(large));
  form.rg1->SetItemIndex(1);
  ok = Wait([&] { return !form.Looking(); }, 60000) && ok;
  form.btn_calc->click();
  ok = Wait([&] { return held.load(); }, 60000) && ok;
  QTest::qWait(600);
  ok = Save(docs + QStringLiteral("/window-running.png")) && ok;
  form.btn_cancel->click();
  release = true;
  ok = Wait([&] { return !form.Running(); }, 60000) && ok;
  form.CalcRun().onProgress = nullptr;
  poll.stop();
  return ok ? 0 : 1;
}
