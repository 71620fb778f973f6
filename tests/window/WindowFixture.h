// A TForm1 shown offscreen, with its dialogs answered and its message boxes recorded, and
// the user's mouse and keyboard actions on it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "airyroot/window/TForm1.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBox.h"

namespace palvick::testing {

// A mouse click as the user makes it; on a radio button, on its circle.
inline void Click(QAbstractButton* button) {
  QPoint where = button->rect().center();
  if (qobject_cast<QRadioButton*>(button) != nullptr) {
    QStyleOptionButton option;
    option.initFrom(button);
    where = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button)
                .center();
  }
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

inline void Choose(TRadioGroup* group, int item) { Click(group->Button(item)); }

// Replaces the text of an edit by typing.
inline void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

inline bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// A box as it was shown, and whether the busy cursor was up at that moment.
struct RecordedBox {
  ShownBox box;
  bool busyCursor = false;
};

// A dialog as it was about to be shown.
struct RecordedDialog {
  bool save = false;
  QString title;
  QString filter;
  QString defaultExt;
  int filterIndex = 0;
  TOpenOptions options;
  QString fileName;
};

// Message boxes are recorded, not shown.
class BoxesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxHook([this](const ShownBox& box) { boxes.push_back({box, BusyCursorShown()}); });
  }
  void TearDown() override { SetMessageBoxHook(nullptr); }

  std::vector<RecordedBox> boxes;
};

class WindowFixture : public BoxesFixture {
 protected:
  void SetUp() override {
    BoxesFixture::SetUp();
    SetFileDialogHook([this](const TOpenDialog& dialog) -> std::optional<QString> {
      dialogs.push_back({dialog.IsSaveDialog(), dialog.Title, dialog.Filter, dialog.DefaultExt,
                         dialog.FilterIndex, dialog.Options, dialog.FileName});
      if (answers.empty()) {
        ADD_FAILURE() << "a dialog the test did not answer: " << dialog.Title.toStdString();
        return std::nullopt;
      }
      std::optional<QString> answer = answers.front();
      answers.pop_front();
      return answer;
    });
    NewWindow();
  }

  void TearDown() override {
    form.reset();
    SetFileDialogHook(nullptr);
    BoxesFixture::TearDown();
    EXPECT_TRUE(answers.empty()) << "answers left for dialogs that were not shown";
  }

  // A window as the application starts it, in place of the one before.
  void NewWindow() {
    form.reset();
    form = std::make_unique<TForm1>(nullptr);
    form->formatSettings.DecimalSeparator = '.';
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // The next dialog is confirmed with name (as typed into it), or cancelled without one.
  void Answer(std::optional<QString> name) { answers.push_back(std::move(name)); }

  std::unique_ptr<TForm1> form;
  std::vector<RecordedDialog> dialogs;
  std::deque<std::optional<QString>> answers;
};

}  // namespace palvick::testing
