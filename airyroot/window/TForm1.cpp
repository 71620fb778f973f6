/*
 * Builds a window of fixed pixel layout in code and connects its buttons and radio groups to
 * handlers that keep the output name in step with the other choices. The input dialog is shared,
 * and the name it confirmed last remains the base from which later grid names are formed. Calc
 * copies the controls into a RunRequest, numbers still as text, and passes it to RunCalc together
 * with the window's message boxes and number format. Callbacks are attached at the end of
 * construction, so the starting state is set directly and must agree with what the handlers would
 * produce.
 */
#include "airyroot/window/TForm1.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <string_view>

#include "airyroot/OutputNames.h"
#include "platform/widgets/BusyCursor.h"
#include "platform/widgets/FontFit.h"
#include "platform/widgets/MessageBox.h"

namespace palvick {

// Stays null until start-up code assigns it; the constructor below does not register the window
// here.
TForm1* Form1 = nullptr;

namespace {

// The font the window was drawn for; where the host lacks it, the host's default font.
constexpr const char* kFontFamily = "MS Sans Serif";
// A pixel size rather than a point size, because the controls are placed in pixels: a point size
// depends on the display's logical DPI, and captions could outgrow their boxes.
constexpr int kFontPixels = 11;
// Below this the captions would fit but no longer read well.
constexpr int kSmallestFontPixels = 8;

// Returns the control with its own type, so that a member initializer can create, name and
// position it in one expression.
template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QLatin1String(name));
  control->setGeometry(left, top, width, height);
  return control;
}

TLabel* NewLabel(TForm* form, const char* name, const char* caption, int left, int top,
                 int width, int height) {
  return Place(new TLabel(QString::fromUtf8(caption), form), name, left, top, width, height);
}

TEdit* NewEdit(TForm* form, const char* name, const char* text, int left, int top, int width,
               int height) {
  return Place(new TEdit(QString::fromUtf8(text), form), name, left, top, width, height);
}

TButton* NewButton(TForm* form, const char* name, const char* caption, int left, int top,
                   int width, int height) {
  return Place(new TButton(QString::fromUtf8(caption), form), name, left, top, width, height);
}

TRadioGroup* NewRadioGroup(TForm* form, const char* name, const char* caption,
                           const QStringList& items, int columns, int itemIndex, int left,
                           int top, int width, int height) {
  return Place(new TRadioGroup(QString::fromUtf8(caption), items, columns, itemIndex, form),
               name, left, top, width, height);
}

// Names are kept as the user sees them; the extension rule works on their UTF-8 bytes,
// where the separators and the point never occur inside another character.
QString Replaced(const QString& name, std::string_view suffix) {
  return QString::fromStdString(ReplaceExtension(name.toStdString(), suffix));
}

// The run receives file names in the encoding QFile uses for the file system, while the naming
// rules above work on UTF-8. Keep the two apart, since they need not be the same bytes.
std::string FileNameOf(const TEdit* edit) {
  return QFile::encodeName(edit->text()).toStdString();
}

}  // namespace

// The namespace is spelled out to reach the free function that shows a box; the bare name would
// find this member first.
void TMessageBoxes::ShowMessage(const std::string& text) {
  palvick::ShowMessage(QString::fromStdString(text));
}

// The starting choices are text output (rg1 at 0), metres above sea level (rg2 at 1) and grid
// input (rg_in at 1). Members are initialized in the order the header declares them, whatever the
// order written here, so an initializer may rely only on members declared before its own.
TForm1::TForm1(QWidget* Owner)
    : TForm(Owner),
      Label1(NewLabel(this, "Label1", "Depth of compensation for sea shore points [m.a.s]", 8,
                      147, 239, 13)),
      txt_depth(NewEdit(this, "txt_depth", "-30000", 296, 144, 120, 21)),
      Label2(NewLabel(this, "Label2", "Input globe grid (Geosoft DOS, Surfer)", 8, 93, 179, 13)),
      txt_grd(NewEdit(this, "txt_grd", "", 218, 90, 487, 21)),
      Label3(NewLabel(this, "Label3", "Output grid or text data name", 8, 249, 137, 13)),
      txt_out(NewEdit(this, "txt_out", "", 217, 246, 511, 21)),
      btn_grd(NewButton(this, "btn_grd", "&G", 734, 90, 21, 21)),
      btn_out(NewButton(this, "btn_out", "&O", 734, 246, 21, 21)),
      btn_calc(NewButton(this, "btn_calc", "Calc", 562, 284, 97, 25)),
      btn_close(NewButton(this, "btn_close", "Close", 665, 284, 89, 25)),
      OpenDialog1(new TOpenDialog(this)),
      SaveDialog1(new TSaveDialog(this)),
      Label4(NewLabel(this, "Label4", "Density contrast under Moho minus above Moho [g.cm-3]", 8,
                      174, 270, 13)),
      txt_delrho(NewEdit(this, "txt_delrho", "0.34", 296, 171, 121, 21)),
      Label5(NewLabel(this, "Label5", "Density above Moho [g.cm-3]", 8, 122, 139, 13)),
      txt_rho(NewEdit(this, "txt_rho", "2.67", 296, 117, 121, 21)),
      rg1(NewRadioGroup(this, "rg1", "Output type",
                        {QStringLiteral("Text (lambda, phi, h, airy_depth[m],airy_depth[m.a.s])"),
                         QStringLiteral("Geosoft DOS  grid (m or m.a.s)")},
                        1, 0, 472, 117, 282, 75)),
      rg2(NewRadioGroup(this, "rg2", "Depth type for grid",
                        {QStringLiteral("metres"), QStringLiteral("metres above sea level")}, 2,
                        1, 216, 202, 433, 33)),
      rg_in(NewRadioGroup(this, "rg_in", "Input data type",
                          {QStringLiteral("Data Lon,Lat, point, h (*.dat)"),
                           QStringLiteral("Geosoft, Surfer grid (*.grd)")},
                          2, 1, 216, 8, 431, 41)),
      Label6(NewLabel(this, "Label6", "Input text data (Lon, lat, point, h)", 7, 66, 153, 13)),
      txt_data(NewEdit(this, "txt_data", "", 221, 63, 484, 21)),
      btn_data(NewButton(this, "btn_data", "&D", 733, 63, 21, 21)),
      formatSettings(TFormatSettings::FromEnvironment()) {
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  setWindowTitle(QStringLiteral("Palvick"));
  resize(770, 317);

  // Grid input is the starting choice, so the point data row starts hidden. This repeats what
  // rg_inClick does, because that handler is not connected yet; a different starting index for
  // rg_in needs a change here too.
  Label6->setHidden(true);
  txt_data->setHidden(true);
  btn_data->setHidden(true);

  // The group boxes take no focus; each radio group's stop is its chosen button.
  QWidget* tabOrder[] = {txt_depth, txt_grd, btn_grd, txt_out, btn_out, btn_calc, btn_close,
                         txt_delrho, txt_rho, rg1->Button(0), rg1->Button(1), rg2->Button(0),
                         rg2->Button(1), rg_in->Button(0), rg_in->Button(1), txt_data, btn_data};
  // Each call places the second widget directly after the first, so the pairs have to be linked
  // from the front of the list to its end.
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }
  txt_depth->setFocus();

  QFont font(QString::fromLatin1(kFontFamily));
  // Asked explicitly, because Qt would otherwise substitute some other family without a word. The
  // pixel size is set afterwards and so applies to either font.
  if (!QFontDatabase::hasFamily(font.family())) {
    font = QApplication::font();
  }
  font.setPixelSize(kFontPixels);
  FitFont(this, font, kSmallestFontPixels);

  // Connected only now that the controls exist and hold their starting values: a handler reaches
  // several controls at once, and a radio group changed earlier would have run one on a partly
  // prepared window.
  btn_grd->OnClick = [this](QObject* sender) { btn_grdClick(sender); };
  btn_data->OnClick = [this](QObject* sender) { btn_dataClick(sender); };
  btn_out->OnClick = [this](QObject* sender) { btn_outClick(sender); };
  btn_calc->OnClick = [this](QObject* sender) { btn_calcClick(sender); };
  btn_close->OnClick = [this](QObject* sender) { btn_closeClick(sender); };
  rg1->OnClick = [this](QObject* sender) { rg1Click(sender); };
  rg2->OnClick = [this](QObject* sender) { rg2Click(sender); };
  rg_in->OnClick = [this](QObject* sender) { rg_inClick(sender); };
}

// Serves both input buttons through the one dialog, which is why options, title, filter and
// extension are set afresh on each call. Its FileName afterwards is the input confirmed last, of
// either kind, and rg1Click and rg2Click build grid names from it. A cancel returns before either
// edit field is touched.
void TForm1::ChooseInputFile(TEdit* edit, const QString& title, const QString& filter,
                             const QString& defaultExt) {
  OpenDialog1->Options = {ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist};
  OpenDialog1->Title = title;
  OpenDialog1->Filter = filter;
  OpenDialog1->DefaultExt = defaultExt;
  OpenDialog1->FilterIndex = 1;
  // No earlier name is proposed; a cancelled dialog leaves the name empty, and the
  // output name rules then start from nothing.
  OpenDialog1->FileName.clear();
  if (!OpenDialog1->Execute()) {
    return;
  }
  edit->setText(OpenDialog1->FileName);
  // Replaces whatever txt_out held, a name typed by hand included, with one that follows from the
  // new input and the present output and depth types.
  txt_out->setText(QString::fromStdString(DerivedOutputName(
      OpenDialog1->FileName.toStdString(), rg1->ItemIndex(), rg2->ItemIndex())));
}

void TForm1::btn_grdClick(QObject* /*Sender*/) {
  ChooseInputFile(txt_grd, QStringLiteral("Name of Grid file"),
                  QStringLiteral("Grid globe file - Geosoft DOS, Surfer (*.grd)|*.grd"),
                  QStringLiteral("grd"));
}

void TForm1::btn_dataClick(QObject* /*Sender*/) {
  ChooseInputFile(txt_data, QStringLiteral("Name of Data file"),
                  QStringLiteral("Data (lon,lat,point,h) file - (*.dat)|*.dat"),
                  QStringLiteral("dat"));
}

// Uses a dialog of its own, so that choosing an output leaves OpenDialog1's FileName, the base of
// later grid names, as it was. The filter and default extension follow rg1, where 0 is the text
// table and 1 the grid.
void TForm1::btn_outClick(QObject* /*Sender*/) {
  // A save dialog must accept a file that does not exist yet, so unlike the input
  // dialogs it does not ask for an existing one.
  SaveDialog1->Options = {ofHideReadOnly, ofNoChangeDir, ofPathMustExist};
  if (rg1->ItemIndex() == 0) {
    SaveDialog1->Title = QStringLiteral("Name of output data file");
    SaveDialog1->Filter = QStringLiteral("Ascii Data file (*.dat)|*.dat");
    SaveDialog1->DefaultExt = QStringLiteral("dat");
  } else {
    SaveDialog1->Title = QStringLiteral("Name of output grid file");
    SaveDialog1->Filter = QStringLiteral("Geosoft DOS grid (*.grd)|*.grd");
    SaveDialog1->DefaultExt = QStringLiteral("grd");
  }
  SaveDialog1->FileName.clear();
  if (!SaveDialog1->Execute()) {
    return;
  }
  txt_out->setText(SaveDialog1->FileName);
}

void TForm1::rg1Click(QObject* /*Sender*/) {
  // Without an output name there is nothing to rename; the next input chosen derives one from the
  // types set by then.
  if (txt_out->text().isEmpty()) {
    return;
  }
  // Text keeps the stem txt_out has; grid starts again from the input confirmed last.
  if (rg1->ItemIndex() == 0) {
    txt_out->setText(Replaced(txt_out->text(), ".dat"));
  } else {
    txt_out->setText(Replaced(OpenDialog1->FileName, ResultGridSuffix(rg2->ItemIndex())));
  }
}

// The depth type is part of a grid result's suffix only. A text table carries both depths as
// columns, so its name stays as it is.
void TForm1::rg2Click(QObject* /*Sender*/) {
  if (rg1->ItemIndex() == 0) {
    return;
  }
  txt_out->setText(Replaced(OpenDialog1->FileName, ResultGridSuffix(rg2->ItemIndex())));
}

void TForm1::rg_inClick(QObject* /*Sender*/) {
  const bool pointData = rg_in->ItemIndex() == 0;
  if (pointData) {
    // A point run writes a text table only; when rg1 changes here, rg1Click runs now.
    rg1->SetItemIndex(0);
  }
  // Going back to grid input merely unlocks rg1; it remains on text until the user picks the grid
  // output again.
  rg1->setEnabled(!pointData);
  Label6->setVisible(pointData);
  txt_data->setVisible(pointData);
  btn_data->setVisible(pointData);
  Label2->setVisible(!pointData);
  txt_grd->setVisible(!pointData);
  btn_grd->setVisible(!pointData);
}

void TForm1::btn_closeClick(QObject* /*Sender*/) { close(); }

// Reads both input names although only one row is visible; inputType says which of them counts.
// The three numbers are passed on as typed, and RunCalc gets formatSettings alongside to read them
// with.
RunRequest TForm1::ReadRequest() const {
  RunRequest request;
  request.inputType = rg_in->ItemIndex();
  request.dataName = FileNameOf(txt_data);
  request.gridName = FileNameOf(txt_grd);
  request.outName = FileNameOf(txt_out);
  request.outputType = rg1->ItemIndex();
  request.depthType = rg2->ItemIndex();
  request.depthText = txt_depth->text().toStdString();
  request.rhoText = txt_rho->text().toStdString();
  request.delrhoText = txt_delrho->text().toStdString();
  return request;
}

void TForm1::btn_calcClick(QObject* /*Sender*/) {
  // Needs to be a named local: its destructor then runs when the handler ends, also by an
  // exception, whereas an unnamed temporary would be gone before the run started.
  const TBusyCursor busy;
  RunCalc(ReadRequest(), calc, messages_, formatSettings);
}

}  // namespace palvick
