#include "airyroot/Calc.h"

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
  const bool done = request.inputType == 0 ? RunPointData(request, messages, settings)
                                           : RunGrid(request, members, messages, settings);
  if (!done) {
    return false;
  }
  messages.ShowMessage(kFinalMessage);
  return true;
}

}  // namespace palvick
