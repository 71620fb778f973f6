#include "platform/widgets/Controls.h"

#include <QKeyEvent>

#include "platform/widgets/Application.h"

namespace palvick {

void TEdit::keyPressEvent(QKeyEvent* event) {
  // Alt with Ctrl is AltGr on some keyboards and types characters; Alt alone types none.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
      !event->text().isEmpty() && event->text().at(0).isPrint()) {
    event->ignore();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setAutoDefault(false);
  QObject::connect(this, &QPushButton::clicked, this, [this] {
    RunEventHandler([this] {
      if (OnClick) {
        OnClick(this);
      }
    });
  });
}

}  // namespace palvick
