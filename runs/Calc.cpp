#include "runs/Calc.h"

namespace palvick {

namespace {

// The closing step: whatever way the run leaves, its grid holder and its result matrix
// are gone afterwards. Files close themselves as their owners go out of scope.
class ClosingStep {
 public:
  explicit ClosingStep(CalcMembers& members) : members_(members) {}
  ~ClosingStep() {
    members_.grid.reset();
    ColumnMatrix().swap(members_.outGrid);
  }
  ClosingStep(const ClosingStep&) = delete;
  ClosingStep& operator=(const ClosingStep&) = delete;

 private:
  CalcMembers& members_;
};

}  // namespace

bool RunCalc(const RunRequest& request, CalcMembers& members, IMessages& messages,
             const TFormatSettings& settings) {
  const ClosingStep closing(members);
  // Writing the result over its own input would destroy the data while they are read:
  // refused before anything is read.
  const std::string& input = request.inputType == 0 ? request.dataName : request.gridName;
  if (WritesOnto(request.outName, input)) {
    messages.ShowMessage("Output file is the input file " + request.outName);
    return false;
  }
  const bool done = request.inputType == 0 ? RunPointData(request, messages, settings)
                                           : RunGrid(request, members, messages, settings);
  if (!done) {
    return false;
  }
  messages.ShowMessage(kFinalMessage);
  return true;
}

bool OpenRunOutput(OutputFile& file, const std::string& outName, IMessages& messages) {
  if (!file.Open(outName)) {
    messages.ShowMessage("Error by opening file " + outName);
    return false;
  }
  return true;
}

bool CommitRunOutput(bool written, OutputFile& file, const std::string& outName,
                     IMessages& messages) {
  // A run stopped on request ends without a word; the file goes with its owner.
  if (messages.CancelRequested()) {
    return false;
  }
  // A stop asked for while the data are synced is honoured too, up to the rename.
  // Once the file is in place the run has completed, whatever arrives later.
  if (written && file.Commit([&messages] { return messages.CancelRequested(); })) {
    return true;
  }
  if (!messages.CancelRequested()) {
    messages.ShowMessage("Error by writing file " + outName);
  }
  return false;
}

AirySettings ReadRunSettings(const RunRequest& request, const TFormatSettings& settings) {
  return ReadAirySettings(request.depthText, request.rhoText, request.delrhoText, settings);
}

}  // namespace palvick
