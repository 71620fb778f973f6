// The Calc command: one run from its request to its final message.
//
// A request holds what the window's controls hold (or what the command line gives); the
// run branches on the input type, opens its input, prepares its output, reads the
// settings, computes every point or node and writes the results. Failures the run
// detects are shown through IMessages and end it; conversion, floating-point and platform
// errors leave it as exceptions (platform/Exceptions.h).
#pragma once

#include <string>

#include "formats/GridValues.h"
#include "formats/TGridImport.h"
#include "platform/FormatSettings.h"
#include "platform/Messages.h"
#include "platform/files/OutputFile.h"
#include "platform/files/RunOutput.h"
#include "request/RunRequest.h"

namespace palvick {

inline constexpr const char* kFinalMessage = "Airy depth are calculated and saved";

// The final message of a run of request that completed: kFinalMessage for the plain Airy
// model; otherwise what was written, each quantity with its unit: "Flexural root [m] is
// calculated and saved", "Pratt density [g/cm3], ... are calculated and saved" for a table.
std::string FinalMessage(const RunRequest& request);

// True when the run completed: every point or node written and the final message shown.
// An output that is the input file (the same file through any name) is refused with
// "Output file is the input file <name>" before anything is read. The estimate of Te
// (request.estimate.on) ends with its own line instead of the final message.
bool RunCalc(const RunRequest& request, IMessages& messages, const TFormatSettings& settings);

// The two paths; true when their work is done and the final message is due.
bool RunPointData(const RunRequest& request, IMessages& messages,
                  const TFormatSettings& settings);
bool RunGrid(const RunRequest& request, IMessages& messages, const TFormatSettings& settings);

}  // namespace palvick
