// The plain controls of a form: the form itself, labels, edits and push buttons.
//
// Labels and edits are Qt's own. A button runs its OnClick through the standard error
// report when the user presses it (mouse, space or its Alt shortcut).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace palvick {

using TLabel = QLabel;
using TEdit = QLineEdit;

// A top-level window whose controls sit at fixed positions within its client area.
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
