#include "window/OptionsPanel.h"

#include <stdexcept>

namespace palvick {

namespace {

const Option& Row(std::string_view name) {
  const Option* option = FindOption(name);
  if (option == nullptr || !option->InTheWindow()) {
    throw std::logic_error("no window field for " + std::string(name));
  }
  return *option;
}

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TOptionsPanel::TOptionsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Optional"), parent), layout_(new QGridLayout(this)) {
  layout_->setColumnStretch(1, 1);
  layout_->setColumnStretch(3, 1);
}

TEdit* TOptionsPanel::AddOption(const Option& option,
                                std::function<bool(const ChosenInput&)> shownAlso) {
  auto* edit = new TEdit(QString(), this);
  edit->setObjectName(Utf8(option.field));
  edit->setPlaceholderText(
      Utf8(option.placeholder.empty() ? option.defaultText : option.placeholder));
  edit->setClearButtonEnabled(true);
  auto* label = new TLabel(Utf8(option.caption), this);
  label->setObjectName(Utf8(option.field) + QStringLiteral("_label"));
  label->setBuddy(edit);
  // Two fields a line.
  const int index = static_cast<int>(rows_.size());
  layout_->addWidget(label, index / 2, (index % 2) * 2);
  layout_->addWidget(edit, index / 2, (index % 2) * 2 + 1);
  rows_.push_back({&option, std::move(shownAlso), label, edit});
  return edit;
}

TEdit* TOptionsPanel::Edit(const char* name) const {
  for (const Row& row : rows_) {
    if (row.edit->objectName() == QLatin1String(name)) {
      return row.edit;
    }
  }
  return nullptr;
}

TLabel* TOptionsPanel::Label(const char* name) const {
  TEdit* edit = Edit(name);
  for (const Row& row : rows_) {
    if (row.edit == edit) {
      return row.label;
    }
  }
  return nullptr;
}

void TOptionsPanel::ShowFor(const ChosenInput& input) {
  bool any = false;
  for (const Row& row : rows_) {
    const bool applies =
        (row.option->notApplying == nullptr || row.option->notApplying(input.run).empty()) &&
        (!row.shownAlso || row.shownAlso(input));
    row.label->setVisible(applies);
    row.edit->setVisible(applies);
    any = any || applies;
  }
  setVisible(any);
}

std::optional<TOptionsPanel::Refusal> TOptionsPanel::Read(RunRequest& request,
                                                          const TFormatSettings& settings) const {
  std::vector<const Row*> read;
  for (const Row& row : rows_) {
    const std::string text = row.edit->text().trimmed().toStdString();
    if (row.edit->isHidden() || text.empty()) {
      continue;
    }
    if (const std::string message = row.option->fill(text, request, settings); !message.empty()) {
      return Refusal{WindowName(*row.option) + ": " + message, row.edit};
    }
    read.push_back(&row);
  }
  for (const Row* row : read) {
    if (row->option->needs == nullptr) {
      continue;
    }
    if (const std::string_view missing = row->option->needs(request); !missing.empty()) {
      return Refusal{WindowName(*row->option) + ": needs " + WindowName(*FindOption(missing)),
                     row->edit};
    }
  }
  return std::nullopt;
}

std::vector<TEdit*> TOptionsPanel::Edits() const {
  std::vector<TEdit*> edits;
  for (const Row& row : rows_) {
    edits.push_back(row.edit);
  }
  return edits;
}

void AddRegionAndBand(TOptionsPanel& panel) {
  panel.AddOption(Row("--region"));
  panel.AddOption(Row("--border"));
  panel.AddOption(Row("--band"), [](const ChosenInput& input) { return input.gdalRaster; });
}

void AddModelFields(TOptionsPanel& panel) {
  for (const std::string_view name :
       {"--ice", "--ice-density", "--sediments", "--sediment-density", "--water-density", "--mask",
        "--te", "--padding", "--bouguer", "--topography", "--observation-height", "--terms"}) {
    panel.AddOption(Row(name));
  }
}

}  // namespace palvick
