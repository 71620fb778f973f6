/*
 * Turns rows of the option table into fields and reads them back into a run request. AddOption
 * appends a Row to rows_, and that vector gives the layout place, the Tab order and the order of
 * reading. ShowFor hides the fields that do not apply, and Read and Doubts pass hidden fields by,
 * so ShowFor must have run for the present input before either is called. AddResample counts the
 * rows added so far and therefore comes after the AddOption calls.
 */
#include "window/OptionsPanel.h"

#include <QCompleter>
#include <QEvent>
#include <QFileInfo>
#include <QValidator>

#include <stdexcept>
#include <utility>

#include "spectral/Padding.h"

namespace palvick {

namespace {

// A name that is not in the table, or whose option has no field in the window, is a slip in the
// lists below, so it throws instead of leaving a field out silently.
const Option& Row(std::string_view name) {
  const Option* option = FindOption(name);
  if (option == nullptr || !option->InTheWindow()) {
    throw std::logic_error("no window field for " + std::string(name));
  }
  return *option;
}

// The size is passed along because a string_view need not end in a null character.
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TOptionsPanel::TOptionsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Optional"), parent),
      layout_(new QGridLayout(this)),
      dialog_(new TOpenDialog(this)) {
  dialog_->setObjectName(QStringLiteral("OptionsDialog"));
  // Two fields a line, each a label, its edit and, for a file, a browse button.
  layout_->setColumnStretch(1, 1);
  // Columns 0 to 2 hold the first field of a line and columns 3 to 5 the second; only the edits in
  // columns 1 and 4 stretch.
  layout_->setColumnStretch(4, 1);
}

// The row keeps a pointer to option, so option must outlive the panel. The edit takes its object
// name from option.field, by which Edit, Label and Browse find it later.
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
  const int index = static_cast<int>(rows_.size());
  layout_->addWidget(label, index / 2, (index % 2) * 3);
  layout_->addWidget(edit, index / 2, (index % 2) * 3 + 1);
  TButton* browse = nullptr;
  if (option.valueForm.find("FILE") != std::string_view::npos) {
    browse = new TButton(QStringLiteral("..."), this);
    browse->setObjectName(Utf8(option.field) + QStringLiteral("_browse"));
    browse->setToolTip(QStringLiteral("Choose the file of ") + Utf8(PlainCaption(option)));
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    layout_->addWidget(browse, index / 2, (index % 2) * 3 + 2);
  }
  rows_.push_back({&option, std::move(shownAlso), label, edit, browse});
  if (browse != nullptr) {
    // The handler keeps the row's index and not its address, since a later push_back may move the
    // rows in memory.
    const std::size_t at = rows_.size() - 1;
    browse->OnClick = [this, at](QObject*) { BrowseFor(rows_[at]); };
  }
  return edit;
}

void TOptionsPanel::BrowseFor(const Row& row) {
  dialog_->Options = {ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist};
  dialog_->Title = Utf8(PlainCaption(*row.option));
  dialog_->Filter = QStringLiteral(
      "Grids (*.grd *.nc *.tif *.tiff *.asc *.xyz);;All files (*)");
  dialog_->DefaultExt.clear();
  dialog_->FilterIndex = 1;
  // A relative name is resolved to a full folder here; an empty field gives an empty InitialDir.
  const QFileInfo current(row.edit->text().trimmed());
  dialog_->InitialDir = row.edit->text().trimmed().isEmpty() ? QString() : current.absolutePath();
  dialog_->FileName.clear();
  if (dialog_->Execute()) {
    row.edit->setText(dialog_->FileName);
    row.edit->setFocus();
  }
}

namespace {

// Accepts a choice, lets a beginning of one stand while it is typed, refuses the rest.
class ChoiceValidator : public QValidator {
 public:
  ChoiceValidator(QStringList choices, QObject* parent) : QValidator(parent), choices_(std::move(choices)) {}

  // With the choices "none" and "mirror", "mi" is Intermediate and may stand, while "mx" begins
  // neither and is Invalid. Empty text is accepted because an empty field means the run's default.
  State validate(QString& input, int&) const override {
    if (input.isEmpty() || choices_.contains(input)) {
      return Acceptable;
    }
    for (const QString& choice : choices_) {
      if (choice.startsWith(input)) {
        return Intermediate;
      }
    }
    return Invalid;
  }

 private:
  QStringList choices_;
};

// Drops the whole list down when the field takes the focus.
class ShowChoicesOnFocus : public QObject {
 public:
  ShowChoicesOnFocus(QCompleter* completer, QObject* parent) : QObject(parent), completer_(completer) {}

 protected:
  // The prefix is emptied first so that text already in the field does not count as a completion
  // prefix. The event is then passed on, so the edit still gets its focus or click.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
      completer_->setCompletionPrefix(QString());
      completer_->complete();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QCompleter* completer_;
};

}  // namespace

// The field must have been added before. The completer, the validator and the filter are children
// of the edit and go with it.
void TOptionsPanel::LimitToChoices(const char* name, const QStringList& choices) {
  TEdit* edit = Edit(name);
  auto* completer = new QCompleter(choices, edit);
  completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  edit->setCompleter(completer);
  edit->setValidator(new ChoiceValidator(choices, edit));
  edit->installEventFilter(new ShowChoicesOnFocus(completer, edit));
}

std::vector<QWidget*> TOptionsPanel::TabStops() const {
  std::vector<QWidget*> stops;
  for (const Row& row : rows_) {
    stops.push_back(row.edit);
    if (row.browse != nullptr) {
      stops.push_back(row.browse);
    }
    // The check box follows the field named last in resampled_, so the order of the names given to
    // AddResample matters.
    if (resample_ != nullptr && !resampled_.empty() &&
        row.edit->objectName() == QLatin1String(resampled_.back())) {
      stops.push_back(resample_);
    }
  }
  return stops;
}

TButton* TOptionsPanel::Browse(const char* name) const {
  for (const Row& row : rows_) {
    if (row.edit->objectName() == QLatin1String(name)) {
      return row.browse;
    }
  }
  return nullptr;
}

// Only the pointers of the names are kept, so they must outlive the panel, as string literals do.
void TOptionsPanel::AddResample(std::vector<const char*> resampledFields) {
  const Option& option = *FindOption("--resample");
  resample_ = new QCheckBox(QStringLiteral("Resample the layers and the mask on other nodes (bilinear)"), this);
  resample_->setObjectName(QStringLiteral("chk_resample"));
  resample_->setToolTip(Utf8(option.help));
  const int line = (static_cast<int>(rows_.size()) + 1) / 2;
  layout_->addWidget(resample_, line, 0, 1, 6);
  resampled_ = std::move(resampledFields);
}

TEdit* TOptionsPanel::Edit(const char* name) const {
  for (const Row& row : rows_) {
    if (row.edit->objectName() == QLatin1String(name)) {
      return row.edit;
    }
  }
  return nullptr;
}

// An unknown name makes Edit return null, which matches no row, so the result is null too.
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
    // Both rules must agree: the row's own, which gives an empty text when the option applies, and
    // shownAlso where one was given.
    const bool applies =
        (row.option->notApplying == nullptr || row.option->notApplying(input.run).empty()) &&
        (!row.shownAlso || row.shownAlso(input));
    row.label->setVisible(applies);
    row.edit->setVisible(applies);
    if (row.browse != nullptr) {
      row.browse->setVisible(applies);
    }
    any = any || applies;
  }
  if (resample_ != nullptr) {
    bool resampling = false;
    for (const char* name : resampled_) {
      const TEdit* edit = Edit(name);
      // isHidden tells what setVisible asked for, even while the panel or the window is not on the
      // screen; isVisible would be false then.
      resampling = resampling || (edit != nullptr && !edit->isHidden());
    }
    // Stations read the layers where they stand; only heights' nodes are resampled onto.
    resample_->setVisible(resampling && input.run.gridInput);
  }
  setVisible(any);
}

// Works in two passes because an option may need another whose field comes later. At a refusal
// request is already partly filled, so the caller must drop it.
std::optional<TOptionsPanel::Refusal> TOptionsPanel::Read(RunRequest& request,
                                                          const TFormatSettings& settings) const {
  std::vector<const Row*> read;
  for (const Row& row : rows_) {
    const std::string text = row.edit->text().trimmed().toStdString();
    // Text left in a hidden field stays there for when the field shows again, but does not reach
    // the request.
    if (row.edit->isHidden() || text.empty()) {
      continue;
    }
    if (const std::string message = row.option->fill(text, request, settings); !message.empty()) {
      return Refusal{WindowName(*row.option) + ": " + message, row.edit};
    }
    read.push_back(&row);
  }
  if (resample_ != nullptr && !resample_->isHidden() && resample_->isChecked()) {
    FindOption("--resample")->fill("", request, settings);  // a flag: nothing to refuse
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

// Unlike Read, it collects every doubt instead of ending at the first, so one question can name
// them all.
std::vector<TOptionsPanel::Refusal> TOptionsPanel::Doubts(const TFormatSettings& settings) const {
  std::vector<Refusal> doubts;
  for (const Row& row : rows_) {
    const std::string text = row.edit->text().trimmed().toStdString();
    if (row.edit->isHidden() || text.empty()) {
      continue;
    }
    if (const std::string doubt = DoubtOf(*row.option, text, settings); !doubt.empty()) {
      std::string shown = text;
      if (!row.option->unit.empty()) {
        shown.append(" ").append(row.option->unit);
      }
      doubts.push_back({WindowName(*row.option) + ": " + shown + " " + doubt, row.edit});
    }
  }
  return doubts;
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
  // The order here is the order on the panel, in the Tab order and in Read.
  for (const std::string_view name :
       {"--ice", "--ice-density", "--sediments", "--sediment-density", "--water-density", "--mask",
        "--te", "--padding", "--bouguer", "--topography", "--observation-height", "--terms", "--window", "--step",
        "--tapers", "--bandwidth"}) {
    panel.AddOption(Row(name));
  }
  // These are the object names of the fields, not the option names listed above.
  panel.AddResample({"txt_ice", "txt_sediments", "txt_mask"});
  panel.LimitToChoices("txt_padding",
                       QString::fromStdString(spectral::PaddingNames()).split(QLatin1Char('|')));
}

}  // namespace palvick
