// The plain controls of a form: the form itself, labels, edits and push buttons.
//
// Labels are Qt's own. An edit takes no text typed with Alt: a letter with Alt that no
// shown control answers (the shortcut of a hidden button) does nothing, rather than
// slipping a stray letter into a number. A button runs its OnClick through the standard
// error report when the user presses it (mouse, space or its Alt shortcut).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace palvick {

using TLabel = QLabel;

class TEdit : public QLineEdit {
 public:
  TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A top-level window.
class TForm : public QWidget {
 public:
  explicit TForm(QWidget* owner) : QWidget(owner, Qt::Window) {}
};

class TButton : public QPushButton {
 public:
  TButton(const QString& caption, QWidget* parent);

  std::function<void(QObject* sender)> OnClick;
};

}  // namespace palvick
