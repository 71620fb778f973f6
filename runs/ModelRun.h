// Runs of the models beyond the plain Airy one: layers of water, ice and sediments, a
// land-sea mask, Pratt, flexure.
//
// A grid run reads the heights and, in step with them, the layer and mask grids (each
// either of the heights' nodes or resampled onto them), computes each column with the
// local model, and for a regional model hands the columns' loads to the operator over the
// whole grid. What comes out goes through the same writers and tables as the Airy run:
// a result grid of the quantity asked for, or a table of every quantity the model
// computes. Point runs compute the local models at every point, with layers as constants.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runs/Calc.h"
#include "runs/GridRun.h"
#include "runs/GridStreaming.h"
#include "runs/regional/RegionalRun.h"
#include "formats/text/ResultTables.h"
#include "models/local/ModelSettings.h"

namespace palvick {

// True when the request asks for the gravity of the model's masses (its quantity, or a
// Bouguer anomaly given for the residual).
bool WantsGravity(const RunRequest& request);
// The quantities a table of the request holds, in the order of its columns: the model's,
// then the correction (and the residual when a Bouguer anomaly is given).
std::vector<Quantity> TableQuantities(const RunRequest& request);
std::vector<TableColumn> TableColumns(ModelKind kind, std::span<const Quantity> quantities);

// Checks that do not need the input: the quantity the model computes, a sediment density
// for a sediment layer, a grid for flexure. Empty when the request can run, else the
// message.
std::string ModelRequestProblem(const RunRequest& request);

bool RunModelGrid(const RunRequest& request, IMessages& messages, const TFormatSettings& settings);

// The isostatic correction at stations (the grid's coordinates, elevations in metres) of
// the masses of the request's model computed on its topography grid; nothing after a
// message or when cancelled.
std::optional<std::vector<double>> CorrectionsAtStations(const RunRequest& request,
                                                         std::span<const StationPosition> stations,
                                                         IMessages& messages,
                                                         const TFormatSettings& settings);
bool RunModelPoints(const RunRequest& request, IMessages& messages,
                    const TFormatSettings& settings);

// The result grid of a source whose values are the results themselves (NaN or the blank
// value for none), through the request's writer: the result grid run without a model.
bool RunResultGridOfValues(IGridSource& results, const RunRequest& request,
                           const ResultDescription& description, IMessages& messages,
                           const TFormatSettings& settings, const GridRunTuning& tuning = {});

}  // namespace palvick
