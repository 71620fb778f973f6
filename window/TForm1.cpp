/*
 * Drives the main window: it gathers input, settings, model and options into a RunRequest, hands
 * that to run_ and shows what comes back. Handlers of the choices adapt the enabled controls, the
 * options panel and the proposed output name. LookAtInput samples a chosen input on lookThread_
 * and delivers the look to the window's thread as look_, which the run, the progress line and the
 * pictures reuse. Calc passes its checks, then SetRunning and run_.Start, and ends in RunEnded;
 * request_ keeps the request the later steps describe. A new look at the input drops the last
 * result.
 */
#include "window/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBrowser>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "formats/OutputFormats.h"
#include "request/Options.h"
#include "request/OutputNames.h"
#include "request/RequestTexts.h"
#include "runs/ModelRun.h"
#include "formats/text/PointList.h"
#include "picture/look/GridOpen.h"
#include "picture/render/ResultLegend.h"
#include "window/OutputNameRule.h"
#include "window/SettingsCheck.h"
#include "formats/GridDescription.h"
#include "platform/Exceptions.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MessageBox.h"

#ifndef PALVICK_VERSION
// The about box pastes this between string literals, so a value given by the build must be a
// string literal too.
#define PALVICK_VERSION "unknown"
#endif

namespace palvick {

TForm1* Form1 = nullptr;

namespace {

// Text of the core (UTF-8) for a widget.
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QProgressBar counts in int, while a run counts nodes or bytes in 64 bits, so ShowProgress scales
// the share done to this many steps.
constexpr int kProgressSteps = 1000;
constexpr int kProgressMilliseconds = 100;
// A name typed by hand is looked at once the typing has paused.
constexpr int kLookDelayMilliseconds = 400;

// Captions and patterns alternate between the bars, and the patterns of one caption are parted by
// semicolons.
const char* const kGridFilter =
    "Grid files - Geosoft, Surfer, netCDF, GeoTIFF, ASCII (*.grd *.nc *.tif *.tiff *.asc)"
    "|*.grd;*.nc;*.tif;*.tiff;*.asc|All files (*)|*";
const char* const kDataFilter = "Data (lon,lat,point,h) file - (*.dat)|*.dat|All files (*)|*";

// Returns the control it was given, so that the constructor can create and name a member in one
// expression of its initialiser list.
template <class Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

TLabel* NewLabel(TForm* form, const char* name, const char* caption) {
  return Named(new TLabel(QString::fromUtf8(caption), form), name);
}

// The caption of a main-window setting, from its option's row.
std::string CaptionOf(std::string_view option) { return std::string(FindOption(option)->caption); }

TEdit* NewEdit(TForm* form, const char* name, const std::string& text) {
  TEdit* edit = Named(new TEdit(QString::fromStdString(text), form), name);
  // A file dropped on an edit goes to the window, which chooses it as input.
  edit->setAcceptDrops(false);
  return edit;
}

TButton* NewButton(TForm* form, const char* name, const char* caption) {
  return Named(new TButton(QString::fromUtf8(caption), form), name);
}

TRadioGroup* NewRadioGroup(TForm* form, const char* name, const char* caption,
                           const QStringList& items, int columns, int itemIndex) {
  return Named(new TRadioGroup(QString::fromUtf8(caption), items, columns, itemIndex, form),
               name);
}

// The core takes file names as bytes; encodeName gives them in the encoding Qt uses for file names
// on the platform.
std::string FileNameOf(const TEdit* edit) {
  return QFile::encodeName(edit->text()).toStdString();
}

// The core names options as the command line spells them; the window says its fields'
// names ("Bouguer anomaly", not "--bouguer"), and its check box for --resample.
QString InTheWindowsWords(QString text) {
  // The whole phrase is replaced before the loop over the names, while --resample still stands in
  // it as the core wrote it.
  text.replace(QStringLiteral("give --resample"), QStringLiteral("tick Resample"));
  // Pointers are collected so that they can be sorted by the length of the name without touching
  // the table. Were the shorter name replaced first, "--ice-density" would turn into the ice
  // field's name followed by "-density".
  std::vector<const Option*> named;
  for (const Option& option : Options()) {
    if (option.InTheWindow()) {
      named.push_back(&option);
    }
  }
  // "--ice-density" before "--ice".
  std::sort(named.begin(), named.end(),
            [](const Option* a, const Option* b) { return a->name.size() > b->name.size(); });
  for (const Option* option : named) {
    text.replace(QString::fromUtf8(option->name.data(), static_cast<qsizetype>(option->name.size())),
                 QString::fromStdString(WindowName(*option)));
  }
  return text;
}

// Messages of the core may begin with line ends (a box would show an empty first line).
QString MessageText(const std::string& text) {
  // A text of line ends only gives npos, which is turned into an empty message; substr would throw
  // on it.
  const std::size_t start = text.find_first_not_of("\r\n");
  return InTheWindowsWords(
      QString::fromStdString(start == std::string::npos ? std::string() : text.substr(start)));
}

// The radio groups' items and the request's kinds, mapped here once: the first item of
// each is the point data, the text table, the depth in metres.
InputType InputOfItem(int item) { return item == 0 ? InputType::kPoints : InputType::kGrid; }
OutputType OutputOfItem(int item) { return item == 0 ? OutputType::kTable : OutputType::kGrid; }
DepthType DepthOfItem(int item) { return item == 0 ? DepthType::kDepth : DepthType::kRoot; }

QString Count(std::uint64_t n) { return QString::number(n); }

}  // namespace

namespace {

// The last two digits are looked at first: 11, 12 and 13 take "th" although they end in 1, 2 and
// 3, and so does 111. 21 gives "21st" and 103 gives "103rd".
QString Ordinal(std::uint32_t n) {
  const std::uint32_t tens = n % 100;
  const std::uint32_t ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1             ? "st"
                       : ones == 2             ? "nd"
                       : ones == 3             ? "rd"
                                               : "th";
  return QString::number(n) + QLatin1String(suffix);
}

// The description --info prints, item by item, two items a line; no item is broken.
// Figures of a grid read in part are of the rows read, and say so.
QString GridLookText(const GridSample& sample) {
  BandStatistics statistics;
  statistics.nblank = static_cast<std::int64_t>(sample.blanks);
  // The range is copied only when the sample holds heights; otherwise zmin and zmax keep the
  // values BandStatistics starts with.
  if (!sample.heights.Empty()) {
    statistics.zmin = sample.heights.low;
    statistics.zmax = sample.heights.high;
  }
  std::vector<DescriptionItem> items = DescriptionItems(sample.geometry, statistics);
  for (DescriptionItem& item : items) {
    // The item is found by its label, so this text must stay the same as the one DescriptionItems
    // writes. A grid of 1000 rows and 200 columns read at every 5th row shows "12 of 40000 nodes
    // in the 200 rows read (every 5th of 1000)".
    if (item.label == "Blanks:" && !sample.EveryRowRead()) {
      item.value = std::to_string(sample.blanks) + " of " + std::to_string(sample.nodesRead) +
                   " nodes in the " + std::to_string(sample.height) + " rows read (every " +
                   Ordinal(sample.rowStep).toStdString() + " of " +
                   std::to_string(sample.geometry.nrow) + ")";
    }
  }
  if (sample.shortRead) {
    items.push_back({"Read:", "the grid ends early; its missing nodes are counted as blank"});
  }
  QString text = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
  // The content is escaped because parts of it may hold characters that the label would otherwise
  // take for markup. A label gets less room on its right than a value, so that the pairs read as
  // pairs.
  const auto cell = [](const std::string& content, bool label) {
    return QStringLiteral("<td style=\"white-space:nowrap; padding-right:%1px\">%2</td>")
        .arg(label ? 4 : 16)
        .arg(QString::fromStdString(content).toHtmlEscaped());
  };
  // Each table row takes two items; with three items the second row holds the third alone, which
  // the test on k + 1 allows for.
  for (std::size_t k = 0; k < items.size(); k += 2) {
    text += QStringLiteral("<tr>") + cell(items[k].label, true) + cell(items[k].value, false);
    if (k + 1 < items.size()) {
      text += cell(items[k + 1].label, true) + cell(items[k + 1].value, false);
    }
    text += QStringLiteral("</tr>");
  }
  return text + QStringLiteral("</table>");
}

}  // namespace

// Takes the number format from the environment; the other constructor accepts a given one and does
// all the work.
TForm1::TForm1(QWidget* Owner) : TForm1(Owner, TFormatSettings::FromEnvironment()) {}

// The initial texts are formatted with the parameter settings and not with the member
// formatSettings, which is initialised only after the edits. The body fills the combo boxes before
// their signals are connected, builds the layout, connects the handlers, and only then loads the
// kept settings, so that a restored choice adapts the window as a click would.
TForm1::TForm1(QWidget* Owner, const TFormatSettings& settings)
    : TForm(Owner),
      Label1(NewLabel(this, "Label1", CaptionOf("--depth").c_str())),
      txt_depth(NewEdit(this, "txt_depth", LocalNumberText(OptionDefault("--depth"), settings))),
      Label2(NewLabel(this, "Label2", "Input globe grid (Geosoft, Surfer, netCDF, GeoTIFF)")),
      txt_grd(NewEdit(this, "txt_grd", "")),
      Label3(NewLabel(this, "Label3", "Output grid or text data name")),
      txt_out(NewEdit(this, "txt_out", "")),
      btn_grd(NewButton(this, "btn_grd", "&G")),
      btn_out(NewButton(this, "btn_out", "&O")),
      btn_calc(NewButton(this, "btn_calc", "&Calc")),
      btn_close(NewButton(this, "btn_close", "C&lose")),
      OpenDialog1(Named(new TOpenDialog(this), "OpenDialog1")),
      SaveDialog1(Named(new TSaveDialog(this), "SaveDialog1")),
      Label4(NewLabel(this, "Label4", CaptionOf("--delrho").c_str())),
      txt_delrho(NewEdit(this, "txt_delrho", LocalNumberText(OptionDefault("--delrho"), settings))),
      Label5(NewLabel(this, "Label5", CaptionOf("--rho").c_str())),
      txt_rho(NewEdit(this, "txt_rho", LocalNumberText(OptionDefault("--rho"), settings))),
      rg1(NewRadioGroup(this, "rg1", "Output type",
                        {QStringLiteral("Text (lambda, phi, h, airy_depth[m],airy_depth[m.a.s])"),
                         QStringLiteral("Grid of the chosen format (m or m.a.s)")},
                        1, 0)),
      rg2(NewRadioGroup(this, "rg2", "Depth type for grid",
                        {QStringLiteral("metres"), QStringLiteral("metres above sea level")}, 2,
                        1)),
      rg_in(NewRadioGroup(this, "rg_in", "Input data type",
                          {QStringLiteral("Da&ta Lon,Lat, point, h (*.dat)"),
                           QStringLiteral("Geosoft, Surfer, netCDF, GeoTIFF gr&id (*.grd *.nc *.tif)")},
                          2, 1)),
      Label6(NewLabel(this, "Label6", "Input text data (Lon, lat, point, h)")),
      txt_data(NewEdit(this, "txt_data", "")),
      btn_data(NewButton(this, "btn_data", "&D")),
      lbl_format(NewLabel(this, "lbl_format", "Grid &format")),
      cb_format(Named(new QComboBox(this), "cb_format")),
      lbl_look(NewLabel(this, "lbl_look", "")),
      view_input(Named(new TGridView(this), "view_input")),
      view_result(Named(new TGridView(this), "view_result")),
      progress(Named(new QProgressBar(this), "progress")),
      lbl_progress(NewLabel(this, "lbl_progress", "")),
      btn_cancel(NewButton(this, "btn_cancel", "Cancel")),
      lbl_model(NewLabel(this, "lbl_model", "&Model")),
      cb_model(Named(new QComboBox(this), "cb_model")),
      lbl_quantity(NewLabel(this, "lbl_quantity", "&Quantity")),
      cb_quantity(Named(new QComboBox(this), "cb_quantity")),
      pnl_options(Named(new TOptionsPanel(this), "pnl_options")),
      menu(Named(new QMenuBar(this), "menu")),
      act_about(nullptr),
      txt_notes(Named(new QPlainTextEdit(this), "txt_notes")),
      lbl_show(NewLabel(this, "lbl_show", "Sho&w")),
      cb_show(Named(new QComboBox(this), "cb_show")),
      lbl_stats(NewLabel(this, "lbl_stats", "")),
      formatSettings(settings),
      run_(this, [this](RunOutcome outcome) { RunEnded(std::move(outcome)); }) {
  setWindowTitle(QStringLiteral("Palvick"));
  setWindowIcon(QIcon(QStringLiteral(":/palvick/palvick.png")));
  setAcceptDrops(true);

  // The window starts with the grid input chosen, so the point list's row is hidden here;
  // rg_inClick swaps the two rows later.
  Label6->setHidden(true);
  txt_data->setHidden(true);
  btn_data->setHidden(true);
  // The 16-bit Geosoft grid first, as before there was a choice.
  for (const OutputFormat& format : ResultGridFormats()) {
    cb_format->addItem(Utf8(format.caption), static_cast<int>(format.gridFormat));
  }
  lbl_format->setBuddy(cb_format);
  Label5->setBuddy(txt_rho);
  Label1->setBuddy(txt_depth);
  Label4->setBuddy(txt_delrho);
  for (const ModelDescription& model : Models()) {
    cb_model->addItem(Utf8(model.title), static_cast<int>(model.kind));
  }
  // The estimate of Te is no model of the compensation but fits a plate to the data: it
  // stands in the list as the command line's --estimate-te stands beside --model.
  cb_model->addItem(QStringLiteral("Estimate Te (coherence)"), kEstimateItem);
  lbl_model->setBuddy(cb_model);
  lbl_quantity->setBuddy(cb_quantity);
  // Reads the chosen model, so it must come after cb_model has been filled.
  OfferQuantities();
  AddRegionAndBand(*pnl_options);
  AddModelFields(*pnl_options);
  EnableFormat();
  lbl_look->setWordWrap(true);
  // The read-out under the pointer tells the other picture's value at the same node.
  view_input->SetCompanion(view_result, QStringLiteral("result"));
  view_result->SetCompanion(view_input, QStringLiteral("height"));
  lbl_look->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress->setRange(0, kProgressSteps);
  progress->setHidden(true);
  btn_cancel->setHidden(true);
  btn_calc->setDefault(true);

  lbl_show->setBuddy(cb_show);
  cb_show->setEnabled(false);
  cb_show->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  lbl_stats->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The statistics give way to the pictures in a narrow window.
  lbl_stats->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QObject::connect(cb_show, &QComboBox::currentIndexChanged, this,
                   [this] { RunEventHandler([this] { ShowChosenGrid(); }); });
  txt_notes->setReadOnly(true);
  txt_notes->setPlaceholderText(QStringLiteral("The notes of the last run: the accuracy of its series, its projection, "
                                               "its geometry, why blanks grew."));
  view_input->LinkView(view_result);
  view_result->LinkView(view_input);
  QMenu* file = menu->addMenu(QStringLiteral("File"));  // no Alt letter: F, i, l and e are the controls'
  QAction* exportResult = file->addAction(QStringLiteral("&Export the result's picture..."));
  exportResult->setObjectName(QStringLiteral("act_export"));
  // Until a run has given a picture of its result, the input's picture is exported instead.
  QObject::connect(exportResult, &QAction::triggered, this, [this] {
    (view_result->Map().Empty() ? view_input : view_result)->ExportWithDialog();
  });
  QAction* exportInput = file->addAction(QStringLiteral("Export the &input's picture..."));
  QObject::connect(exportInput, &QAction::triggered, this, [this] { view_input->ExportWithDialog(); });
  QMenu* view = menu->addMenu(QStringLiteral("&View"));
  act_enlarge = view->addAction(QStringLiteral("&Enlarge the pictures"));
  act_enlarge->setObjectName(QStringLiteral("act_enlarge"));
  act_enlarge->setCheckable(true);
  act_enlarge->setShortcut(QKeySequence(Qt::Key_F11));
  QObject::connect(act_enlarge, &QAction::toggled, this, [this](bool on) { SetEnlarged(on); });
  // Home over a picture that has the focus (a click gives it), here from anywhere.
  QAction* whole = view->addAction(QStringLiteral("Show the &whole grid (Home)"));
  // Resetting the input's view is enough, because the result's view is linked to it and follows.
  QObject::connect(whole, &QAction::triggered, this, [this] { view_input->ResetView(); });
  // Both pictures flip the state that act_enlarge holds, so the menu's tick and the window agree
  // whichever way the user asked.
  for (TGridView* picture : {view_input, view_result}) {
    picture->onEnlarge = [this] { SetEnlarged(!act_enlarge->isChecked()); };
  }
  QMenu* help = menu->addMenu(QStringLiteral("&Help"));
  act_manual = help->addAction(QStringLiteral("&Manual"));
  act_manual->setObjectName(QStringLiteral("act_manual"));
  act_manual->setShortcut(QKeySequence(QKeySequence::HelpContents));
  QObject::connect(act_manual, &QAction::triggered, this, [this] { ShowManual(); });
  act_about = help->addAction(QStringLiteral("&About Palvick"));
  act_about->setObjectName(QStringLiteral("act_about"));
  QObject::connect(act_about, &QAction::triggered, this, [this] { ShowAboutBox(); });

  BuildLayout();

  btn_grd->OnClick = [this](QObject* sender) { btn_grdClick(sender); };
  btn_data->OnClick = [this](QObject* sender) { btn_dataClick(sender); };
  btn_out->OnClick = [this](QObject* sender) { btn_outClick(sender); };
  btn_calc->OnClick = [this](QObject* sender) { btn_calcClick(sender); };
  btn_close->OnClick = [this](QObject* sender) { btn_closeClick(sender); };
  btn_cancel->OnClick = [this](QObject* sender) { btn_cancelClick(sender); };
  rg1->OnClick = [this](QObject* sender) { rg1Click(sender); };
  rg2->OnClick = [this](QObject* sender) { rg2Click(sender); };
  rg_in->OnClick = [this](QObject* sender) { rg_inClick(sender); };
  QObject::connect(cb_format, &QComboBox::currentIndexChanged, this,
                   [this] { RunEventHandler([this] { cb_formatChange(cb_format); }); });
  QObject::connect(cb_model, &QComboBox::currentIndexChanged, this,
                   [this] { RunEventHandler([this] { cb_modelChange(cb_model); }); });
  QObject::connect(cb_quantity, &QComboBox::currentIndexChanged, this,
                   [this] { RunEventHandler([this] { cb_modelChange(cb_quantity); }); });

  // Enter presses the button that has the focus, and Calc anywhere else.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    QObject::connect(enter, &QShortcut::activated, this, [this] {
      // The focus may be on a button in another window, such as a detached view, and that button
      // is not clicked from here.
      if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
          button != nullptr && button->window() == this) {
        button->click();
      } else if (btn_calc->isEnabled()) {
        btn_calc->click();
      }
    });
  }
  // Escape only cancels a run. Once the cancel has been asked for its button is disabled, and
  // further presses do nothing.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(escape, &QShortcut::activated, this, [this] {
    if (Running() && btn_cancel->isEnabled()) {
      btn_cancel->click();
    }
  });

  progressTimer_.setInterval(kProgressMilliseconds);
  QObject::connect(&progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
  lookTimer_.setSingleShot(true);
  lookTimer_.setInterval(kLookDelayMilliseconds);
  QObject::connect(&lookTimer_, &QTimer::timeout, this, [this] { LookAtInput(); });
  // textEdited comes from typing only, not from setText. The output name follows each keystroke at
  // once, while every keystroke restarts the single-shot timer, so the file is opened only after
  // 400 ms without typing.
  for (TEdit* edit : {txt_grd, txt_data}) {
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] {
      UpdateOutputName(OutputChange::kInput);
      lookTimer_.start();
    });
  }
  // setText does not emit textEdited, so a name put there by UpdateOutputName does not count as
  // the user's.
  QObject::connect(txt_out, &QLineEdit::textEdited, this, [this] { outputNamedByUser_ = true; });
  // Another band of the same raster is another grid to look at.
  if (TEdit* band = pnl_options->Edit("txt_band")) {
    // Leaving the field without changing the band would otherwise read the grid again and drop the
    // last result's picture. A point list has no bands, so the field is not heeded for it.
    QObject::connect(band, &QLineEdit::editingFinished, this, [this] {
      if (rg_in->ItemIndex() != 0 && ChosenBand() != look_.band) {
        LookAtInput();
      }
    });
  }
  QObject::connect(txt_out, &QLineEdit::editingFinished, this, [this] { FollowOutputExtension(); });

  // Runs after the handlers are connected. No input is chosen yet, so the restored choices derive
  // no output name.
  LoadSettings();
  // A restored choice that equals the present one runs no handler, so the panel is fitted to the
  // choices once more here.
  pnl_options->ShowFor(ChosenInputNow());
  (rg_in->ItemIndex() == 0 ? txt_data : txt_grd)->setFocus();
  // No input has been named at this point; the call sets up the empty state, with its hint in the
  // input's view.
  LookAtInput();
}

TForm1::~TForm1() {
  // An edit losing the focus as the window goes would call its handlers on a window
  // already half destroyed.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    edit->disconnect(this);
  }
  // The look's thread uses this object, so it must be joined before the members go; a std::thread
  // destroyed while still joinable also ends the program.
  StopLooking();
  // A run still going stops at its next band; run_ waits for it.
  run_.Cancel();
}

// Places controls that the constructor has already made, so it runs once and after all of them
// exist. The components are first moved onto one scrolled widget, and Calc and Close are then
// taken back to the window. The natural heights measured at the end are kept for ShareTheHeight.
void TForm1::BuildLayout() {
  // The pictures above, the run's notes under them and the controls at the foot, in a
  // splitter: the pictures take what the window grows by, and the controls scroll when
  // the window is made smaller than they are.
  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(menu);
  outer->setContentsMargins(4, 4, 4, 4);
  auto* pictures = Named(new QWidget(this), "pnl_pictures");
  auto* picturesColumn = new QVBoxLayout(pictures);
  picturesColumn->setContentsMargins(0, 0, 0, 0);
  auto* choice = new QHBoxLayout;
  choice->addWidget(lbl_show);
  choice->addWidget(cb_show);
  choice->addWidget(lbl_stats, 1);
  picturesColumn->addLayout(choice);
  auto* views = new QBoxLayout(QBoxLayout::LeftToRight);
  // Kept so that ArrangeViews can turn the direction of the box when the window changes its shape.
  viewsBox_ = views;
  views->setContentsMargins(0, 0, 0, 0);
  views->addWidget(view_input);
  views->addWidget(view_result);
  picturesColumn->addLayout(views, 1);
  auto* controls = Named(new QWidget, "pnl_controls");
  // The window's own components first, in their declared order, then the rest.
  for (QObject* component :
       std::initializer_list<QObject*>{Label1, txt_depth, Label2, txt_grd, Label3, txt_out, btn_grd, btn_out,
                                       btn_calc, btn_close, OpenDialog1, SaveDialog1, Label4, txt_delrho, Label5,
                                       txt_rho, rg1, rg2, rg_in, Label6, txt_data, btn_data}) {
    // The list mixes widgets with the two dialogs. A widget must go through QWidget::setParent,
    // which is a different function from QObject's.
    if (auto* widget = qobject_cast<QWidget*>(component)) {
      widget->setParent(controls);
    } else {
      component->setParent(controls);
    }
  }
  scroll_controls = Named(new QScrollArea(this), "scroll_controls");
  scroll_controls->setWidgetResizable(true);
  scroll_controls->setFrameShape(QFrame::NoFrame);
  splitter = Named(new QSplitter(Qt::Vertical, this), "splitter");
  // The user can make a part small by dragging, but not fold it away entirely.
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(pictures);
  splitter->addWidget(txt_notes);
  splitter->addWidget(scroll_controls);
  // Only the pictures have a stretch factor, so they take the height the window gains.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setStretchFactor(2, 0);
  outer->addWidget(splitter);

  auto* grid = new QGridLayout(controls);
  grid->setContentsMargins(0, 0, 0, 0);
  // Columns: labels, number fields, the rest of the file names and the output type, the
  // file buttons.
  grid->setColumnStretch(2, 1);
  // Counts the grid's lines. The increment stands on the last widget of a line, so widgets that
  // share a line must be added before it.
  int row = 0;
  grid->addWidget(rg_in, row++, 1, 1, 3);
  grid->addWidget(Label6, row, 0);
  grid->addWidget(txt_data, row, 1, 1, 2);
  grid->addWidget(btn_data, row++, 3);
  grid->addWidget(Label2, row, 0);
  grid->addWidget(txt_grd, row, 1, 1, 2);
  grid->addWidget(btn_grd, row++, 3);
  grid->addWidget(lbl_look, row++, 1, 1, 3);
  // Remembers the line of the density. The output choices are one block beside the four lines from
  // here: density, depth, contrast and model. A line added among those four must also raise the
  // row span given to addLayout below.
  const int numbers = row;
  grid->addWidget(Label5, row, 0);
  grid->addWidget(txt_rho, row++, 1);
  grid->addWidget(Label1, row, 0);
  grid->addWidget(txt_depth, row++, 1);
  grid->addWidget(Label4, row, 0);
  grid->addWidget(txt_delrho, row++, 1);
  grid->addWidget(lbl_model, row, 0);
  grid->addWidget(cb_model, row++, 1);
  auto* output = new QVBoxLayout;
  output->addWidget(rg1);
  auto* format = new QHBoxLayout;
  format->addWidget(lbl_format);
  format->addWidget(cb_format, 1);
  output->addLayout(format);
  auto* quantity = new QHBoxLayout;
  quantity->addWidget(lbl_quantity);
  quantity->addWidget(cb_quantity, 1);
  output->addLayout(quantity);
  grid->addLayout(output, numbers, 2, 4, 2);
  grid->addWidget(pnl_options, row++, 0, 1, 4);
  grid->addWidget(rg2, row++, 1, 1, 2);
  grid->addWidget(Label3, row, 0);
  grid->addWidget(txt_out, row, 1, 1, 2);
  grid->addWidget(btn_out, row++, 3);

  // The run's progress under the controls; its row keeps its height between runs.
  auto* running = new QHBoxLayout;
  // Because the hidden widgets keep their space, the controls above do not jump when a run starts
  // or ends.
  for (QWidget* widget : {static_cast<QWidget*>(progress), static_cast<QWidget*>(btn_cancel)}) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
  }
  running->addWidget(progress, 1);
  running->addWidget(btn_cancel);
  outer->addLayout(running);

  // Calc and Close at the window's foot, outside the controls' scrolling.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lbl_progress, 1);
  for (QWidget* button : {static_cast<QWidget*>(btn_calc), static_cast<QWidget*>(btn_close)}) {
    // The loop above moved these two onto the scrolled widget; this brings them back to the
    // window, so that they stay in sight when the controls scroll.
    button->setParent(this);
    buttons->addWidget(button);
  }
  outer->addLayout(buttons);

  // Measured on a sample text in the window's own font, so the fields suit any font size. They may
  // grow to twice that width and leave the rest to the file names.
  const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("-000000.0000"));
  for (TEdit* edit : {txt_rho, txt_depth, txt_delrho}) {
    edit->setMinimumWidth(numberWidth);
    edit->setMaximumWidth(2 * numberWidth);
  }
  // The file buttons stay small beside their names, as wide as they are high.
  for (TButton* button : {btn_grd, btn_data, btn_out}) {
    button->setFixedWidth(std::max(txt_out->sizeHint().height(),
                                   button->fontMetrics().horizontalAdvance(QStringLiteral("WW"))));
  }

  // The scroll area takes ownership of the widget, which was made without a parent.
  scroll_controls->setWidget(controls);
  // Tab order from top to bottom: the three numbers, then the choices beside and under them.
  std::vector<QWidget*> tabOrder = {rg_in->Button(0), rg_in->Button(1), txt_data,  btn_data,
                                    txt_grd,          btn_grd,          txt_rho,   txt_depth,
                                    txt_delrho,       cb_model};
  // The panel's fields come between the model and the output type, which is where they stand on
  // the screen.
  for (QWidget* stop : pnl_options->TabStops()) {
    tabOrder.push_back(stop);
  }
  tabOrder.insert(tabOrder.end(), {rg1->Button(0), rg1->Button(1), cb_format, cb_quantity,
                                   rg2->Button(0),
                                   rg2->Button(1), txt_out, btn_out, btn_cancel, btn_calc,
                                   btn_close});
  // setTabOrder links one pair at a time, so the pairs are walked from the first to the last; a
  // widget missing from the list would keep its place by creation.
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }
  for (QWidget* widget : {static_cast<QWidget*>(lbl_look), static_cast<QWidget*>(progress)}) {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  // A click on a picture gives it the keys (Home); Tab passes it by.
  view_input->setFocusPolicy(Qt::ClickFocus);
  view_result->setFocusPolicy(Qt::ClickFocus);
  txt_notes->setFocusPolicy(Qt::ClickFocus);
  scroll_controls->setFocusPolicy(Qt::NoFocus);
  // The controls are shown whole at the window's first size; the notes get a few lines.
  const int controlsHeight = controls->sizeHint().height();
  const int notesHeight = 4 * fontMetrics().height() + 12;
  txt_notes->setMinimumHeight(2 * fontMetrics().height() + 10);
  scroll_controls->setMinimumHeight(4 * fontMetrics().height());
  controlsHeight_ = controlsHeight;
  notesHeight_ = notesHeight;
  // From the first drag of a handle on, ShareTheHeight leaves the heights to the user.
  QObject::connect(splitter, &QSplitter::splitterMoved, this, [this] { splitterMovedByUser_ = true; });
  // The first height is twice that of the controls, plus the notes, the menu and some button
  // heights for the rows at the foot. This leaves the pictures about as much room as the controls;
  // the width is at least 1000.
  resize(QSize(std::max(controls->sizeHint().width() + 30, 1000),
               2 * controlsHeight + notesHeight + menu->sizeHint().height() + 4 * btn_calc->sizeHint().height()));
  ShareTheHeight();
}

// Divides the splitter's height until the user has moved a handle. With a height of 1000 and notes
// of 80, the controls may take 920 * 45 / 100 = 414: controls 300 high get their 300, controls 500
// high get 414 and scroll, and the pictures keep the other 506. It returns at once when a resize
// arrives before the splitter exists.
void TForm1::ShareTheHeight() {
  if (splitter == nullptr || splitterMovedByUser_) {
    return;
  }
  // The pictures take at least the larger half; the controls what they need of the rest,
  // and scroll when that is not enough.
  const int total = splitter->height();
  const int controls = std::min(controlsHeight_, std::max(scroll_controls->minimumHeight(),
                                                          (total - notesHeight_) * 45 / 100));
  // No splitterMoved may reach the handler from here, or these shares would count as the user's
  // and the sharing would end.
  const QSignalBlocker quiet(splitter);
  splitter->setSizes({std::max(1, total - notesHeight_ - controls), notesHeight_, controls});
}

// The heights are shared out first, since ArrangeViews measures the room that the pictures have.
void TForm1::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  ShareTheHeight();
  ArrangeViews();
}

// Compares how large the grid would appear in either arrangement. For a square grid in 1000 by
// 800, side by side gives 500 and stacked 400, so the views stay beside each other; in 600 by 900
// it is 300 against 450, and they are stacked.
void TForm1::ArrangeViews() {
  if (viewsBox_ == nullptr || view_input->parentWidget() == nullptr) {
    return;
  }
  // Side by side or one above the other, whichever pictures the grid larger.
  const QSize room = view_input->parentWidget()->size();
  const double aspect = view_input->Map().Empty() ? 1.0 : view_input->Map().aspect;
  // The height of a picture of this aspect that fits the given room, limited by the width or by
  // the height.
  const auto side = [aspect](double width, double height) { return std::min(width, height * aspect); };
  // Stacking must win by more than 15 percent, so that near a tie the views stay side by side.
  // With the result hidden there is nothing to stack.
  const bool stacked = view_result->isVisible() &&
                       side(room.width(), room.height() / 2.0) > 1.15 * side(room.width() / 2.0, room.height());
  const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  // The direction is set only when it changes, so a resize does not lay the views out anew for
  // nothing.
  if (viewsBox_->direction() != direction) {
    viewsBox_->setDirection(direction);
  }
}

// Hides the notes and the controls, or brings them back. Called by the toggled signal of
// act_enlarge, and directly for a start-up or other caller that has not set the tick. Setting the
// tick at the end calls this once more with the same value, and there it ends because the tick
// then agrees.
void TForm1::SetEnlarged(bool enlarged) {
  txt_notes->setVisible(!enlarged);
  scroll_controls->setVisible(!enlarged);
  if (!enlarged) {
    ShareTheHeight();
  }
  // The layout is applied at once, because ArrangeViews reads the size of the pictures' widget and
  // would otherwise see the one from before the change.
  layout()->activate();
  ArrangeViews();
  if (act_enlarge->isChecked() != enlarged) {
    act_enlarge->setChecked(enlarged);
  }
}

// Gathers what the rows of the options panel need to decide whether they show. It reads the
// widgets anew at each call, so it must be called after the change it is to reflect.
ChosenInput TForm1::ChosenInputNow() const {
  ChosenInput input;
  input.run.gridInput = rg_in->ItemIndex() != 0;
  input.run.gridOutput = rg1->ItemIndex() != 0;
  input.run.model = ChosenModel();
  input.run.quantity = ChosenQuantityOfWindow();
  input.run.estimate = Estimating();
  input.run.mapQuantity = ChosenMapQuantity().has_value();
  if (const TEdit* window = pnl_options->Edit("txt_window")) {
    // A text in the window field counts only for the estimate, as the field may keep it while
    // another model is chosen.
    input.run.windowed = input.run.estimate && !window->text().trimmed().isEmpty();
  }
  // Bands are a GDAL raster's: shown once the look has told the grid's format.
  input.gdalRaster = input.run.gridInput && look_.grid && look_.sample != nullptr &&
                     look_.fileName == txt_grd->text() &&
                     look_.sample->geometry.formatName.find("GDAL") != std::string::npos;
  return input;
}

// The item of the estimate holds no ModelKind, so its number must not be cast to one; callers get
// Airy then and have to ask Estimating as well.
ModelKind TForm1::ChosenModel() const {
  return cb_model->currentIndex() < 0 || Estimating()
             ? ModelKind::kAiry
             : static_cast<ModelKind>(cb_model->currentData().toInt());
}

bool TForm1::Estimating() const {
  return cb_model->currentIndex() >= 0 && cb_model->currentData().toInt() == kEstimateItem;
}

// Empty data marks the item that leaves root or depth to the depth type, and it gives no quantity
// here. While estimating, the same box holds map quantities, which ChosenMapQuantity reads, so at
// most one of the two gives a value.
std::optional<Quantity> TForm1::ChosenQuantityOfWindow() const {
  const QString name = cb_quantity->currentData().toString();
  return name.isEmpty() || Estimating() ? std::nullopt : FindQuantity(name.toStdString());
}

std::optional<estimation::MapQuantity> TForm1::ChosenMapQuantity() const {
  const QString name = cb_quantity->currentData().toString();
  return name.isEmpty() || !Estimating() ? std::nullopt
                                         : estimation::MapQuantityFromName(name.toStdString());
}

// Fills the quantity box anew for the chosen model and keeps the earlier choice where the new list
// has it too; otherwise the first item is taken.
void TForm1::OfferQuantities() {
  const QString kept = cb_quantity->currentData().toString();
  // Clearing and filling change the current index, and each change would run cb_modelChange on a
  // half-filled list. The callers bring the panel and the output name up to date themselves.
  const QSignalBlocker quiet(cb_quantity);
  cb_quantity->clear();
  if (Estimating()) {
    // One estimate of the whole grid, or a map of one of its figures in moving windows.
    cb_quantity->addItem(QStringLiteral("Coherence curve (the whole grid)"), QString());
    cb_quantity->addItem(QStringLiteral("Map of Te (with a window)"), QStringLiteral("te"));
    cb_quantity->addItem(QStringLiteral("Map of Te's error (with a window)"),
                         QStringLiteral("te-error"));
    cb_quantity->addItem(QStringLiteral("Map of the load ratio F (with a window)"),
                         QStringLiteral("load-ratio"));
    const int index = cb_quantity->findData(kept);
    cb_quantity->setCurrentIndex(index >= 0 ? index : 0);
    return;
  }
  const ModelKind model = ChosenModel();
  // Root and depth are the depth type's choice, as they have always been.
  if (model != ModelKind::kPratt) {
    cb_quantity->addItem(QStringLiteral("Root or depth (the depth type)"), QString());
  }
  // Root and depth are left out, since the depth type chooses between them. The correction and the
  // residual are appended for whichever model is chosen.
  std::vector<Quantity> offered;
  for (const Quantity quantity : ModelQuantities(model)) {
    if (quantity != Quantity::kRoot && quantity != Quantity::kDepth) {
      offered.push_back(quantity);
    }
  }
  offered.push_back(Quantity::kCorrection);
  offered.push_back(Quantity::kResidual);
  for (const Quantity quantity : offered) {
    const std::string title = QuantityTitle(model, quantity);
    const std::string_view name = DescribeQuantity(quantity).name;
    cb_quantity->addItem(QString::fromStdString(title), Utf8(name));
  }
  const int index = cb_quantity->findData(kept);
  cb_quantity->setCurrentIndex(index >= 0 ? index : 0);
}

QString TForm1::InputName() const {
  return (rg_in->ItemIndex() == 0 ? txt_data : txt_grd)->text();
}

GridFormat TForm1::ChosenGridFormat() const {
  return cb_format->currentIndex() < 0 ? GridFormat::kGeosoft16
                                       : static_cast<GridFormat>(cb_format->currentData().toInt());
}

// Lets the extension of a typed or picked name choose the grid format, and the grid output too
// where a table was chosen. An extension that chooses no format, or that of a table, changes
// nothing.
void TForm1::FollowOutputExtension() {
  const std::string name = txt_out->text().toStdString();
  const OutputFormat* chosen = OutputFormatChosenBy(name);
  if (chosen == nullptr || chosen->outputType == OutputType::kTable) {
    return;
  }
  if (rg_in->ItemIndex() == 0) {
    // A point list gives a table only, whatever the name says.
    lbl_progress->setText(QStringLiteral("A point list gives a table: it is written as text under %1")
                              .arg(QFileInfo(txt_out->text()).fileName()));
    return;
  }
  if (rg1->ItemIndex() == 0) {
    // As the command line chooses by the extension: the name stays as typed, the output
    // type and the format follow it.
    const auto onClick = std::exchange(rg1->OnClick, nullptr);
    rg1->SetItemIndex(1);
    rg1->OnClick = onClick;
    EnableFormat();
  }
  const OutputFormat& current = OutputFormatOf(OutputType::kGrid, ChosenGridFormat());
  // What is left behind the name without its extension: "out.nc" without it is "out", and the rest
  // is ".nc". When the chosen format already uses this extension it is kept, even if the lookup
  // names another format with the same one.
  const QString extension = QString::fromStdString(name.substr(ReplaceExtension(name, "").size()));
  if (chosen->gridFormat == current.gridFormat ||
      extension.compare(Utf8(current.extension), Qt::CaseInsensitive) == 0) {
    return;
  }
  // The name stays as typed: only the choice follows it.
  const QSignalBlocker quiet(cb_format);
  cb_format->setCurrentIndex(cb_format->findData(static_cast<int>(chosen->gridFormat)));
}

// Depends on whether rg1 is enabled, so callers that switch rg1 on or off must do so before they
// call this.
void TForm1::EnableFormat() {
  const bool enabled = rg1->ItemIndex() != 0 && rg1->isEnabled();
  cb_format->setEnabled(enabled);
  lbl_format->setEnabled(enabled);
}

// Collects the state after the change, asks the rule for the new name, and clears the user's mark
// when that name was derived. The widgets must therefore already hold the new choice.
void TForm1::UpdateOutputName(OutputChange change) {
  OutputNameState state;
  state.input = InputName().toStdString();
  state.outputType = OutputOfItem(rg1->ItemIndex());
  state.depthType = DepthOfItem(rg2->ItemIndex());
  state.gridFormat = ChosenGridFormat();
  ModelRequest model;
  model.kind = ChosenModel();
  model.quantity = ChosenQuantityOfWindow();
  state.modelStem = ModelStem(model, state.outputType, state.depthType);
  if (Estimating()) {
    EstimateRequest estimate;
    estimate.quantity = ChosenMapQuantity();
    state.modelStem = EstimateStem(estimate, state.outputType);
  }
  state.current = txt_out->text().toStdString();
  state.namedByUser = outputNamedByUser_;
  const QString name = QString::fromStdString(NextOutputName(state, change));
  // Asked with the same state as the name above, before the flag changes, so the two answers
  // agree.
  if (DerivesOutputName(state, change)) {
    outputNamedByUser_ = false;
  }
  if (name != txt_out->text()) {
    txt_out->setText(name);
  }
}

// For the output dialog the output's folder is tried first and the input's second; for an input
// dialog it is the other way round. A folder that no longer exists is passed over, and the last
// folder used is the fallback.
QString TForm1::FolderOfCurrentFiles(bool output) const {
  const QString first = output ? txt_out->text() : InputName();
  const QString second = output ? InputName() : txt_out->text();
  for (const QString& name : {first, second}) {
    if (!name.isEmpty()) {
      const QDir folder = QFileInfo(name).absoluteDir();
      if (folder.exists()) {
        return folder.absolutePath();
      }
    }
  }
  return lastFolder_;
}

void TForm1::RememberFolder(const QString& fileName) {
  lastFolder_ = QFileInfo(fileName).absolutePath();
}

// Serves both input buttons through one dialog, so each option is set anew every time and nothing
// is left from the other kind of file. Cancelling the dialog changes nothing.
void TForm1::ChooseInputFile(TEdit* edit, const QString& title, const QString& filter,
                             const QString& defaultExt) {
  OpenDialog1->Options = {ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist};
  OpenDialog1->Title = title;
  OpenDialog1->Filter = filter;
  OpenDialog1->DefaultExt = defaultExt;
  OpenDialog1->FilterIndex = 1;
  OpenDialog1->InitialDir = FolderOfCurrentFiles(false);
  // No earlier name is proposed: the dialog opens in the folder of the current file.
  OpenDialog1->FileName.clear();
  if (!OpenDialog1->Execute()) {
    return;
  }
  edit->setText(OpenDialog1->FileName);
  // setText emits no textEdited, so the output name and the look are brought up to date by hand
  // here.
  UpdateOutputName(OutputChange::kInput);
  RememberFolder(OpenDialog1->FileName);
  LookAtInput();
}

void TForm1::btn_grdClick(QObject* /*Sender*/) {
  ChooseInputFile(txt_grd, QStringLiteral("Name of Grid file"), QString::fromUtf8(kGridFilter),
                  QStringLiteral("grd"));
}

void TForm1::btn_dataClick(QObject* /*Sender*/) {
  ChooseInputFile(txt_data, QStringLiteral("Name of Data file"), QString::fromUtf8(kDataFilter),
                  QStringLiteral("dat"));
}

void TForm1::btn_outClick(QObject* /*Sender*/) {
  // A save dialog must accept a file that does not exist yet, and asks before it
  // replaces one that does.
  SaveDialog1->Options = {ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofOverwritePrompt};
  // The filter offers one kind of file only, that of the output type and format chosen in the
  // window.
  if (rg1->ItemIndex() == 0) {
    SaveDialog1->Title = QStringLiteral("Name of output data file");
    SaveDialog1->Filter = QStringLiteral("Ascii Data file (*.dat)|*.dat");
    SaveDialog1->DefaultExt = QStringLiteral("dat");
  } else if (ChosenGridFormat() == GridFormat::kGeosoft16) {
    SaveDialog1->Title = QStringLiteral("Name of output grid file");
    SaveDialog1->Filter = QStringLiteral("Geosoft DOS grid (*.grd)|*.grd");
    SaveDialog1->DefaultExt = QStringLiteral("grd");
  } else {
    const OutputFormat& format = OutputFormatOf(OutputType::kGrid, ChosenGridFormat());
    const QString extension = Utf8(format.extension);
    SaveDialog1->Title = QStringLiteral("Name of output grid file");
    SaveDialog1->Filter = Utf8(format.caption) + QStringLiteral("|*") + extension;
    // DefaultExt is given without the dot, which the extension from the format table begins with:
    // ".nc" becomes "nc".
    SaveDialog1->DefaultExt = extension.mid(1);
  }
  SaveDialog1->InitialDir = FolderOfCurrentFiles(true);
  SaveDialog1->FileName.clear();
  if (!SaveDialog1->Execute()) {
    return;
  }
  txt_out->setText(SaveDialog1->FileName);
  // Set by hand, since setText does not count as typing. Without it the next change of the input
  // or the model would replace the picked name.
  outputNamedByUser_ = true;
  RememberFolder(SaveDialog1->FileName);
  FollowOutputExtension();
}

// Runs when the output type changes, by a click or through SetItemIndex. A new name is derived for
// a grid, and a table only swaps the extension.
void TForm1::rg1Click(QObject* /*Sender*/) {
  EnableFormat();
  UpdateOutputName(OutputChange::kOutputType);
}

void TForm1::rg2Click(QObject* /*Sender*/) { UpdateOutputName(OutputChange::kDepthType); }

void TForm1::cb_formatChange(QObject* /*Sender*/) { UpdateOutputName(OutputChange::kGridFormat); }

// Serves both the model box and the quantity box. Only a new model changes the list of quantities,
// and that list must be in place before the panel, the enabled choices and the output name are
// worked out from it.
void TForm1::cb_modelChange(QObject* Sender) {
  if (Sender == cb_model) {
    OfferQuantities();
  }
  pnl_options->ShowFor(ChosenInputNow());
  EnableChoices(Running());
  UpdateOutputName(OutputChange::kModel);
}

// Whether a run is going is passed in and not asked here, because SetRunning calls this before the
// run has started.
void TForm1::EnableChoices(bool running) {
  const bool grid = rg_in->ItemIndex() != 0;
  // The depth type chooses between root and depth only; a point table holds every
  // quantity, so its Quantity is not asked; nothing changes during a run.
  const std::optional<Quantity> quantity = ChosenQuantityOfWindow();
  rg2->setEnabled(grid && !running && (!quantity || *quantity == Quantity::kRoot || *quantity == Quantity::kDepth) &&
                  ChosenModel() != ModelKind::kPratt && !Estimating());
  cb_quantity->setEnabled(grid && !running);
  lbl_quantity->setEnabled(grid && !running);
  cb_model->setEnabled(!running);
  lbl_model->setEnabled(!running);
}

// Switches the window between a point list and a grid, on a click or when SetItemIndex changes the
// index. The order counts: the output type is settled and rg1 enabled or not before EnableFormat
// and ShowFor read them.
void TForm1::rg_inClick(QObject* /*Sender*/) {
  const bool pointData = rg_in->ItemIndex() == 0;
  if (pointData) {
    // A point run writes a text table only; when rg1 changes here, rg1Click runs now.
    rg1->SetItemIndex(0);
  }
  rg1->setEnabled(!pointData && !Running());
  // A point run writes both depths in its table: the depth type is for grids.
  EnableChoices(Running());
  EnableFormat();
  pnl_options->ShowFor(ChosenInputNow());
  Label6->setVisible(pointData);
  txt_data->setVisible(pointData);
  btn_data->setVisible(pointData);
  Label2->setVisible(!pointData);
  txt_grd->setVisible(!pointData);
  btn_grd->setVisible(!pointData);
  // The results of one input are never proposed under the name of the other.
  UpdateOutputName(OutputChange::kInput);
  LookAtInput();
}

void TForm1::btn_closeClick(QObject* /*Sender*/) { close(); }

// Takes a file from a drop or from code and finds its kind by its content. Setting the item runs
// rg_inClick when the kind changes, and that handler looks at the name the field held before; the
// look at the end replaces that one.
void TForm1::ChooseInput(const QString& fileName) {
  if (Running() || fileName.isEmpty()) {
    return;
  }
  // A grid a format recognised but refused is shown as a grid, with the refusal.
  const bool grid =
      KindOfGridFile(QFile::encodeName(fileName).toStdString()) != GridFileKind::kNotGrid;
  // Lets ShowLook say that the file is neither a grid nor a point list, when it was taken for a
  // point list only because no grid format knew it.
  chosenByContent_ = fileName;
  rg_in->SetItemIndex(grid ? 1 : 0);
  (grid ? txt_grd : txt_data)->setText(fileName);
  UpdateOutputName(OutputChange::kInput);
  RememberFolder(fileName);
  LookAtInput();
}

// Copies the main controls into a request. The three numbers go in as typed and are not parsed
// here; the fields of the options panel are added afterwards by TOptionsPanel::Read.
RunRequest TForm1::ReadRequest() const {
  RunRequest request;
  request.inputType = InputOfItem(rg_in->ItemIndex());
  request.dataName = FileNameOf(txt_data);
  request.gridName = FileNameOf(txt_grd);
  request.outName = FileNameOf(txt_out);
  request.outputType = OutputOfItem(rg1->ItemIndex());
  request.gridFormat = ChosenGridFormat();
  request.depthType = DepthOfItem(rg2->ItemIndex());
  request.depthText = txt_depth->text().toStdString();
  request.rhoText = txt_rho->text().toStdString();
  request.delrhoText = txt_delrho->text().toStdString();
  request.model.kind = ChosenModel();
  request.model.quantity = ChosenQuantityOfWindow();
  request.estimate.on = Estimating();
  request.estimate.quantity = ChosenMapQuantity();
  return request;
}

// The checks run in a fixed order, and each one that fails leaves the focus where the user can
// mend it: a name for the output, the three settings and the doubts, the optional fields, and last
// the question about replacing a result. Nothing is saved or started before all have passed.
void TForm1::btn_calcClick(QObject* /*Sender*/) {
  if (Running()) {
    return;
  }
  // The name may not have finished its editing, so the type and format are made to follow it
  // before the request is read.
  FollowOutputExtension();
  if (txt_out->text().trimmed().isEmpty()) {
    // Nothing is opened under an empty name: it is asked for.
    ShowReport(BoxKind::Warning, QStringLiteral("Give the output file a name."), QString(), QString(),
               windowTitle());
    txt_out->setFocus();
    return;
  }
  if (!SettingsLookRight()) {
    return;
  }
  RunRequest request = ReadRequest();
  if (const std::optional<TOptionsPanel::Refusal> refusal = pnl_options->Read(request, formatSettings)) {
    MarkSetting(refusal->edit, true);
    ShowReport(BoxKind::Error, QString::fromStdString(refusal->message), QString(), QString(),
               windowTitle());
    refusal->edit->setFocus();
    return;
  }
  if (!MayReplaceOutput(request)) {
    txt_out->setFocus();
    txt_out->selectAll();
    return;
  }
  // ShowProgress, RunEnded and the result pictures describe the run from this copy, not from the
  // widgets, which may have changed by then.
  request_ = request;
  SaveSettings();
  std::shared_ptr<const GridSample> heights;
  // The look's sample is handed to the run only if it is of the same file and the same band. If
  // the look is still reading, the sample is null and the run starts without one.
  if (request.inputType == InputType::kGrid && look_.grid && look_.fileName == txt_grd->text() &&
      look_.band == request.band) {
    heights = look_.sample;
  }
  view_result->ShowText(QString());
  txt_notes->clear();
  // The controls are locked before the run starts, so that its end cannot come before the window
  // is set for it.
  SetRunning(true);
  run_.Start(request, formatSettings, std::move(heights));
}

namespace {

// What made a result, as far as the output's name does not say it: the input, its band and
// region, and every setting of the model.
std::string RunOfResult(const RunRequest& request) {
  // Two runs of equal text count as the same study, so a setting that changes the result must
  // appear in it. Band 1 and a region of four zeros are left out. The numbers are written with a
  // point whatever the locale, and parts are parted by ", " or "; " because MayReplaceOutput
  // splits the text there.
  std::string text = request.inputType == InputType::kPoints ? request.dataName : request.gridName;
  if (request.band != 1) {
    text += ", band " + std::to_string(request.band);
  }
  if (request.wxmin != 0.0 || request.wxmax != 0.0 || request.wymin != 0.0 || request.wymax != 0.0) {
    text += ", region " + NumberText(request.wxmin, '.').toStdString() + "/" +
            NumberText(request.wxmax, '.').toStdString() + "/" +
            NumberText(request.wymin, '.').toStdString() + "/" +
            NumberText(request.wymax, '.').toStdString() + ", border " +
            std::to_string(request.border);
  }
  return text + "; " + SettingsText(request, true);
}

}  // namespace

// A study is not replaced unasked: where this window wrote the output's file from other
// settings, it asks first. A file it did not write is the user's to name (the save dialog
// asks about those).
bool TForm1::MayReplaceOutput(const RunRequest& request) {
  // Asks nothing when this window did not write that name, when the file has gone since, or when
  // the earlier run had the same settings.
  const auto written = resultsWritten_.find(request.outName);
  if (written == resultsWritten_.end() || !QFileInfo::exists(QFile::decodeName(request.outName.c_str()))) {
    return true;
  }
  const std::string now = RunOfResult(request);
  if (written->second == now) {
    return true;
  }
  // The settings that differ, each run's in its order.
  const auto parts = [](const std::string& text) {
    // A change of band shows how the parts are compared: "a.grd, band 2; ..." against "a.grd, band
    // 3; ..." leaves "band 2" as what was and "band 3" as what is, and the equal parts are not
    // named.
    return QString::fromStdString(text).split(QRegularExpression(QStringLiteral("[,;] ")));
  };
  const QStringList before = parts(written->second);
  const QStringList after = parts(now);
  QStringList was;
  QStringList is;
  for (const QString& part : before) {
    if (!after.contains(part)) {
      was << part;
    }
  }
  for (const QString& part : after) {
    if (!before.contains(part)) {
      is << part;
    }
  }
  return AskYesNo(QStringLiteral("%1 holds the result of other settings (%2); this run's are %3.\n\n"
                                 "Replace it?")
                      .arg(QFileInfo(QFile::decodeName(request.outName.c_str())).fileName(),
                           was.join(QStringLiteral(", ")), is.join(QStringLiteral(", "))),
                  windowTitle());
}

TEdit* TForm1::EditOf(SettingField field) const {
  switch (field) {
    case SettingField::kRho:
      return txt_rho;
    case SettingField::kDepth:
      return txt_depth;
    case SettingField::kDelrho:
      return txt_delrho;
  }
  return txt_rho;
}

void TForm1::MarkSetting(TEdit* edit, bool marked) {
  // Starts from the parent's palette, so unmarking brings back the ordinary colours without having
  // kept them. The text is set to black with the light ground, to stay readable under a dark
  // theme. The property lets SettingsLookRight find the marked fields again.
  QPalette palette = edit->parentWidget()->palette();
  if (marked) {
    palette.setColor(QPalette::Base, QColor(0xff, 0xd8, 0xd0));
    palette.setColor(QPalette::Text, Qt::black);
  }
  edit->setPalette(palette);
  edit->setProperty("looksWrong", marked);
}

// Marks every field that raises a concern and gives true when the run may go on. What would be
// refused is reported alone and ends the attempt; mere warnings are put together in one question
// that the user may pass.
bool TForm1::SettingsLookRight() {
  for (TEdit* edit : {txt_rho, txt_depth, txt_delrho}) {
    MarkSetting(edit, false);
  }
  const std::vector<SettingConcern> concerns =
      CheckSettings(txt_rho->text().toStdString(), txt_depth->text().toStdString(),
                    txt_delrho->text().toStdString(), formatSettings);
  // The panel's fields are asked about as the three settings are (ice density 917, Te 1e9).
  const std::vector<TOptionsPanel::Refusal> doubts = pnl_options->Doubts(formatSettings);
  // Old marks are taken off before new ones are set, so a field mended since the last attempt
  // loses its colour. Only fields with the mark are touched.
  for (TEdit* edit : pnl_options->Edits()) {
    if (edit->property("looksWrong").toBool()) {
      MarkSetting(edit, false);
    }
  }
  if (concerns.empty() && doubts.empty()) {
    return true;
  }
  QStringList stopping;
  QStringList warnings;
  TEdit* first = nullptr;
  for (const TOptionsPanel::Refusal& doubt : doubts) {
    MarkSetting(doubt.edit, true);
    warnings << QString::fromStdString(doubt.message);
  }
  // The stopping concerns are walked first, so that first ends up on a field that stops the run if
  // there is one, and otherwise on the first warning of the three settings.
  for (const bool stops : {true, false}) {
    for (const SettingConcern& concern : concerns) {
      if (concern.stopsTheRun == stops) {
        MarkSetting(EditOf(concern.field), true);
        first = first != nullptr ? first : EditOf(concern.field);
        (stops ? stopping : warnings) << QString::fromStdString(concern.text);
      }
    }
  }
  if (!stopping.isEmpty()) {
    ShowReport(BoxKind::Error, stopping.join(QLatin1Char('\n')), QString(), QString(), windowTitle());
    first->setFocus();
    first->selectAll();
    return false;
  }
  // Only the optional fields raised doubts, so the focus goes to the first of those.
  if (first == nullptr) {
    first = doubts.front().edit;
  }
  if (AskYesNo(warnings.join(QLatin1Char('\n')) + QStringLiteral("\n\nCalculate with it all the same?"),
               windowTitle())) {
    return true;
  }
  first->setFocus();
  first->selectAll();
  return false;
}

// Only asks the run to stop. The controls stay locked until RunEnded comes; the disabled button
// tells that the request was taken and keeps Escape from repeating it.
void TForm1::btn_cancelClick(QObject* /*Sender*/) {
  run_.Cancel();
  btn_cancel->setEnabled(false);
  lbl_progress->setText(QStringLiteral("Cancelling..."));
}

// Locks the controls for a run or frees them after it. EnableFormat must follow the line that sets
// rg1, whose enabled state it reads.
void TForm1::SetRunning(bool running) {
  for (QWidget* control :
       {static_cast<QWidget*>(rg_in), static_cast<QWidget*>(txt_data),
        static_cast<QWidget*>(btn_data), static_cast<QWidget*>(txt_grd),
        static_cast<QWidget*>(btn_grd), static_cast<QWidget*>(txt_rho),
        static_cast<QWidget*>(txt_depth), static_cast<QWidget*>(txt_delrho),
        static_cast<QWidget*>(txt_out),
        static_cast<QWidget*>(btn_out), static_cast<QWidget*>(btn_calc)}) {
    control->setEnabled(!running);
  }
  rg1->setEnabled(!running && rg_in->ItemIndex() != 0);
  // Before Start the run is not yet going: its state is the one being set.
  EnableChoices(running);
  pnl_options->setEnabled(!running);
  EnableFormat();
  setAcceptDrops(!running);
  progress->setVisible(running);
  btn_cancel->setVisible(running);
  btn_cancel->setEnabled(running);
  if (running) {
    progress->setValue(0);
    lbl_progress->setText(QStringLiteral("Starting..."));
    // An invalid clock makes the first ShowProgress with a known total start the timing of the
    // phase.
    phaseClock_.invalidate();
    progressTimer_.start();
    // The arrow with the busy sign: the window still takes Cancel and Close.
    busy_.emplace(Qt::BusyCursor);
    btn_cancel->setFocus();
  } else {
    progressTimer_.stop();
    busy_.reset();
    lbl_progress->clear();
    btn_calc->setFocus();
  }
}

// Called by the timer while a run goes. It reads the run's counters, moves the bar, and puts
// together the line of phase, count and time left.
void TForm1::ShowProgress() {
  if (!Running()) {
    return;
  }
  // Leaves "Cancelling..." standing; the next tick would otherwise write the count over it.
  if (run_.CancelRequested()) {
    return;
  }
  if (run_.Summarising()) {
    progress->setValue(kProgressSteps);
    lbl_progress->setText(QStringLiteral("Reading the result back..."));
    return;
  }
  const std::uint64_t total = run_.Total();
  // Done is held to the total, so that the subtraction below cannot wrap round and the bar cannot
  // pass its end.
  const std::uint64_t done = std::min(run_.Done(), total);
  if (total == 0) {
    return;
  }
  // Multiplied before dividing, as whole numbers would give 0 until the end: 500 of 2000 gives 500
  // * 1000 / 2000 = 250 steps.
  progress->setValue(static_cast<int>(done * kProgressSteps / total));
  // The time left of the phase going (a run's phases each count from 0 again).
  if (total != phaseTotal_ || done < phaseDone_ || !phaseClock_.isValid()) {
    // A new phase shows by another total or by a count that fell back. The start is kept because
    // the first tick may find part of the phase already done, and that part took time the clock
    // has not seen.
    phaseTotal_ = total;
    phaseStart_ = done;
    phaseClock_.start();
  }
  phaseDone_ = done;
  QString left;
  const double seconds = phaseClock_.elapsed() / 1000.0;
  // Waits 1.5 seconds for a steadier rate. With the phase first seen at 100 and now at 300 of 1000
  // after 10 seconds, 700 are left at 200 in 10 seconds: 10 * 700 / 200 = 35 s. From 90 seconds on
  // the time is given in rounded minutes.
  if (seconds >= 1.5 && done > phaseStart_) {
    const double remaining = seconds * static_cast<double>(total - done) / static_cast<double>(done - phaseStart_);
    left = remaining < 90.0 ? QStringLiteral("; about %1 s left").arg(std::max(1L, std::lround(remaining)))
                            : QStringLiteral("; about %1 min left").arg(std::lround(remaining / 60.0));
  }
  QString counts;
  if (request_.inputType == InputType::kPoints) {
    // A point run counts the bytes of its file.
    const double mib = 1024.0 * 1024.0;
    // The counts are shown in MiB with the window's decimal separator.
    counts = QStringLiteral("%1 of %2 MiB read")
                 .arg(NumberText(static_cast<double>(done) / mib, formatSettings.DecimalSeparator),
                      NumberText(static_cast<double>(total) / mib, formatSettings.DecimalSeparator));
  } else if (look_.sample != nullptr && look_.sample->geometry.Nodes() > 0 &&
             total % look_.sample->geometry.Nodes() == 0) {
    // Rows of the grid, in each pass a run makes over it.
    const GridGeometry& g = look_.sample->geometry;
    // For 50 rows of 100 columns and a total of 15000 there are 3 passes. 7600 done is pass index
    // 1 with 2600 nodes of its own, shown as "26 of 50 rows, pass 2 of 3". At the very end the
    // minimum keeps the index at 2, so the line reads 50 rows of pass 3 and not 0 rows of a
    // fourth.
    const std::uint64_t passes = total / g.Nodes();
    const std::uint64_t pass = std::min(done / g.Nodes(), passes - 1);
    const std::uint64_t rows = std::min<std::uint64_t>((done - pass * g.Nodes()) / g.ncol, g.nrow);
    counts = QStringLiteral("%1 of %2 rows").arg(Count(rows), Count(g.nrow));
    if (passes > 1) {
      counts += QStringLiteral(", pass %1 of %2").arg(Count(pass + 1), Count(passes));
    }
  } else {
    // Reached when there is no sample to count by, or when the total is no whole number of passes
    // over the grid looked at.
    counts = QStringLiteral("%1 of %2 nodes").arg(Count(done), Count(total));
  }
  // The step going, named as the run names it ("Flexure", "Series term 2 of 4").
  const QString phase = Utf8(run_.Phase());
  lbl_progress->setText((phase.isEmpty() ? QString() : phase + QStringLiteral(": ")) + counts + left);
}

// Receives the outcome of the run. It frees the window, settles a close or a cancel, shows the
// pictures and the notes, and ends with one box: an error if the run did not complete, otherwise
// the figures of the file written.
void TForm1::RunEnded(RunOutcome outcome) {
  const RunRequest& request = request_;
  // The busy cursor goes before any box is shown.
  SetRunning(false);
  // The user has already agreed to close, so no result or box is shown; close passes through
  // closeEvent again, which saves the settings.
  if (closeAfterRun_) {
    close();
    return;
  }
  if (outcome.cancelled) {
    lbl_progress->setText(QStringLiteral("Run cancelled; no file written."));
    return;
  }
  // The quantity and the sample are stored first, since OfferGridsOfTheRun and ShowChosenGrid read
  // both from the members.
  lastQuantity_ = outcome.resultQuantity;
  const ResultLegend legend = LegendOf(request, lastQuantity_);
  lastResult_ = outcome.result;
  OfferGridsOfTheRun(outcome.completed);
  if (outcome.result) {
    ShowChosenGrid();
  } else if (outcome.completed && request.inputType == InputType::kGrid) {
    view_result->ShowText(QStringLiteral("The table could not be read back for a picture."));
  }
  QStringList notes;
  for (const std::string& note : outcome.notes) {
    notes << MessageText(note);
  }
  // The estimate's line is its outcome: it leads the notes and the box.
  QStringList results;
  for (const std::string& line : outcome.results) {
    results << MessageText(line);
  }
  txt_notes->setPlainText((results + notes).join(QLatin1Char('\n')));
  // The closing message also arrives among the run's messages. It is known here so that it can be
  // left out there and used once as the text of the box; an estimate has its results in that
  // place.
  const std::string finalMessage = request.estimate.on ? std::string() : FinalMessage(request);
  // The reader and the run may tell the same thing in turn ("Error by opening file"):
  // the box says it once.
  QStringList told;
  for (const std::string& text : outcome.messages) {
    // A file that could not be opened says why on its own line.
    const QString shown = MessageText(text);
    // Only a message equal to the one just before it is dropped; the same text later on is kept.
    if (text != finalMessage && (told.isEmpty() || told.last() != shown)) {
      told << shown;
    }
  }
  if (outcome.completed) {
    // Remembered for MayReplaceOutput, and only for a completed run.
    resultsWritten_[request.outName] = RunOfResult(request);
  }
  if (!outcome.completed) {
    if (outcome.error) {
      told << MessageText(*outcome.error);
    }
    // With neither a message nor an error there is nothing to tell, and no box appears.
    if (!told.isEmpty()) {
      ShowReport(BoxKind::Error, told.join(QLatin1Char('\n')), QString(), QString(), windowTitle());
      // The optional field whose file the messages name is marked and takes the focus.
      const QString all = told.join(QLatin1Char('\n'));
      for (TEdit* edit : pnl_options->Edits()) {
        const QString given = edit->text().trimmed();
        // The field is found by the words "Grid " and its text in the messages, so this depends on
        // how the core words them. Hidden and empty fields are passed over, as an empty name would
        // match any "Grid ".
        if (!edit->isHidden() && !given.isEmpty() && all.contains(QStringLiteral("Grid ") + given)) {
          MarkSetting(edit, true);
          edit->setFocus();
          edit->selectAll();
          break;
        }
      }
    }
    return;
  }
  QStringList details;
  details << QStringLiteral("Written: ") + QString::fromStdString(request.outName);
  if (outcome.summary) {
    const ResultSummary& summary = *outcome.summary;
    const bool points = request.inputType == InputType::kPoints;
    QString counts = Count(summary.written) + (points ? QStringLiteral(" points written")
                                                     : QStringLiteral(" nodes written"));
    if (!points) {
      counts += QStringLiteral(", ") + Count(summary.blanks) + QStringLiteral(" blank");
    }
    details << counts;
    const auto range = [this](const QString& name, const QString& unit, const ValueRange& values) {
      return name + QStringLiteral(": ") + NumberText(values.low, formatSettings.DecimalSeparator) +
             QStringLiteral(" to ") + NumberText(values.high, formatSettings.DecimalSeparator) +
             (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    };
    // A point list gives a table whatever the output type says, so both cases are told alike.
    const bool table = points || request.outputType == OutputType::kTable;
    // For plain Airy a table has two ranges, depth and root. A grid holds one quantity only, whose
    // range is in summary.depth under the name of the chosen depth type.
    if (request.model.IsPlainAiry()) {
      // The plain Airy model's own names, as they have always been.
      if (!summary.depth.Empty()) {
        details << range(QuantityName(table ? DepthType::kDepth : request.depthType), QStringLiteral("m"),
                         summary.depth);
      }
      if (table && !summary.root.Empty()) {
        details << range(QuantityName(DepthType::kRoot), QStringLiteral("m"), summary.root);
      }
    } else if (table) {
      const std::vector<Quantity> quantities = TableQuantities(request);
      // The columns of the summary follow the order of TableQuantities. The loop ends at the
      // shorter of the two, and a column without values is not listed.
      for (std::size_t q = 0; q < quantities.size() && q < summary.columns.size(); ++q) {
        if (!summary.columns[q].Empty()) {
          const QString unit = Utf8(DescribeQuantity(quantities[q]).units);
          details << range(Utf8(QuantityTitle(request.model.kind, quantities[q])) + QStringLiteral(" [") + unit +
                               QLatin1Char(']'),
                           unit, summary.columns[q]);
        }
      }
    } else if (!summary.depth.Empty()) {
      details << range(LegendOf(request).title, LegendOf(request).unit, summary.depth);
    }
  }
  // The text is put together from the outcome in the middle, the run's messages before it and the
  // notes after it. Any message turns the box from information into a warning.
  QString text = request.estimate.on ? results.join(QLatin1Char('\n')) : Utf8(finalMessage);
  if (!told.isEmpty()) {
    text = told.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + text;
  }
  if (!notes.isEmpty()) {
    text += QStringLiteral("\n\n") + notes.join(QLatin1Char('\n'));
  }
  if (outcome.cancelTooLate) {
    text += QStringLiteral("\n\nThe cancel came after the file was in place: the run completed.");
  }
  ShowReport(told.isEmpty() ? BoxKind::Information : BoxKind::Warning, text,
             details.join(QLatin1Char('\n')),
             QFileInfo(QString::fromStdString(request.outName)).absolutePath(), windowTitle());
}

// A close during a run is refused at first. If the user agrees, the run is cancelled and RunEnded
// closes the window; further attempts in the meantime are ignored without asking again.
void TForm1::closeEvent(QCloseEvent* event) {
  if (Running()) {
    event->ignore();
    if (closeAfterRun_) {
      return;
    }
    if (AskYesNo(QStringLiteral("Calc is still running. Cancel the run and close the window?"), windowTitle())) {
      // The window closes when the run has ended, which is within one band.
      closeAfterRun_ = true;
      btn_cancelClick(this);
    }
    return;
  }
  // Reached only without a run. The look is stopped here, so that no file is still being read when
  // the window has closed.
  SaveSettings();
  StopLooking();
  event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  // The list is tested for being empty before its first entry is taken. Only that entry counts,
  // here and in dropEvent, and it must be a file on this machine.
  if (!Running() && data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) {
    return;
  }
  event->acceptProposedAction();
  ChooseInput(urls.first().toLocalFile());
}

// The list of models and their quantities is built from the model tables, so a model added there
// appears here without a change.
void TForm1::ShowAboutBox() {
  QString models;
  for (const ModelDescription& model : Models()) {
    QStringList quantities;
    for (const Quantity quantity : ModelQuantities(model.kind)) {
      quantities << Utf8(QuantityTitle(model.kind, quantity)) + QStringLiteral(" [") +
                        Utf8(DescribeQuantity(quantity).units) + QLatin1Char(']');
    }
    models += QStringLiteral("\n%1: %2.").arg(Utf8(model.title), quantities.join(QStringLiteral(", ")));
  }
  ShowAbout(QStringLiteral("About Palvick"),
            QStringLiteral("Palvick " PALVICK_VERSION "\n\n"
                           "Isostatic compensation of topography and bathymetry: the Airy model with "
                           "water, ice and sediment loads and a land-sea mask, Pratt's, and the flexure "
                           "of an elastic plate; the gravity of the compensating masses as the isostatic "
                           "correction [mGal] and, with a Bouguer anomaly, the residual anomaly.\n") +
                models +
                QStringLiteral("\n\nDensities in g/cm3, heights, depths and thicknesses in metres, Te in km. "
                               "Help \u2192 Manual gives the formulas, the fields and their defaults."));
}

QString ManualText() {
  // The manual is the README built into the program's resources. If it cannot be opened the text
  // is empty, and the window opens blank.
  QFile readme(QStringLiteral(":/palvick/README.md"));
  if (!readme.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QString text = QString::fromUtf8(readme.readAll());
  // The sections on the models, the gravity, the sphere, the estimate of Te and the window,
  // as the README gives them.
  QString manual;
  // Headings are compared by their beginnings, so "## The model" also takes in "## The models as
  // the field computes them". A heading renamed in the README must be renamed here, or its section
  // drops out of the manual.
  const QStringList wanted = {QStringLiteral("## The model"),
                              QStringLiteral("## The models as the field computes them"),
                              QStringLiteral("## Isostatic gravity"),
                              QStringLiteral("## On the sphere"),
                              QStringLiteral("## Estimating Te"),
                              QStringLiteral("## The window")};
  const QStringList lines = text.split(QLatin1Char('\n'));
  bool keep = false;
  for (const QString& line : lines) {
    // Only a heading of the second level switches the copying on or off. A line with "### " has no
    // blank after its second sign, so it stays with its section.
    if (line.startsWith(QStringLiteral("## "))) {
      keep = std::any_of(wanted.begin(), wanted.end(), [&](const QString& head) { return line.startsWith(head); });
    }
    if (keep) {
      manual += line + QLatin1Char('\n');
    }
  }
  return manual;
}

void TForm1::ShowManual() {
  // Has no parent and so is a window of its own, which stays usable beside the main one and frees
  // itself when closed.
  auto* manual = new QTextBrowser;
  manual->setObjectName(QStringLiteral("manual"));
  manual->setAttribute(Qt::WA_DeleteOnClose);
  manual->setWindowTitle(QStringLiteral("Palvick - Manual"));
  manual->setOpenExternalLinks(true);
  manual->setMarkdown(ManualText());
  manual->resize(900, 800);
  manual->show();
}

// Fills the Show box with the grids that the last run can offer, each with a key that
// ShowChosenGrid reads. A point run or one that did not complete offers none.
void TForm1::OfferGridsOfTheRun(bool completed) {
  // The first item added becomes the current one. With the signals blocked that draws nothing yet;
  // RunEnded calls ShowChosenGrid itself when the list is complete.
  const QSignalBlocker quiet(cb_show);
  cb_show->clear();
  lbl_stats->clear();
  const RunRequest& request = request_;
  if (!completed || request.inputType == InputType::kPoints) {
    cb_show->setEnabled(false);
    return;
  }
  const ModelRequest& model = request.model;
  const ResultLegend legend = LegendOf(request, lastQuantity_);
  if (lastResult_) {
    cb_show->addItem(QStringLiteral("Result: ") + legend.title, QStringLiteral("result"));
    // The difference is offered only where the result is in metres like the input, and only when
    // the look's sample is there to subtract.
    if (legend.unit == QStringLiteral("m") && look_.sample != nullptr) {
      cb_show->addItem(QStringLiteral("Result \u2212 input [m]"), QStringLiteral("difference"));
    }
  }
  // A layer field may hold a constant instead of a file name, and a constant has no grid to
  // picture.
  const auto isFile = [this](const std::string& text) {
    return !text.empty() && !LayerConstant(text, formatSettings);
  };
  if (isFile(model.bouguer)) {
    cb_show->addItem(QStringLiteral("Bouguer anomaly [mGal]"), QStringLiteral("bouguer"));
    if (lastResult_ && ChosenQuantity(model, request.depthType) == Quantity::kResidual) {
      cb_show->addItem(QStringLiteral("Residual \u2212 Bouguer [mGal]"), QStringLiteral("residual-bouguer"));
    }
  }
  if (isFile(model.ice)) {
    cb_show->addItem(QStringLiteral("Ice thickness [m]"), QStringLiteral("ice"));
  }
  if (isFile(model.sediments)) {
    cb_show->addItem(QStringLiteral("Sediment thickness [m]"), QStringLiteral("sediments"));
  }
  if (isFile(model.mask)) {
    cb_show->addItem(QStringLiteral("Land-sea mask"), QStringLiteral("mask"));
  }
  // With a single entry there is nothing to choose.
  cb_show->setEnabled(cb_show->count() > 1);
}

// Opens a grid named in the run's request and thins it as the look does. No stop is given, so the
// window waits for it under the wait cursor. On failure nothing is returned, and failure tells
// why.
std::optional<GridSample> TForm1::SampleOfRunFile(const std::string& fileName, bool lengths, QString& failure) const {
  std::string told;
  const TBusyCursor busy(Qt::WaitCursor);
  if (const std::unique_ptr<IGridSource> source =
          OpenGridForLook(fileName, &told, GridOpenOptions{1, std::string(), lengths})) {
    return SampleGrid(*source, kSampleSide, nullptr);
  }
  failure = Utf8(told);
  return std::nullopt;
}

// Draws the grid chosen in the Show box into the result's view, with its colours, its statistics
// and its name in the input's read-out. It works from request_ and the kept samples, so it shows
// the run as it was even if the fields have changed.
void TForm1::ShowChosenGrid() {
  const QString key = cb_show->currentData().toString();
  const RunRequest& request = request_;
  const char separator = formatSettings.DecimalSeparator;
  const ResultLegend legend = LegendOf(request, lastQuantity_);
  std::optional<GridSample> shown;
  QString title = cb_show->currentText();
  QString unit;
  ColourScale scale;
  QString failure;
  // An empty key means that the box has no items; it is taken as the result itself.
  if (key == QStringLiteral("result") || key.isEmpty()) {
    if (!lastResult_) {
      return;
    }
    shown = lastResult_;
    title = QStringLiteral("Result: ") + legend.title;
    unit = legend.unit;
    scale = legend.Scale(*shown);
  } else if (key == QStringLiteral("difference") && lastResult_ && look_.sample != nullptr) {
    shown = DifferenceSample(*lastResult_, *look_.sample);
    unit = QStringLiteral("m");
    scale = ResultLegend{QString(), unit, RampKind::kDiverging, 0.0}.Scale(*shown);
  } else if (key == QStringLiteral("bouguer") || key == QStringLiteral("residual-bouguer")) {
    // Also reads the Bouguer grid for the difference, which is formed only when the file could be
    // sampled and the result is still held.
    shown = SampleOfRunFile(request.model.bouguer, false, failure);
    if (shown && key == QStringLiteral("residual-bouguer") && lastResult_) {
      shown = DifferenceSample(*lastResult_, *shown);
    }
    unit = QStringLiteral("mGal");
    if (shown) {
      scale = ResultLegend{QString(), unit, RampKind::kDiverging, 0.0}.Scale(*shown);
    }
  } else if (key == QStringLiteral("ice") || key == QStringLiteral("sediments") || key == QStringLiteral("mask")) {
    const std::string& name = key == QStringLiteral("ice")         ? request.model.ice
                              : key == QStringLiteral("sediments") ? request.model.sediments
                                                                   : request.model.mask;
    // The mask is the one grid here that is not opened as lengths, and it is shown without a unit.
    shown = SampleOfRunFile(name, key != QStringLiteral("mask"), failure);
    unit = key == QStringLiteral("mask") ? QString() : QStringLiteral("m");
    if (shown) {
      scale = ResultLegend{QString(), unit, RampKind::kSequential, 0.0}.Scale(*shown);
    }
  }
  // failure holds the reason where a file could not be opened, and is empty where the grid had
  // nothing to subtract from; the view is then left without a picture.
  if (!shown) {
    view_result->ShowText(failure);
    lbl_stats->clear();
    return;
  }
  view_result->Show(title, *shown, scale, unit, separator);
  // The read-out names the other view by the first word of the entry in small letters: "Ice
  // thickness [m]" gives "ice".
  view_input->SetCompanion(view_result, key == QStringLiteral("result") || key.isEmpty()
                                            ? QStringLiteral("result")
                                            : cb_show->currentText().section(QLatin1Char(' '), 0, 0).toLower());
  view_input->ResetView();
  // These are figures of the sample, not of the whole file. When rows were left out, the line says
  // that the count is of the nodes pictured.
  const SampleStatistics statistics = StatisticsOf(*shown);
  const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
  lbl_stats->setText(
      statistics.count == 0
          ? QString()
          : QStringLiteral("Mean %1, standard deviation %2 (of %3 nodes%4)")
                .arg(NumberText(statistics.mean, separator) + suffix,
                     NumberText(statistics.standardDeviation, separator) + suffix, Count(statistics.count),
                     shown->EveryRowRead() ? QString() : QStringLiteral(" pictured")));
}

// Gives band 1 when the field is hidden, empty or holds no count, so text left over from another
// raster does not choose the band of this one.
std::int32_t TForm1::ChosenBand() const {
  const TEdit* edit = pnl_options->Edit("txt_band");
  std::int32_t band = 1;
  if (edit == nullptr || edit->isHidden() || !ParseCount(edit->text().trimmed().toStdString(), 1, band)) {
    return 1;
  }
  return band;
}

// Ends a look and waits for its thread. The generation is raised so that a result already queued
// for the window is dropped when it arrives. The stop flag is taken back only after the join;
// earlier, the thread could miss it.
void TForm1::StopLooking() {
  lookTimer_.stop();
  ++lookGeneration_;
  if (lookThread_.joinable()) {
    stopLooking_ = true;
    lookThread_.join();
  }
  stopLooking_ = false;
}

// Starts reading the chosen input in the background and clears what belonged to the earlier one.
// Everything the thread needs is copied first, because widgets may be used from the window's
// thread only.
void TForm1::LookAtInput() {
  const bool grid = rg_in->ItemIndex() != 0;
  const QString name = InputName();
  const std::int32_t band = ChosenBand();
  // The same input is not started afresh while its look is still going. Once that has ended a
  // further call reads the file again, as it may have changed on the disk.
  if (name == look_.fileName && grid == look_.grid && band == look_.band && Looking()) {
    return;
  }
  StopLooking();
  view_result->ShowText(QString());
  lastResult_.reset();
  OfferGridsOfTheRun(false);
  // Stored before the reading begins, with no sample, so that nothing takes the earlier sample for
  // one of the new input.
  look_ = Look{name, grid, nullptr, std::nullopt, QString(), band};
  if (name.isEmpty()) {
    ShowLook();
    return;
  }
  lbl_look->setText(QStringLiteral("Reading..."));
  view_input->ShowText(QString());
  // Taken after StopLooking has raised it, so the number belongs to this look alone.
  const std::uint64_t generation = lookGeneration_;
  const std::string fileName = QFile::encodeName(name).toStdString();
  const TFormatSettings settings = formatSettings;
  lookThread_ = std::thread([this, generation, fileName, grid, settings, name, band] {
    auto found = std::make_shared<Look>(Look{name, grid, nullptr, std::nullopt, QString(), band});
    const StopRequested stop = [this] { return stopLooking_.load(); };
    try {
      if (grid) {
        std::string failure;
        // The band the run reads, so that the look shows what Calc computes.
        if (const std::unique_ptr<IGridSource> source =
                OpenGridForLook(fileName, &failure, GridOpenOptions{band, std::string()})) {
          // A look that was stopped gives no sample and sets no failure.
          if (std::optional<GridSample> sample = SampleGrid(*source, kSampleSide, stop)) {
            found->sample = std::make_shared<const GridSample>(std::move(*sample));
          }
        } else {
          found->failure = QString::fromStdString(failure);
        }
      } else {
        found->points = LookAtPointList(fileName, settings, stop);
      }
    } catch (const Exception& error) {
      found->failure = QString::fromStdString(error.Message());
    } catch (const std::exception& error) {
      found->failure = QString::fromUtf8(error.what());
    }
    // Hands the result over to the window's thread, which alone touches look_ and the widgets. The
    // queued call is bound to this object and is dropped if the object has gone.
    QMetaObject::invokeMethod(
        this,
        [this, generation, found] {
          if (generation != lookGeneration_) {
            return;
          }
          // The thread has nothing left to do after queueing this call, so the join is short; it
          // leaves lookThread_ free for the next look.
          if (lookThread_.joinable()) {
            lookThread_.join();
          }
          look_ = *found;
          ShowLook();
        },
        Qt::QueuedConnection);
  });
}

// Shows the state of look_, one case after another: no input, a failure, a point list, no sample,
// a grid. The views are switched first, since a point list has no result picture and shows its
// stations only if there are some.
void TForm1::ShowLook() {
  const char separator = formatSettings.DecimalSeparator;
  const auto number = [separator](double value) { return NumberText(value, separator); };
  const bool stations = !look_.grid && look_.points && look_.points->points > 0;
  view_input->setVisible(look_.grid || stations);
  view_result->setVisible(look_.grid);
  if (look_.fileName.isEmpty()) {
    lbl_look->clear();
    view_input->ShowText(look_.grid ? QStringLiteral("Choose a grid to see it here.") : QString());
    return;
  }
  if (!look_.failure.isEmpty()) {
    lbl_look->setText(look_.failure);
    view_input->ShowText(QString());
    return;
  }
  if (look_.points) {
    const PointListLook& points = *look_.points;
    if (points.points == 0) {
      // What a run of it would say, before the run; a file chosen by its content is
      // neither a grid nor a point list.
      lbl_look->setText(
          look_.fileName == chosenByContent_
              ? QStringLiteral("%1 is neither a grid nor a point list: no grid format takes it, "
                               "and none of its %2 lines gives a point")
                    .arg(look_.fileName, Count(points.passedOver))
              : QString::fromStdString(NoPointsMessage(QFile::encodeName(look_.fileName).toStdString())) +
                    QStringLiteral(" (%1 lines passed over)").arg(Count(points.passedOver)));
      return;
    }
    QString text = QStringLiteral("%1 points read, %2 lines passed over")
                       .arg(Count(points.points), Count(points.passedOver));
    if (!points.heights.Empty()) {
      text += QStringLiteral("; heights %1 to %2 m").arg(number(points.heights.low),
                                                         number(points.heights.high));
    }
    // The list of stations may be shorter than the number of points read, and the text then says
    // how many are in the picture.
    if (points.stations.size() < points.points) {
      text += QStringLiteral(" (the first %1 pictured)").arg(Count(points.stations.size()));
    }
    lbl_look->setText(text);
    view_input->ShowStations(QStringLiteral("Stations"), points.stations, points.heights,
                             QStringLiteral("m"), separator);
    return;
  }
  if (look_.sample == nullptr) {
    lbl_look->clear();
    return;
  }
  const GridSample& sample = *look_.sample;
  lbl_look->setText(GridLookText(sample));
  // Only now is the format of the grid known, on which the band field depends, so the panel is
  // fitted once more.
  pnl_options->ShowFor(ChosenInputNow());
  view_input->Show(QStringLiteral("Input"), sample, QStringLiteral("m"), separator);
  // The sample brings the grid's proportions, which may call for the other arrangement of the
  // views.
  ArrangeViews();
}

// Restores what SaveSettings kept, item by item. An entry that is absent or no longer fits is
// passed over, and the window's default stays.
void TForm1::LoadSettings() {
  QSettings settings;
  lastFolder_ = settings.value(QStringLiteral("lastFolder")).toString();
  const auto number = [&](TEdit* edit, const char* key) {
    const QString kept = settings.value(QLatin1String(key)).toString();
    if (!kept.isEmpty()) {
      // The numbers are kept in a portable form and are put into the locale's here, so a change of
      // the separator between two sessions does no harm.
      edit->setText(QString::fromStdString(LocalNumberText(kept.toStdString(), formatSettings)));
    }
  };
  number(txt_depth, "depth");
  number(txt_rho, "rho");
  number(txt_delrho, "delrho");
  const auto choice = [&](TRadioGroup* group, const char* key) {
    bool ok = false;
    const int index = settings.value(QLatin1String(key)).toInt(&ok);
    if (ok && index >= 0 && index < group->Items().size()) {
      group->SetItemIndex(index);
    }
  };
  // The input type comes first: its handler sets the output type to the table for a point list,
  // and the output type is restored after it.
  choice(rg_in, "inputType");
  choice(rg1, "outputType");
  choice(rg2, "depthType");
  const auto combo = [&](QComboBox* box, const char* key) {
    const int index = box->findData(settings.value(QLatin1String(key)));
    if (index >= 0) {
      box->setCurrentIndex(index);
    }
  };
  // The model must come before the quantity, because the list of quantities is filled by the
  // model's handler and findData searches that list.
  combo(cb_model, "model");
  combo(cb_quantity, "quantity");
  const QString format = settings.value(QStringLiteral("gridFormat")).toString();
  // The format is kept by its name in the table, not by its number or place, so a name that the
  // table no longer has selects nothing.
  for (const OutputFormat& row : ResultGridFormats()) {
    if (format == Utf8(row.name)) {
      cb_format->setCurrentIndex(cb_format->findData(static_cast<int>(row.gridFormat)));
    }
  }
  if (settings.contains(QStringLiteral("geometry"))) {
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
  }
}

// Called before each run and when the window closes. The names of the input and output files are
// not kept, only the last folder, so a new session starts without an input.
void TForm1::SaveSettings() const {
  QSettings settings;
  settings.setValue(QStringLiteral("lastFolder"), lastFolder_);
  settings.setValue(QStringLiteral("depth"),
                    QString::fromStdString(PortableNumberText(txt_depth->text().toStdString(), formatSettings)));
  settings.setValue(QStringLiteral("rho"),
                    QString::fromStdString(PortableNumberText(txt_rho->text().toStdString(), formatSettings)));
  settings.setValue(QStringLiteral("delrho"),
                    QString::fromStdString(PortableNumberText(txt_delrho->text().toStdString(), formatSettings)));
  settings.setValue(QStringLiteral("inputType"), rg_in->ItemIndex());
  settings.setValue(QStringLiteral("outputType"), rg1->ItemIndex());
  settings.setValue(QStringLiteral("depthType"), rg2->ItemIndex());
  settings.setValue(QStringLiteral("model"), cb_model->currentData());
  settings.setValue(QStringLiteral("quantity"), cb_quantity->currentData());
  const std::string_view format = OutputFormatOf(OutputType::kGrid, ChosenGridFormat()).name;
  settings.setValue(QStringLiteral("gridFormat"),
                    Utf8(format));
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
}

}  // namespace palvick
