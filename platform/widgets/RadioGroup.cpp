#include "platform/widgets/RadioGroup.h"

#include <QEvent>
#include <algorithm>

#include "platform/widgets/Application.h"

namespace palvick {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         int itemIndex, QWidget* parent)
    : QGroupBox(caption, parent),
      items_(items),
      columns_(std::max(columns, 1)),
      itemIndex_(itemIndex),
      group_(this) {
  group_.setExclusive(true);
  for (int i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(items_[i], this);
    group_.addButton(button, i);
    buttons_.push_back(button);
  }
  ShowChoice();
  // Only changes the user makes arrive here: code changes ItemIndex before it checks a
  // button, so the toggle it causes finds the index already in place.
  QObject::connect(&group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked && id != itemIndex_) {
      ChosenByUser(id);
    }
  });
  ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) {
    index = -1;
  }
  if (index == itemIndex_) {
    return;
  }
  itemIndex_ = index;
  ShowChoice();
  if (OnClick) {
    OnClick(this);
  }
}

void TRadioGroup::ChosenByUser(int index) {
  itemIndex_ = index;
  ShowChoice();
  RunEventHandler([this] {
    if (OnClick) {
      OnClick(this);
    }
  });
}

void TRadioGroup::ShowChoice() {
  if (itemIndex_ < 0) {
    // An exclusive group keeps one button checked; it lets go only while not exclusive.
    group_.setExclusive(false);
    for (QRadioButton* button : buttons_) {
      button->setChecked(false);
    }
    group_.setExclusive(true);
  } else {
    buttons_[static_cast<std::size_t>(itemIndex_)]->setChecked(true);
  }
  const int tabStop = std::max(itemIndex_, 0);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFocusPolicy(static_cast<int>(i) == tabStop ? Qt::StrongFocus
                                                                : Qt::ClickFocus);
  }
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  // The frame's margins follow the font and the style.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    ArrangeButtons();
  }
}

void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) {
    return;
  }
  const int count = static_cast<int>(buttons_.size());
  const int perColumn = (count + columns_ - 1) / columns_;
  const QRect area = contentsRect();
  const int columnWidth = area.width() / columns_;
  const int rowHeight = std::max(area.height() / perColumn, 1);
  const int topMargin = (area.height() - rowHeight * perColumn) / 2;
  for (int i = 0; i < count; ++i) {
    buttons_[static_cast<std::size_t>(i)]->setGeometry(
        area.left() + (i / perColumn) * columnWidth,
        area.top() + topMargin + (i % perColumn) * rowHeight, columnWidth, rowHeight);
  }
}

}  // namespace palvick
