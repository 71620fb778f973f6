// Takes the README's pictures of the window from a real display (Xvfb): the window with a
// grid and its result pictured and the final box, the read-out under the pointer, a
// rotated grid north-up, a point list pictured, and the window during
// a run.
//
//   xvfb-run -s "-screen 0 1600x1200x24" build/bin/window_screenshots docs [GRID]
//
// With GRID (a real height grid in metres, such as a UTM one), also a flexure run of it
// at Te 10 km, and its window at the smallest size and with the pictures enlarged.
//
// The grid is made up here: two ranges, a basin and a lake of blank nodes.
#include <QApplication>
#include <QFile>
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
#include <string>
#include <thread>
#include <vector>

#include "window/GridPicture.h"
#include "window/TForm1.h"
#include "formats/GridValues.h"
#include "tests/support/GeosoftFiles.h"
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

// The made-up relief as a Geosoft float grid turned 30 degrees clockwise.
std::vector<std::uint8_t> RotatedGrid() {
  const Surfer6Grid relief = MadeUpGrid(300, 200);
  palvick::testing::GeosoftGrid g;
  g.ES = 4;
  g.SF = 2;
  g.NE = relief.nx;
  g.NV = relief.ny;
  g.DE = 0.04;
  g.DV = 0.04;
  g.X0 = 5.0;
  g.Y0 = 46.0;
  g.ROT = -30.0;
  std::vector<float> values;
  for (const float value : relief.values) {
    values.push_back(value == palvick::kBlankValue ? -1e32f : value);
  }
  g.data = palvick::testing::StoredElements(values);
  return palvick::testing::GeosoftBytes(g);
}

// Stations along a few survey lines over the made-up relief.
std::string StationList() {
  const Surfer6Grid relief = MadeUpGrid(300, 200);
  std::string text = "lon lat point h\n";
  int n = 0;
  for (int line = 0; line < 9; ++line) {
    for (int k = 0; k < 60; ++k) {
      const int i = 15 + k * 4 + (line % 2) * 2;
      const int j = 12 + line * 21 + static_cast<int>(6.0 * std::sin(k * 0.3 + line));
      const float h = relief.values[static_cast<std::size_t>(j) * relief.nx + i];
      if (h == palvick::kBlankValue) {
        continue;
      }
      char row[120];
      std::snprintf(row, sizeof row, "%.5f %.5f S%d %.1f\n", 5.0 + 12.0 * i / 299.0,
                    40.0 + 8.0 * j / 199.0, ++n, static_cast<double>(h));
      text += row;
    }
  }
  return text;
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
  form.resize(1400, 1000);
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

  // The read-out under the pointer in the input's picture, over the western range.
  {
    palvick::TGridView* view = form.view_input;
    const QPoint at(view->width() * 3 / 10, view->height() * 2 / 5);
    QTest::mouseMove(view, at);
    QTest::mouseMove(view, at + QPoint(3, 2));
    QTest::qWait(400);
    ok = Save(docs + QStringLiteral("/window-readout.png")) && ok;
  }

  // A rotated grid, north-up in its bounding box.
  const QString rotated = data.path() + QStringLiteral("/turned.grd");
  palvick::testing::WriteBytes(rotated.toStdString(), RotatedGrid());
  form.ChooseInput(rotated);
  ok = Wait([&] { return !form.Looking(); }, 20000) && ok;
  QTest::qWait(400);
  ok = Save(docs + QStringLiteral("/window-rotated.png")) && ok;

  // A point list: its stations coloured by height.
  const QString stations = data.path() + QStringLiteral("/stations.dat");
  {
    QFile file(stations);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QByteArray::fromStdString(StationList()));
    }
  }
  form.ChooseInput(stations);
  ok = Wait([&] { return !form.Looking(); }, 20000) && ok;
  QTest::mouseMove(form.view_input, form.view_input->rect().center());
  QTest::qWait(400);
  ok = Save(docs + QStringLiteral("/window-points.png")) && ok;

  // A flexure of a real grid: the result as the file holds it, the run's notes, then the
  // window at its smallest size and with the pictures enlarged.
  if (argc > 2) {
    form.ChooseInput(QString::fromLocal8Bit(argv[2]));
    form.rg1->SetItemIndex(1);
    form.cb_model->setCurrentIndex(form.cb_model->findData(static_cast<int>(palvick::ModelKind::kFlexure)));
    ok = Wait([&] { return !form.Looking(); }, 60000) && ok;
    if (palvick::TEdit* te = form.pnl_options->Edit("txt_te")) {
      te->setText(QStringLiteral("10"));
    }
    form.txt_out->setText(data.path() + QStringLiteral("/flexure_te10.tif"));
    boxTaken = false;
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr) {
        return;
      }
      if (!boxTaken) {
        boxTaken = true;
        QTest::qWait(500);
        ok = Save(docs + QStringLiteral("/window-flexure-box.png")) && ok;
      }
      box->close();
    });
    form.btn_calc->click();
    ok = Wait([&] { return boxTaken && !form.Running(); }, 120000) && ok;
    QTest::qWait(300);
    palvick::TGridView* view = form.view_result;
    QTest::mouseMove(view, view->PictureRect().center());
    QTest::mouseMove(view, view->PictureRect().center() + QPoint(2, 1));
    QTest::qWait(400);
    ok = Save(docs + QStringLiteral("/window-flexure.png")) && ok;
    form.resize(form.minimumSizeHint());
    QTest::qWait(600);
    ok = Save(docs + QStringLiteral("/window-minimum.png")) && ok;
    form.resize(1400, 1000);
    form.SetEnlarged(true);
    QTest::qWait(600);
    ok = Save(docs + QStringLiteral("/window-enlarged.png")) && ok;
    form.SetEnlarged(false);
    QTest::qWait(200);
  }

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
