// The optional fields of a run in a panel of their own: each field is a row of the option
// table (request/Options.h), shown where the row says it applies, left empty for the run's
// default, and read by the row into the run request when Calc is pressed. The window
// chooses which rows the panel holds and in what order; everything else is the row's.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "request/Options.h"
#include "request/RunRequest.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FileDialogs.h"

namespace palvick {

// What the window knows of its input, for fields that apply to some inputs only.
struct ChosenInput {
  OptionContext run;        // the input, model and quantity chosen
  bool gdalRaster = false;  // a grid read through GDAL (bands, a netCDF's time steps)
};

class TOptionsPanel : public QGroupBox {
 public:
  explicit TOptionsPanel(QWidget* parent);

  // A field for the option's row; shownAlso narrows where it shows beyond the row's own
  // rule (a band once the grid is known to have bands).
  TEdit* AddOption(const Option& option, std::function<bool(const ChosenInput&)> shownAlso = {});
  // The edit of the field of that object name; null when there is none.
  TEdit* Edit(const char* name) const;
  TLabel* Label(const char* name) const;

  // Shows the fields that apply to input; the panel is hidden when none does.
  void ShowFor(const ChosenInput& input);

  // A field that could not be read: its message (naming it) and its edit.
  struct Refusal {
    std::string message;
    TEdit* edit;
  };
  // Reads every shown field that is not empty into request, in the order added, then
  // asks each what it needs beside it.
  std::optional<Refusal> Read(RunRequest& request, const TFormatSettings& settings) const;

  // The shown fields whose text looks like a slip of units (the table's doubts, as the
  // command line refuses them without --force): the question's text, naming the field.
  std::vector<Refusal> Doubts(const TFormatSettings& settings) const;

  // The edits in the order added, for the window's Tab order.
  std::vector<TEdit*> Edits() const;
  // Narrows the field of that name to choices (the padding's names): the list drops down
  // as the field takes the focus, and text that begins no choice cannot be typed.
  void LimitToChoices(const char* name, const QStringList& choices);

  // The panel's controls in Tab order: each field, its browse button, and the Resample
  // check box after the last field it resamples.
  std::vector<QWidget*> TabStops() const;
  // The browse button of a file field; null for a field that takes no file.
  TButton* Browse(const char* name) const;
  // The check box of --resample: layers and mask on other nodes read at the heights'.
  QCheckBox* Resample() const { return resample_; }
  // Adds the check box, shown while one of the fields of the grids it resamples is.
  void AddResample(std::vector<const char*> resampledFields);

 private:
  struct Row {
    const Option* option;
    std::function<bool(const ChosenInput&)> shownAlso;
    TLabel* label;
    TEdit* edit;
    TButton* browse;  // null where the option takes no file
  };
  void BrowseFor(const Row& row);
  QGridLayout* layout_;
  std::vector<Row> rows_;
  QCheckBox* resample_ = nullptr;
  std::vector<const char*> resampled_;
  TOpenDialog* dialog_;
};

// The command line's --region, --border and --band as fields of the panel.
void AddRegionAndBand(TOptionsPanel& panel);

// The fields of the models and of their gravity, each shown where its model and input
// take it: layers, water density, mask, Te and padding, the Bouguer anomaly, the
// topography of stations, the observation height and the series' terms.
void AddModelFields(TOptionsPanel& panel);

}  // namespace palvick
