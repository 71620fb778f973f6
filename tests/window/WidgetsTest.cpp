// The stand-ins of the host platform the window relies on: the radio group's click
// event, the file dialogs, the application's title, the caption check, start-up.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FontFit.h"
#include "platform/widgets/RadioGroup.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowFixture.h"

namespace palvick::testing {
namespace {

// Drives the widget layer with real Qt widgets, while hooks stand in for message boxes and file
// choices that would otherwise wait for a user. The radio group tests share a fixture whose click
// handler records the index it finds and throws on demand, so both the moments an event fires and
// the path of its error can be checked. Tests that install a hook themselves set it back to null,
// since the hook refers to their local variables. The start-up tests go through the whole
// application run with small forms that fail or close by themselves.
class RadioGroupClick : public BoxesFixture {
 protected:
  void SetUp() override {
    BoxesFixture::SetUp();
    owner.resize(300, 100);
    group = new TRadioGroup("Group", {"zero", "one", "two"}, 3, 1, &owner);
    group->setGeometry(0, 0, 300, 60);
    // Attached after construction, so the initial choice of item 1 leaves no entry. The index is
    // recorded before the throw, so a failing click is listed in seen too.
    group->OnClick = [this](QObject* sender) {
      EXPECT_EQ(sender, group);
      seen.push_back(group->ItemIndex());
      if (fail) {
        throw EZeroDivide();
      }
    };
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  }

  QWidget owner;
  TRadioGroup* group = nullptr;
  std::vector<int> seen;  // ItemIndex as each click event found it
  bool fail = false;
};

// From item 1, the first click gives 2 and its repeat nothing; setting 0 gives 0, while setting or
// clicking it again gives nothing. The Right key moves from 0 to 1, and clearing the choice counts
// as a change to -1.
TEST_F(RadioGroupClick, FiresOnEveryChangeOnly) {
  EXPECT_TRUE(seen.empty());
  Choose(group, 2);
  Choose(group, 2);
  group->SetItemIndex(0);
  group->SetItemIndex(0);
  Choose(group, 0);
  group->Button(0)->setFocus();
  QTest::keyClick(group->Button(0), Qt::Key_Right);
  group->SetItemIndex(-1);
  EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, -1}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RadioGroupClick, IgnoresClicksWhileDisabled) {
  // The group starts at item 1, so a click on item 0 that got through would show both in the index
  // and in seen.
  group->setEnabled(false);
  Choose(group, 0);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(seen.empty());
}

TEST_F(RadioGroupClick, TakesOneTabStopAtTheChosenItem) {
  const auto tabStops = [this] {
    std::vector<int> stops;
    for (int i = 0; i < 3; ++i) {
      // The policy is masked, not compared, because Qt::StrongFocus contains the tab bit along
      // with the click bit.
      if ((group->Button(i)->focusPolicy() & Qt::TabFocus) != 0) {
        stops.push_back(i);
      }
    }
    return stops;
  };
  EXPECT_EQ(tabStops(), std::vector<int>{1});
  Choose(group, 2);
  EXPECT_EQ(tabStops(), std::vector<int>{2});
  group->SetItemIndex(0);
  EXPECT_EQ(tabStops(), std::vector<int>{0});
}

TEST_F(RadioGroupClick, ReportsTheUsersClickErrorButPassesCodesOn) {
  fail = true;
  Choose(group, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.kind, BoxKind::Error);
  EXPECT_EQ(boxes[0].box.text, "Floating point division by zero");
  EXPECT_EQ(boxes[0].box.title, ApplicationTitle());
  // The error does not roll the choice back: the clicked item stays chosen.
  EXPECT_EQ(group->ItemIndex(), 0);

  // Set by code, as a handler does: the error goes to that handler.
  EXPECT_THROW(group->SetItemIndex(2), EZeroDivide);
  EXPECT_EQ(boxes.size(), 1u);

  fail = false;
  Choose(group, 1);
  // The 2 comes from the call that threw: the handler had already found the new index when it
  // failed.
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 1}));
}

TEST(ErrorReport, ShowsEachKindOfException) {
  std::vector<ShownBox> shown;
  SetMessageBoxHook([&](const ShownBox& box) { shown.push_back(box); });
  RunEventHandler([] { throw EConvertError::InvalidFloat("x"); });
  RunEventHandler([] { throw std::runtime_error("standard"); });
  RunEventHandler([] { throw 42; });
  // A handler that ends normally shows no box, hence three boxes from four calls.
  RunEventHandler([] {});
  SetMessageBoxHook(nullptr);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "'x' is not a valid floating point value");
  EXPECT_EQ(shown[1].text, "standard");
  EXPECT_EQ(shown[2].text, "");
  for (const ShownBox& box : shown) {
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_EQ(box.title, "window_tests");
  }
}

// Only the last part of the path counts: the point in v1.2 is passed over and palvick.bin.old is
// cut at its first point. A name that begins with a point leaves an empty title.
TEST(ApplicationTitle, IsTheExecutablesNameBeforeItsFirstPoint) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/local/bin/palvick", "palvick"},
      {"/opt/v1.2/palvick.bin.old", "palvick"},
      {"palvick", "palvick"},
      {"/home/u/.hidden", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TitleOfExecutable(c.path), c.title) << c.path;
  }
}

// A point in a folder's name does not count as an extension, but a trailing point in the file's
// name does, so "new." stays as it is. An empty name stays empty instead of becoming ".dat".
TEST(FileDialog, AddsTheDefaultExtensionToANameWithout) {
  const struct {
    const char* name;
    const char* extension;
    const char* result;
  } cases[] = {
      {"/out/new", "dat", "/out/new.dat"},
      {"/out/new.grd", "dat", "/out/new.grd"},
      {"/out.d/new", "dat", "/out.d/new.dat"},
      {"new.", "dat", "new."},
      {"/out/new", "", "/out/new"},
      {"", "dat", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithDefaultExtension(c.name, c.extension), c.result) << c.name;
  }
}

TEST(FileDialog, KeepsItsNameUnlessConfirmed) {
  TOpenDialog dialog(nullptr);
  dialog.Options = {ofNoChangeDir};
  dialog.DefaultExt = "grd";
  dialog.FileName = "/before.grd";
  std::optional<QString> answer;
  // The hook reads answer by reference, so one hook serves both runs: empty it acts as a cancelled
  // dialog, filled as a confirmed one. The check inside also shows that the cancelled run left the
  // name alone for the second.
  SetFileDialogHook([&](const TOpenDialog& shown) {
    EXPECT_EQ(shown.FileName, "/before.grd");
    return answer;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/before.grd");
  answer = "/after";
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/after.grd");
  SetFileDialogHook(nullptr);
}

TEST(FileDialog, MovesTheCurrentFolderUnlessTold) {
  TempDir dir;
  const QString before = QDir::currentPath();
  const QString chosen = QString::fromStdString(dir.File("grid.grd"));
  SetFileDialogHook([&](const TOpenDialog&) { return std::optional<QString>(chosen); });
  TOpenDialog dialog(nullptr);
  dialog.Options = {ofNoChangeDir};
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(QDir::currentPath(), before);
  dialog.Options = {};
  ASSERT_TRUE(dialog.Execute());
  // Canonical paths are compared because the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(),
            QDir(QString::fromStdString(dir.Path())).canonicalPath());
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  QDir::setCurrent(before);
  SetFileDialogHook(nullptr);
}

// Every Size, Type and Date the dialog's detail view shows of a folder fits its column, and
// the columns fit the view without a horizontal scroll.
TEST(FileDialog, OpensWideEnoughForItsColumns) {
  TempDir dir;
  {
    QFile file(QString::fromStdString(dir.File("a_result_grid_with_a_long_name_airy_depth_mas.tif")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(255LL * 1024 * 1024 + 12345);  // sparse: a size in MiB with decimals
  }
  QDir().mkdir(QString::fromStdString(dir.File("a_folder")));
  QFileDialog dialog(nullptr, QStringLiteral("Name of Grid file"));
  // The model and the tree view can be found as children only in Qt's own dialog, not in a native
  // one.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  // The spy must exist before the folder is set, or an early signal would be missed. For the same
  // reason the count is looked at before waiting, as wait() sees only signals still to come.
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  dialog.setDirectory(QString::fromStdString(dir.Path()));
  FitFileDialogColumns(dialog);
  dialog.show();
  ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
  QTest::qWait(50);
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  const QModelIndex folder = view->rootIndex();
  ASSERT_EQ(model->rowCount(folder), 2);
  const QFontMetrics metrics(view->font());
  for (int row = 0; row < model->rowCount(folder); ++row) {
    // Column 0, the name, is left out: a long name may be cut short, the other three may not.
    for (int column = 1; column <= 3; ++column) {
      const QString text = model->index(row, column, folder).data().toString();
      EXPECT_GT(view->header()->sectionSize(column), metrics.horizontalAdvance(text))
          << "column " << column << ": " << text.toStdString();
    }
  }
  EXPECT_LE(view->header()->length(), view->viewport()->width());
}

TEST(ClippedCaptions, FindsACaptionWiderThanItsControl) {
  QWidget form;
  auto* narrow = new QLabel("A caption far too long for its place", &form);
  narrow->setObjectName("narrow");
  narrow->setGeometry(0, 0, 40, 20);
  auto* wide = new QLabel("Fits", &form);
  wide->setObjectName("wide");
  wide->setGeometry(0, 30, 200, 20);
  // Equality with a one-entry list also shows that the label that fits is not reported.
  EXPECT_EQ(ClippedCaptions(&form), QStringList{"narrow: A caption far too long for its place"});
}

// Forms for start-up: one that fails while it is created, one that closes at once.
struct FailingForm : TForm {
  explicit FailingForm(QWidget* owner) : TForm(owner) { throw EConvertError::InvalidFloat("y"); }
};
struct ForeignFailingForm : TForm {
  explicit ForeignFailingForm(QWidget* owner) : TForm(owner) { throw std::runtime_error("z"); }
};
struct ClosingForm : TForm {
  explicit ClosingForm(QWidget* owner) : TForm(owner) {
    // The zero timer fires only once the event loop runs, so the form closes after it has been
    // fully created.
    QTimer::singleShot(0, this, [this] { close(); });
  }
};

class StartUp : public BoxesFixture {
 protected:
  // A writable array, since argv takes char* and a literal is constant: twelve letters and the
  // terminator make 13.
  char name_[13] = "window_tests";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
};

TEST_F(StartUp, ShowsAnErrorThatEscapesAndReturnsZero) {
  FailingForm* failing = nullptr;
  // A failed start still returns 0; the box is the only sign of the error.
  EXPECT_EQ(RunApplication(argc_, argv_, failing), 0);
  ForeignFailingForm* foreign = nullptr;
  EXPECT_EQ(RunApplication(argc_, argv_, foreign), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].box.kind, BoxKind::Error);
  EXPECT_EQ(boxes[0].box.text, "'y' is not a valid floating point value");
  // Not the platform's exception: shown as one without a message.
  EXPECT_EQ(boxes[1].box.kind, BoxKind::Error);
  EXPECT_EQ(boxes[1].box.text, "");
}

TEST_F(StartUp, RunsUntilTheMainFormCloses) {
  ClosingForm* form = nullptr;
  EXPECT_EQ(RunApplication(argc_, argv_, form), 0);
  // The run fills in the caller's pointer. It is only compared with null here, not followed, as
  // the run is over.
  EXPECT_NE(form, nullptr);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace palvick::testing
