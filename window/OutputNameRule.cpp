/*
 * Works out the output field's next text in two steps: DerivesOutputName decides whether the input
 * names the output anew, and NextOutputName then builds that name, swaps the extension or keeps
 * the text. The caller asks both with the same state.
 */
#include "window/OutputNameRule.h"

#include "request/OutputNames.h"

namespace palvick {

bool DerivesOutputName(const OutputNameState& state, OutputChange change) {
  // Without an input only a change of input counts as a derivation, and the name it derives is
  // empty; a name the user gave stays.
  if (state.input.empty()) {
    return change == OutputChange::kInput && !state.namedByUser;
  }
  switch (change) {
    case OutputChange::kInput:
      return !state.namedByUser || state.current.empty();
    case OutputChange::kOutputType:
      return state.outputType == OutputType::kGrid && !state.current.empty();
    case OutputChange::kDepthType:
    case OutputChange::kGridFormat:
      return state.outputType == OutputType::kGrid;
    case OutputChange::kModel:
      return !state.namedByUser;
  }
  return false;
}

std::string NextOutputName(const OutputNameState& state, OutputChange change) {
  if (DerivesOutputName(state, change)) {
    return state.input.empty() ? std::string()
                               : DerivedOutputName(state.input, state.outputType, state.depthType,
                                                   state.gridFormat, state.modelStem);
  }
  if (change == OutputChange::kOutputType && state.outputType == OutputType::kTable &&
      !state.current.empty()) {
    return ReplaceExtension(state.current, ".dat");
  }
  return state.current;
}

}  // namespace palvick
