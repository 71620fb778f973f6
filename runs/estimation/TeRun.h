// The estimate of the elastic thickness as a run of a request (--estimate-te): the
// request's grids opened as every run opens them, its settings read by the option table's
// defaults, and the estimate's results written where the request says.
//
// Without a window: one line (ShowResult), the coherence curve as a table in outName and
// its plot beside it (outName with .png). With one: a map of the request's quantity in its
// grid format. The run's limits (the fitted band, the transition against the window, the
// range of Te the window resolves) are notes.
#pragma once

#include <string>

#include "platform/FormatSettings.h"
#include "platform/Messages.h"
#include "request/RunRequest.h"

namespace palvick {

// Checks that need no input: a map is a grid output, the whole grid's a table, both go to
// files. Empty when the request can run, else the message.
std::string EstimateRequestProblem(const RunRequest& request);

// The plot beside the whole grid's table: its name with .png in place of its extension.
std::string CoherencePlotName(const std::string& tableName);

// True when the estimate completed and wrote its results; false after a message or when
// cancelled.
bool RunEstimateTe(const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings);

}  // namespace palvick
