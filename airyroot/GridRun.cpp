// Placeholder until the grid run lands.
#include "airyroot/Calc.h"

namespace palvick {

bool RunGrid(const RunRequest&, CalcMembers&, IMessages&, const TFormatSettings&) { return false; }

}  // namespace palvick
