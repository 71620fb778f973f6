// The window's rule for the output name: what the output field holds after the input or
// one of the output choices changed.
#pragma once

#include <string>

#include "formats/GridWriter.h"
#include "formats/OutputFormats.h"
#include "models/local/ModelSettings.h"

namespace palvick {

// What changed.
enum class OutputChange {
  kInput,       // the input's name or type: typed, picked, dropped, given at start-up
  kOutputType,  // text table or result grid
  kDepthType,
  kGridFormat,
  kModel,       // the model or the quantity it writes
};

struct OutputNameState {
  std::string input;      // the chosen input's name; empty when there is none
  OutputType outputType = OutputType::kTable;  // after the change
  DepthType depthType = DepthType::kRoot;
  GridFormat gridFormat = GridFormat::kGeosoft16;
  std::string current;    // the output field's text before the change
  bool namedByUser = false;  // typed or picked after the window last derived it
  std::string modelStem;     // ModelStem of the chosen model and quantity; empty for Airy's
};

// The output field's text after change:
// - a new input derives the name again (none without an input), unless the user named
//   the output since the last derivation;
// - text output keeps the name's stem with ".dat"; grid output derives again;
// - the depth type and the grid format derive again for grid output;
// - the model or its quantity derives again unless the user named the output;
// - an empty name stays empty on a change of the output type, and with no input every
//   name stays as it is.
std::string NextOutputName(const OutputNameState& state, OutputChange change);

// True when the name returned for this change was derived from the input (and so no
// longer the user's).
bool DerivesOutputName(const OutputNameState& state, OutputChange change);

}  // namespace palvick
