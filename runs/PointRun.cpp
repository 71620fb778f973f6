// The point run: the plain Airy model or a local model at every point of a point list,
// or the isostatic correction at each point as a gravity station.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/text/PointList.h"
#include "formats/text/ResultTables.h"
#include "models/local/AiryModel.h"
#include "platform/files/OutputFile.h"
#include "runs/Calc.h"
#include "runs/ModelRun.h"

namespace palvick {

namespace {

// The model of a point run: the plain Airy model, or a local model with its layers as
// constants.
struct PointModel {
  bool plain = true;
  ModelKind kind = ModelKind::kAiry;
  ModelSettings settings;
  double ice = 0.0;
  double sediments = 0.0;
  std::vector<TableColumn> columns;

  void Compute(double h, const AirySettings& airy, std::vector<double>& values) const {
    const Column column{h, ice, sediments, WaterDepth(h, SeaRule::kHeight)};
    const ColumnResult result = kind == ModelKind::kPratt
                                    ? ComputePrattColumn(column, airy, settings.densities)
                                    : ComputeAiryColumn(column, airy, settings.densities);
    const std::span<const Quantity> quantities = ModelQuantities(kind);
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      values[q] = ColumnQuantity(result, quantities[q]);
    }
  }
};

std::optional<PointModel> ReadPointModel(const RunRequest& request,
                                         const TFormatSettings& settings,
                                         IMessages& messages) {
  PointModel model;
  const ModelRequest& given = request.model;
  if (given.IsPlainAiry()) {
    return model;
  }
  if (const std::string problem = ModelRequestProblem(request); !problem.empty()) {
    messages.ShowMessage(problem);
    return std::nullopt;
  }
  if (!given.mask.empty()) {
    messages.ShowMessage("A land-sea mask needs a grid run");
    return std::nullopt;
  }
  model.plain = false;
  model.kind = given.kind;
  model.settings = ReadModelSettings(given, settings);
  for (auto [text, thickness] : {std::pair{&given.ice, &model.ice},
                                 std::pair{&given.sediments, &model.sediments}}) {
    if (text->empty()) {
      continue;
    }
    const std::optional<double> constant = LayerConstant(*text, settings);
    if (!constant) {
      messages.ShowMessage("The layers of a point run are thicknesses: " + *text +
                           " is not a number");
      return std::nullopt;
    }
    *thickness = *constant;
  }
  const std::span<const Quantity> quantities = ModelQuantities(model.kind);
  model.columns = TableColumns(model.kind, quantities);
  return model;
}


// The isostatic correction at every point of the file, each a station at its height, of
// the masses of the model computed on the topography grid; the residual beside it where
// the point gives its Bouguer anomaly (a fifth field). The points are read first, then
// the correction of all of them is computed at once.
bool RunStationGravity(const RunRequest& request, IMessages& messages,
                       const TFormatSettings& settings) {
  TextFile input(request.dataName);
  std::vector<PointRecord> points;
  {
    LineReader reader(input, messages);
    std::string normalised;
    std::string_view line;
    while (reader.Next(line)) {
      NormaliseDataLine(line, settings, normalised);
      if (std::optional<PointRecord> point = ParseDataLine(normalised, settings)) {
        points.push_back(*point);
      }
    }
    if (reader.Cancelled()) {
      return false;
    }
  }
  if (points.empty()) {
    messages.ShowMessage(NoPointsMessage(request.dataName));
    return false;
  }
  std::vector<StationPosition> stations;
  stations.reserve(points.size());
  bool anyBouguer = false;
  for (const PointRecord& point : points) {
    stations.push_back({point.lon, point.lat, point.h});
    anyBouguer = anyBouguer || point.fifth.has_value();
  }
  const std::optional<std::vector<double>> corrections =
      CorrectionsAtStations(request, stations, messages, settings);
  if (!corrections) {
    return false;
  }
  std::vector<Quantity> quantities{Quantity::kCorrection};
  if (anyBouguer) {
    quantities.push_back(Quantity::kResidual);
  }
  const std::vector<TableColumn> columns = TableColumns(request.model.kind, quantities);
  OutputFile output;
  if (!OpenRunOutput(output, request.outName, messages)) {
    return false;
  }
  TableOutput table(output, request.tableStyle);
  WriteModelPointHeader(table, columns);
  std::vector<double> values(columns.size());
  for (std::size_t k = 0; k < points.size() && !table.Failed(); ++k) {
    const PointRecord& point = points[k];
    values[0] = (*corrections)[k];
    if (anyBouguer) {
      values[1] = point.fifth ? *point.fifth - values[0] : std::numeric_limits<double>::quiet_NaN();
    }
    WriteModelPointLine(table, point.lon, point.lat, point.PointId(), point.h, values, columns);
  }
  return CommitRunOutput(table.Flush(), output, request.outName, messages);
}

}  // namespace

bool RunPointData(const RunRequest& request, IMessages& messages,
                  const TFormatSettings& settings) {
  if (IsGravity(ChosenQuantity(request.model, request.depthType))) {
    if (const std::string problem = ModelRequestProblem(request); !problem.empty()) {
      messages.ShowMessage(problem);
      return false;
    }
    return RunStationGravity(request, messages, settings);
  }
  TextFile input(request.dataName);

  OutputFile output;
  if (!OpenRunOutput(output, request.outName, messages)) {
    return false;
  }
  const AirySettings airy = ReadRunSettings(request, settings);
  const std::optional<PointModel> model = ReadPointModel(request, settings, messages);
  if (!model) {
    return false;
  }

  TableOutput table(output, request.tableStyle);
  if (model->plain) {
    WritePointHeader(table);
  } else {
    WriteModelPointHeader(table, model->columns);
  }
  LineReader reader(input, messages);
  std::string normalised;
  std::string_view line;
  std::vector<double> values(model->columns.size());
  std::uint64_t points = 0;
  while (!table.Failed() && reader.Next(line)) {
    NormaliseDataLine(line, settings, normalised);
    const std::optional<PointRecord> point = ParseDataLine(normalised, settings);
    if (!point) {
      continue;
    }
    ++points;
    if (model->plain) {
      const AiryResult result = ComputeAiry(point->h, airy);
      WritePointLine(table, point->lon, point->lat, point->PointId(), point->h,
                     result.airyDepth, result.airyRoot);
      continue;
    }
    model->Compute(point->h, airy, values);
    WriteModelPointLine(table, point->lon, point->lat, point->PointId(), point->h, values,
                        model->columns);
  }
  if (reader.Cancelled()) {
    return false;
  }
  // A file without one point (a grid, any other file) is no point list: a table of
  // headings only would pass for a result.
  if (points == 0 && !table.Failed()) {
    messages.ShowMessage(NoPointsMessage(request.dataName));
    return false;
  }
  if (!CommitRunOutput(table.Flush(), output, request.outName, messages)) {
    return false;
  }
  messages.ReportProgress(input.Size(), input.Size());
  return true;
}

}  // namespace palvick
