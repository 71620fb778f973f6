#include "window/OptionsPanel.h"

#include <array>

#include "request/RequestTexts.h"
#include "spectral/Padding.h"

namespace palvick {

TOptionsPanel::TOptionsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Optional"), parent), layout_(new QGridLayout(this)) {
  layout_->setColumnStretch(1, 1);
  layout_->setColumnStretch(3, 1);
}

TEdit* TOptionsPanel::AddField(OptionalField field) {
  auto* edit = new TEdit(QString(), this);
  edit->setObjectName(QLatin1String(field.name));
  edit->setPlaceholderText(field.placeholder);
  edit->setClearButtonEnabled(true);
  auto* label = new TLabel(field.caption, this);
  label->setObjectName(QLatin1String(field.name) + QStringLiteral("_label"));
  label->setBuddy(edit);
  // Two fields a line.
  const int index = static_cast<int>(rows_.size());
  layout_->addWidget(label, index / 2, (index % 2) * 2);
  layout_->addWidget(edit, index / 2, (index % 2) * 2 + 1);
  rows_.push_back({std::move(field), label, edit});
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
    const bool applies = !row.field.appliesTo || row.field.appliesTo(input);
    row.label->setVisible(applies);
    row.edit->setVisible(applies);
    any = any || applies;
  }
  setVisible(any);
}

std::optional<TOptionsPanel::Refusal> TOptionsPanel::Read(RunRequest& request,
                                                          const TFormatSettings& settings) const {
  for (const Row& row : rows_) {
    const std::string text = row.edit->text().trimmed().toStdString();
    if (row.edit->isHidden() || text.empty()) {
      continue;
    }
    if (std::optional<std::string> message = row.field.read(text, request, settings)) {
      QString name = row.field.caption;
      name.remove(QLatin1Char('&'));
      return Refusal{name.toStdString() + ": " + *message, row.edit};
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
  const auto grids = [](const ChosenInput& input) { return input.grid; };
  panel.AddField({"txt_region", QStringLiteral("R&egion"),
                  QStringLiteral("xmin/xmax/ymin/ymax: the whole grid"), grids,
                  [](const std::string& text, RunRequest& request,
                     const TFormatSettings& settings) -> std::optional<std::string> {
                    std::array<double, 4> bounds{};
                    if (!ParseRegion(text, settings, bounds)) {
                      return "give it as xmin/xmax/ymin/ymax";
                    }
                    if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) {
                      return "xmin must not pass xmax, nor ymin ymax";
                    }
                    request.wxmin = bounds[0];
                    request.wxmax = bounds[1];
                    request.wymin = bounds[2];
                    request.wymax = bounds[3];
                    return std::nullopt;
                  }});
  panel.AddField({"txt_border", QStringLiteral("Bo&rder"),
                  QStringLiteral("nodes around the region: 0"), grids,
                  [](const std::string& text, RunRequest& request,
                     const TFormatSettings&) -> std::optional<std::string> {
                    if (request.wxmin == 0.0 && request.wxmax == 0.0 && request.wymin == 0.0 &&
                        request.wymax == 0.0) {
                      return "needs a region";
                    }
                    if (!ParseCount(text, 0, request.border)) {
                      return "a whole number of nodes, 0 or more";
                    }
                    return std::nullopt;
                  }});
  panel.AddField({"txt_band", QStringLiteral("&Band"),
                  QStringLiteral("1 (a raster's band, a netCDF's time step)"),
                  [](const ChosenInput& input) { return input.grid && input.gdalRaster; },
                  [](const std::string& text, RunRequest& request,
                     const TFormatSettings&) -> std::optional<std::string> {
                    if (!ParseCount(text, 1, request.band)) {
                      return "a whole number, 1 or more";
                    }
                    return std::nullopt;
                  }});
}

void AddModelFields(TOptionsPanel& panel) {
  // A text the run reads (a number, a file name, or either): kept as typed.
  const auto into = [](std::string ModelRequest::*member) {
    return [member](const std::string& text, RunRequest& request,
                    const TFormatSettings&) -> std::optional<std::string> {
      request.model.*member = text;
      return std::nullopt;
    };
  };
  const auto local = [](const ChosenInput& input) { return !input.gravity || input.grid; };
  const auto grids = [](const ChosenInput& input) { return input.grid; };
  const auto flexure = [](const ChosenInput& input) { return input.model == ModelKind::kFlexure; };
  const auto gravity = [](const ChosenInput& input) { return input.gravity; };
  panel.AddField({"txt_ice", QStringLiteral("Ice thickness [m]"),
                  QStringLiteral("a grid file or a number: none"), local,
                  into(&ModelRequest::ice)});
  panel.AddField({"txt_ice_density", QStringLiteral("Ice density [g.cm-3]"),
                  QStringLiteral("0.917"), local, into(&ModelRequest::iceDensityText)});
  panel.AddField({"txt_sediments", QStringLiteral("Sediment thickness [m]"),
                  QStringLiteral("a grid file or a number: none"), local,
                  into(&ModelRequest::sediments)});
  panel.AddField({"txt_sediment_density", QStringLiteral("Sediment density [g.cm-3]"),
                  QStringLiteral("needed with sediments"), local,
                  into(&ModelRequest::sedimentDensityText)});
  panel.AddField({"txt_water_density", QStringLiteral("Water density [g.cm-3]"),
                  QStringLiteral("1.027"), local, into(&ModelRequest::waterDensityText)});
  panel.AddField({"txt_mask", QStringLiteral("Land-sea mask"),
                  QStringLiteral("a grid file, 0 for sea: by the height"), grids,
                  into(&ModelRequest::mask)});
  panel.AddField({"txt_te", QStringLiteral("Elastic thickness Te [km]"), QStringLiteral("0"),
                  flexure, into(&ModelRequest::teText)});
  panel.AddField({"txt_padding", QStringLiteral("Padding"),
                  QStringLiteral("none, zero, mean, edge, mirror or symmetric"),
                  [](const ChosenInput& input) { return input.model == ModelKind::kFlexure; },
                  [](const std::string& text, RunRequest& request,
                     const TFormatSettings&) -> std::optional<std::string> {
                    if (!spectral::PaddingFromName(text)) {
                      return "one of " + spectral::PaddingNames();
                    }
                    request.model.padding = text;
                    return std::nullopt;
                  }});
  panel.AddField({"txt_bouguer", QStringLiteral("Bouguer anomaly [mGal]"),
                  QStringLiteral("a grid file, for the residual"),
                  [](const ChosenInput& input) { return input.gravity && input.grid; },
                  into(&ModelRequest::bouguer)});
  panel.AddField({"txt_topography", QStringLiteral("Topography of the stations"),
                  QStringLiteral("the grid the masses are computed on"),
                  [](const ChosenInput& input) { return input.gravity && !input.grid; },
                  into(&ModelRequest::topography)});
  panel.AddField({"txt_observation", QStringLiteral("Observation height [m]"),
                  QStringLiteral("0 (sea level)"),
                  [](const ChosenInput& input) { return input.gravity && input.grid; },
                  into(&ModelRequest::observationHeightText)});
  panel.AddField({"txt_terms", QStringLiteral("Terms of the series"), QStringLiteral("4"), gravity,
                  [](const std::string& text, RunRequest& request,
                     const TFormatSettings&) -> std::optional<std::string> {
                    std::int32_t terms = 0;
                    if (!ParseCount(text, 1, terms) || terms > 10) {
                      return "a whole number from 1 to 10";
                    }
                    request.model.terms = terms;
                    return std::nullopt;
                  }});
}

}  // namespace palvick
