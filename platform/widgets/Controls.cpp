#include "platform/widgets/Controls.h"

#include "platform/widgets/Application.h"

namespace palvick {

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
