/*
 * Keeps a row of radio buttons, the stored index and the tab stop in step, and lays the buttons
 * out inside a frame it paints itself. Both ways to change the choice, SetItemIndex from code and
 * the button group's toggle signal from the user, store the index first, then call ShowChoice,
 * then run OnClick. That order is what tells the two apart: a toggle whose id already equals the
 * stored index came from code and is ignored. Geometry is recomputed from the current size and
 * font on creation, resize and font change.
 */
#include "platform/widgets/RadioGroup.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>
#include <algorithm>

#include "platform/widgets/Application.h"

namespace palvick {

namespace {

constexpr int kCaptionLeft = 6;
constexpr int kCaptionPadding = 2;
constexpr int kItemsLeft = 8;

}  // namespace

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         int itemIndex, QWidget* parent)
    : QWidget(parent),
      caption_(caption),
      items_(items),
      columns_(std::max(columns, 1)),
      itemIndex_(itemIndex),
      group_(this) {
  group_.setExclusive(true);
  for (int i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(items_[i], this);
    // The group id of a button is its position in items_, so the id in a toggle signal can be used
    // directly as ItemIndex.
    group_.addButton(button, i);
    buttons_.push_back(button);
  }
  ShowChoice();
  // Only changes the user makes arrive here: code changes ItemIndex before it checks a
  // button, so the toggle it causes finds the index already in place.
  QObject::connect(&group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // A change of choice also reports the old button being unchecked; only the newly checked one
    // counts.
    if (checked && id != itemIndex_) {
      ChosenByUser(id);
    }
  });
  ArrangeButtons();
}

// An index outside the items becomes -1: with 3 items, 7 clears the choice. This happens before
// the comparison, so 7 on a group without a choice changes nothing and runs no OnClick.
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
  // The button is already checked here; the call is needed to move the tab stop to it.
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
  // With no choice (-1) the first button takes the tab stop, so the group can still be reached by
  // keyboard.
  const int tabStop = std::max(itemIndex_, 0);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFocusPolicy(static_cast<int>(i) == tabStop ? Qt::StrongFocus
                                                                : Qt::ClickFocus);
  }
}

QSize TRadioGroup::sizeHint() const {
  const int count = static_cast<int>(buttons_.size());
  // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 per column.
  const int perColumn = std::max(1, (count + columns_ - 1) / columns_);
  QSize item;
  for (const QRadioButton* button : buttons_) {
    item = item.expandedTo(button->sizeHint());
  }
  const QFontMetrics metrics(font());
  const int width = std::max(kItemsLeft + columns_ * item.width() + 4,
                             CaptionRect().right() + 2 * kCaptionLeft);
  // The 5 pixels match those ArrangeButtons subtracts, so at this height each row gets exactly
  // item.height(). Change both together.
  return {width, metrics.height() + 5 + perColumn * item.height()};
}

QRect TRadioGroup::CaptionRect() const {
  const QFontMetrics metrics(font());
  return {kCaptionLeft, 0, metrics.horizontalAdvance(caption_) + 2 * kCaptionPadding,
          metrics.height()};
}

void TRadioGroup::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect caption = CaptionRect();
  // An etched frame, its top line level with the middle of the caption.
  qDrawShadeRect(&painter, rect().adjusted(0, caption.height() / 2, 0, 0), palette(), true, 1, 0);
  // The caption interrupts the frame's top line.
  painter.fillRect(caption, palette().window());
  style()->drawItemText(&painter, caption.adjusted(kCaptionPadding, 0, -kCaptionPadding, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), caption_,
                        QPalette::WindowText);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ArrangeButtons();
  }
}

// Cells are filled down each column: with 3 per column, item 4 lands in column 1, row 1. Pixels
// that do not divide evenly are split above and below: 65 pixels for 3 rows give rows of 21 and
// move the top down by 1.
void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) {
    return;
  }
  // The rows share the height below the caption, the columns the width within the frame.
  const int count = static_cast<int>(buttons_.size());
  const int perColumn = (count + columns_ - 1) / columns_;
  const int captionHeight = QFontMetrics(font()).height();
  const int columnWidth = (width() - kItemsLeft - 2) / columns_;
  // At least one pixel per row, so that a widget too low for its items gets no zero or negative
  // row height.
  const int itemsHeight = std::max(height() - captionHeight - 5, perColumn);
  const int rowHeight = itemsHeight / perColumn;
  const int top = captionHeight + 1 + (itemsHeight % perColumn) / 2;
  for (int i = 0; i < count; ++i) {
    buttons_[static_cast<std::size_t>(i)]->setGeometry(
        kItemsLeft + (i / perColumn) * columnWidth, top + (i % perColumn) * rowHeight,
        columnWidth, rowHeight);
  }
}

}  // namespace palvick
