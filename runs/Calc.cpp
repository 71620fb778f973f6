#include "runs/Calc.h"

#include <vector>

#include "runs/ModelRun.h"
#include "runs/estimation/TeRun.h"

namespace palvick {

bool RunCalc(const RunRequest& request, IMessages& messages, const TFormatSettings& settings) {
  // Writing the result over its own input would destroy the data while they are read:
  // refused before anything is read.
  const std::string& input =
      request.inputType == InputType::kPoints ? request.dataName : request.gridName;
  if (WritesOnto(request.outName, input)) {
    messages.ShowMessage("Output file is the input file " + request.outName);
    return false;
  }
  if (request.estimate.on) {
    // The estimate's line is its outcome: no final message of the Airy run follows it.
    return RunEstimateTe(request, messages, settings);
  }
  const bool done = request.inputType == InputType::kPoints
                        ? RunPointData(request, messages, settings)
                        : RunGrid(request, messages, settings);
  if (!done) {
    return false;
  }
  messages.ShowMessage(FinalMessage(request));
  return true;
}

std::string FinalMessage(const RunRequest& request) {
  const ModelRequest& model = request.model;
  if (model.IsPlainAiry()) {
    return kFinalMessage;
  }
  const bool table = request.inputType == InputType::kPoints || request.outputType == OutputType::kTable;
  const std::vector<Quantity> quantities =
      table ? TableQuantities(request)
            : std::vector<Quantity>{ChosenQuantity(model, request.depthType)};
  std::string text;
  for (const Quantity quantity : quantities) {
    text.append(text.empty() ? "" : ", ").append(QuantityTitle(model.kind, quantity));
    text.append(" [").append(DescribeQuantity(quantity).units).append("]");
  }
  return text + (quantities.size() == 1 ? " is" : " are") + " calculated and saved";
}

}  // namespace palvick
