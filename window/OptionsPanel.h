// The optional fields of a run in a panel of their own: each field is shown where it
// applies, left empty for the run's default, and read into the run request when Calc
// is pressed. A new optional setting is one AddField call: its caption, where it
// applies, and how its text is read into the request.
#pragma once

#include <QGridLayout>
#include <QGroupBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runs/Calc.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/Controls.h"

namespace palvick {

// What the window knows of its input, for fields that apply to some inputs only.
struct ChosenInput {
  bool grid = false;        // a grid, not a point list
  bool gdalRaster = false;  // a grid read through GDAL (bands, a netCDF's time steps)
  ModelKind model = ModelKind::kAiry;
  bool gravity = false;     // the isostatic correction or residual is asked for
};

struct OptionalField {
  const char* name;         // the edit's object name
  QString caption;          // the label's, with & before its Alt letter
  QString placeholder;      // shown while the field is empty: its form, or the default
  std::function<bool(const ChosenInput&)> appliesTo;
  // Reads a text that is not empty into request; the message when it cannot (the panel
  // puts the field's name before it).
  std::function<std::optional<std::string>(const std::string& text, RunRequest& request,
                                            const TFormatSettings& settings)>
      read;
};

class TOptionsPanel : public QGroupBox {
 public:
  explicit TOptionsPanel(QWidget* parent);

  TEdit* AddField(OptionalField field);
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
  // Reads every shown field that is not empty into request, in the order added.
  std::optional<Refusal> Read(RunRequest& request, const TFormatSettings& settings) const;

  // The edits in the order added, for the window's Tab order.
  std::vector<TEdit*> Edits() const;

 private:
  struct Row {
    OptionalField field;
    TLabel* label;
    TEdit* edit;
  };
  QGridLayout* layout_;
  std::vector<Row> rows_;
};

// The command line's --region, --border and --band as fields of the panel.
void AddRegionAndBand(TOptionsPanel& panel);

// The fields of the models and of their gravity, each shown where its model and input
// take it: layers, water density, mask, Te and padding, the Bouguer anomaly, the
// topography of stations, the observation height and the series' terms.
void AddModelFields(TOptionsPanel& panel);

}  // namespace palvick
