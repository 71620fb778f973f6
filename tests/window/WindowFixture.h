// A TForm1 shown offscreen, with its dialogs answered and its message boxes recorded, and
// the user's mouse and keyboard actions on it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QSettings>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "window/TForm1.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBox.h"

// Texts in failure messages as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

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

// The cells of the description under a grid: label, value, label, value...
inline QStringList LookCells(const TForm1& form) {
  static const QRegularExpression cell(QStringLiteral("<td[^>]*>([^<]*)</td>"));
  QStringList cells;
  for (const QRegularExpressionMatch& match : cell.globalMatch(form.lbl_look->text())) {
    QTextDocument plain;
    plain.setHtml(match.captured(1));
    cells << plain.toPlainText();
  }
  return cells;
}

// What the window says of its input: for a grid the values of its description, one
// space apart (the labels left out), otherwise the label's text.
inline QString LookValues(const TForm1& form) {
  const QStringList cells = LookCells(form);
  if (cells.isEmpty()) {
    return form.lbl_look->text();
  }
  QStringList values;
  for (qsizetype k = 1; k < cells.size(); k += 2) {
    values << cells[k];
  }
  return values.join(QLatin1Char(' '));
}

// The value the window gives to an item of a grid's description ("x:"), empty when none.
inline QString LookItem(const TForm1& form, const QString& label) {
  const QStringList cells = LookCells(form);
  for (qsizetype k = 0; k + 1 < cells.size(); k += 2) {
    if (cells[k] == label) {
      return cells[k + 1];
    }
  }
  return {};
}

inline bool BusyCursorShown() { return QGuiApplication::overrideCursor() != nullptr; }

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
  QString initialDir;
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
                         dialog.FilterIndex, dialog.Options, dialog.FileName,
                         dialog.InitialDir});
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

  // A window as the application starts it the first time, in place of the one before.
  void NewWindow(char decimalSeparator = '.') {
    form.reset();
    QSettings().clear();
    ReopenWindow(decimalSeparator);
  }

  // A window as the application starts it again, with what the one before remembered.
  void ReopenWindow(char decimalSeparator = '.') {
    if (form != nullptr) {
      form->close();
      form.reset();
    }
    TFormatSettings settings;
    settings.DecimalSeparator = decimalSeparator;
    form = std::make_unique<TForm1>(nullptr, settings);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Waits for the look at the chosen input to be shown.
  void WaitForLook() { ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Looking(); }, 30000)); }

  // Presses Calc and waits for the run to end and its messages to be shown.
  void Calc() {
    Click(form->btn_calc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 60000));
  }

  // The next dialog is confirmed with name (as typed into it), or cancelled without one.
  void Answer(std::optional<QString> name) { answers.push_back(std::move(name)); }

  std::unique_ptr<TForm1> form;
  std::vector<RecordedDialog> dialogs;
  std::deque<std::optional<QString>> answers;
};

}  // namespace palvick::testing
