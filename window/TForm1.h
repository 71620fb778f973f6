// TForm1, the one window: input type and file, output type and file, depth type, the
// three numbers of the model, Calc and Close; around them a look at the data, the run's
// progress with Cancel, a Help menu.
//
// The handlers keep the output name in txt_out in step with the input chosen, the output
// type and the depth type. Calc reads the controls into a RunRequest and runs it on a
// thread of its own (TCalcThread): the window stays live, shows the run's progress and
// takes Cancel or Escape, and shows the run's messages in one box when it has ended.
// Choosing a grid or a point list reads a look at it on another thread: the grid's
// format, size, extent and values with a shaded picture; the count of points. Exceptions
// that leave a handler the user started are shown by the standard error report
// (platform/widgets).
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "models/estimation/TwoLoads.h"
#include "runs/Calc.h"
#include "window/CalcThread.h"
#include "picture/look/DataLook.h"
#include "picture/render/ResultLegend.h"
#include "window/GridPicture.h"
#include "window/OptionsPanel.h"
#include "window/OutputNameRule.h"
#include "window/SettingsCheck.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/BusyCursor.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/RadioGroup.h"

class QAction;
class QBoxLayout;
class QGridLayout;
class QMenuBar;

namespace palvick {

// The manual Help shows: the README's sections on the models, the gravity and the window.
QString ManualText();

class TForm1 : public TForm {
 public:
  // The decimal separator is the environment's, read once here.
  explicit TForm1(QWidget* Owner);
  // With the given number format (tests; the window shows its defaults in it).
  TForm1(QWidget* Owner, const TFormatSettings& settings);
  // Cancels a run still going and waits for its end.
  ~TForm1() override;

  // The window's components, owned by the window.
  TLabel* Label1;
  TEdit* txt_depth;
  TLabel* Label2;
  TEdit* txt_grd;
  TLabel* Label3;
  TEdit* txt_out;
  TButton* btn_grd;
  TButton* btn_out;
  TButton* btn_calc;
  TButton* btn_close;
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;
  TLabel* Label4;
  TEdit* txt_delrho;
  TLabel* Label5;
  TEdit* txt_rho;
  TRadioGroup* rg1;
  TRadioGroup* rg2;
  TRadioGroup* rg_in;
  TLabel* Label6;
  TEdit* txt_data;
  TButton* btn_data;

  // Around them: what the chosen input holds, its picture and its result's, the run's
  // progress and its Cancel button, and the menu.
  TLabel* lbl_format;
  QComboBox* cb_format;  // the result grid's format, when rg1 is grid
  TLabel* lbl_look;
  TGridView* view_input;
  TGridView* view_result;
  QProgressBar* progress;
  TLabel* lbl_progress;
  TButton* btn_cancel;
  // The compensation model and the quantity a result grid holds; the model's fields are
  // in the optional panel.
  TLabel* lbl_model;
  QComboBox* cb_model;
  TLabel* lbl_quantity;
  QComboBox* cb_quantity;
  // Optional fields of a run (region, border, band, the model's), shown where they apply.
  TOptionsPanel* pnl_options;
  QMenuBar* menu;
  QAction* act_about;
  QAction* act_enlarge = nullptr;
  QAction* act_manual = nullptr;  // Help: the models, the fields and their defaults  // View: the pictures fill the window
  // The run's notes, kept until the next run.
  QPlainTextEdit* txt_notes;
  // Which grid of the run the right picture shows (the result, its difference from the
  // input, the Bouguer anomaly, a layer or the mask), and its statistics.
  TLabel* lbl_show;
  QComboBox* cb_show;
  TLabel* lbl_stats;
  QSplitter* splitter = nullptr;  // the pictures, the notes, the controls
  QScrollArea* scroll_controls = nullptr;

  // The pictures alone fill the window, or give the room back to the notes and controls.
  void SetEnlarged(bool enlarged);

  // What a Calc run holds while it runs: grid, outHeader and outGrid; empty between runs.

  // Choose the input grid file: sets txt_grd and txt_out.
  void btn_grdClick(QObject* Sender);
  // Choose the input point data file: sets txt_data and txt_out.
  void btn_dataClick(QObject* Sender);
  // Choose the output file: sets txt_out.
  void btn_outClick(QObject* Sender);
  // Output type changed: may rewrite txt_out.
  void rg1Click(QObject* Sender);
  // Depth type changed: may rewrite txt_out.
  void rg2Click(QObject* Sender);
  // Input type changed: shows one file row; point input forces rg1 to text and locks it;
  // the output name follows the input of the type chosen.
  void rg_inClick(QObject* Sender);
  // Grid format changed: the output name follows it.
  void cb_formatChange(QObject* Sender);
  // Model or quantity changed: the quantities offered, the fields shown and the output
  // name follow.
  void cb_modelChange(QObject* Sender);
  // Closes the window, which ends the application (after asking, during a run).
  void btn_closeClick(QObject* Sender);
  // The Calc command: starts a run.
  void btn_calcClick(QObject* Sender);
  // Asks the run going to stop.
  void btn_cancelClick(QObject* Sender);

  // Chooses fileName as input, as a dropped file or a file named at start-up is chosen: a
  // file a grid format recognises is a grid, anything else a point list; the input type
  // follows, and the output name is derived from it.
  void ChooseInput(const QString& fileName);

  bool Running() const { return run_.Running(); }
  TCalcThread& CalcRun() { return run_; }
  // True while a look at the chosen input is being read.
  bool Looking() const { return lookThread_.joinable(); }

  // The decimal separator numbers are read and shown with.
  TFormatSettings formatSettings;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildLayout();
  // The splitter's height shared out: the pictures first, until the user moves it.
  void ShareTheHeight();
  // The two pictures side by side or stacked, whichever shows the grid larger.
  void ArrangeViews();
  QBoxLayout* viewsBox_ = nullptr;
  int controlsHeight_ = 0;
  int notesHeight_ = 0;
  bool splitterMovedByUser_ = false;
  GridFormat ChosenGridFormat() const;
  // A result grid's format follows an output name whose extension chooses another one
  // (result.tif: GeoTIFF), as the command line's does; a .grd name keeps any .grd format.
  void FollowOutputExtension();
  // The grid format's choice is open for grid output only.
  void EnableFormat();
  // The depth type, Quantity and Model open where they apply and while no run goes.
  void EnableChoices(bool running);
  void ChooseInputFile(TEdit* edit, const QString& title, const QString& filter,
                       const QString& defaultExt);
  // What the optional fields need to know of the input.
  ChosenInput ChosenInputNow() const;
  ModelKind ChosenModel() const;
  // The Model list's last item: the estimate of Te instead of a model's run.
  static constexpr int kEstimateItem = -1;
  bool Estimating() const;
  // The Te map's quantity chosen while estimating; none for the whole grid's curve.
  std::optional<estimation::MapQuantity> ChosenMapQuantity() const;
  // The quantity chosen, none for the depth type's (root or depth).
  std::optional<Quantity> ChosenQuantityOfWindow() const;
  // Fills cb_quantity with the chosen model's quantities, keeping the choice where it can.
  void OfferQuantities();
  // The name of the input of the chosen type, as its edit holds it.
  QString InputName() const;
  // txt_out after a change, by the output-name rule (OutputNameRule.h).
  void UpdateOutputName(OutputChange change);
  QString FolderOfCurrentFiles(bool output) const;
  void RememberFolder(const QString& fileName);
  RunRequest ReadRequest() const;
  // The three settings checked before a run (SettingsCheck.h): false when one would stop
  // the run, or looks wrong and the user chose not to pass it; its field is marked and
  // focused.
  bool SettingsLookRight();
  // False when the output holds a result of other settings and the user keeps it.
  bool MayReplaceOutput(const RunRequest& request);
  TEdit* EditOf(SettingField field) const;
  static void MarkSetting(TEdit* edit, bool marked);
  void SetRunning(bool running);
  void ShowProgress();
  void RunEnded(RunOutcome outcome);
  void ShowAboutBox();
  void ShowManual();

  // The look at the chosen input, read on a thread of its own; a newer choice stops it.
  void LookAtInput();
  void StopLooking();
  // The grids of the last run that the right picture can show.
  void OfferGridsOfTheRun(bool completed);
  void ShowChosenGrid();
  std::optional<GridSample> SampleOfRunFile(const std::string& fileName, bool lengths, QString& failure) const;
  std::optional<GridSample> lastResult_;
  std::optional<Quantity> lastQuantity_;
  // The band field's number, 1 when it is hidden, empty or not a number.
  std::int32_t ChosenBand() const;
  void ShowLook();

  void LoadSettings();
  void SaveSettings() const;

  struct Look {
    QString fileName;
    bool grid = false;
    std::shared_ptr<const GridSample> sample;
    std::optional<PointListLook> points;
    QString failure;
    std::int32_t band = 1;  // of a raster of several
  };

  RunRequest request_;  // of the run going, or of the last one
  TCalcThread run_;
  QTimer progressTimer_;
  // The phase of the run's progress going: its total, where it started, when, and the
  // work last reported.
  QElapsedTimer phaseClock_;
  std::uint64_t phaseTotal_ = 0;
  std::uint64_t phaseStart_ = 0;
  std::uint64_t phaseDone_ = 0;
  QTimer lookTimer_;
  std::thread lookThread_;
  std::atomic<bool> stopLooking_{false};
  std::uint64_t lookGeneration_ = 0;
  Look look_;
  QString lastFolder_;
  bool closeAfterRun_ = false;
  // The output name was typed or picked since the window last derived it.
  bool outputNamedByUser_ = false;
  // What made each result this window wrote, by the output's name (RunOfResult).
  std::map<std::string, std::string> resultsWritten_;
  // The file last chosen by its content (dropped, or named at start-up).
  QString chosenByContent_;
  std::optional<TBusyCursor> busy_;  // while a run goes on
};

// The application's main window, created at start-up.
extern TForm1* Form1;

}  // namespace palvick
