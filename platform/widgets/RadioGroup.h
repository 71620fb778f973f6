// A framed group of radio buttons with one chosen item, ItemIndex.
//
// OnClick runs whenever ItemIndex changes: when the user chooses another item (mouse or
// arrow keys; then through the standard error report) and when code sets a different
// index (then directly, nested in the code that set it). Choosing the item already
// chosen, and creating the group with its first index, run nothing. Items are laid out in
// columns, filled top to bottom, sharing the room within the frame. Like one control, the
// group takes one stop in the tab order: the chosen item's. The frame is drawn with its
// line through the middle of the caption, so that the items have the height below it.
#pragma once

#include <QButtonGroup>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <vector>

namespace palvick {

class TRadioGroup : public QWidget {
 public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns, int itemIndex,
              QWidget* parent);

  int ItemIndex() const { return itemIndex_; }
  // -1 chooses no item.
  void SetItemIndex(int index);

  const QString& Caption() const { return caption_; }
  const QStringList& Items() const { return items_; }
  int Columns() const { return columns_; }
  QRadioButton* Button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

  std::function<void(QObject* sender)> OnClick;

  // Room for the caption and every item in its column.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowChoice();
  void ChosenByUser(int index);
  void ArrangeButtons();

  QRect CaptionRect() const;

  QString caption_;
  QStringList items_;
  int columns_;
  int itemIndex_;
  QButtonGroup group_;
  std::vector<QRadioButton*> buttons_;
};

}  // namespace palvick
