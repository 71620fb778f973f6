// TForm1, the one window: input type and file, output type and file, depth type, the
// three numbers of the model, Calc and Close.
//
// The handlers keep the output name in txt_out in step with the input file chosen last,
// the output type and the depth type; Calc reads the controls into a RunRequest and runs
// it under the busy cursor, its messages shown as modal boxes. Exceptions that leave a
// handler the user started are shown by the standard error report (platform/widgets).
#pragma once

#include "airyroot/Calc.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/RadioGroup.h"

namespace palvick {

// ShowMessage of the runs as a modal box with the application's title.
class TMessageBoxes : public IMessages {
 public:
  void ShowMessage(const std::string& text) override;
};

class TForm1 : public TForm {
 public:
  explicit TForm1(QWidget* Owner);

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

  // What a Calc run holds while it runs: grid, outHeader and outGrid; empty between runs.
  CalcMembers calc;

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
  // Input type changed: shows one file row; point input forces rg1 to text and locks it.
  void rg_inClick(QObject* Sender);
  // Closes the window, which ends the application.
  void btn_closeClick(QObject* Sender);
  // The Calc command.
  void btn_calcClick(QObject* Sender);

  // The decimal separator numbers are read with; the environment's, read once when the
  // window is created.
  TFormatSettings formatSettings;

 private:
  void ChooseInputFile(TEdit* edit, const QString& title, const QString& filter,
                       const QString& defaultExt);
  RunRequest ReadRequest() const;

  TMessageBoxes messages_;
};

// The application's main window, created at start-up.
extern TForm1* Form1;

}  // namespace palvick
