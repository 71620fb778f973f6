/*
 * Budget arithmetic and result checks around the regional operators. A driver tallies its input
 * before the operator may overwrite it, then ResultHolds compares that count with the output's.
 */
#include "runs/regional/GridPlane.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace palvick {

bool ProjectsGrid(const GridGeometry& geometry, const RunRequest& request) {
  return geometry.xyUnit == "degrees" && !request.model.flatEarth;
}

std::uint64_t BudgetLeft(const ModelSettings& model, const NodeRoom& nodes, std::uint64_t held) {
  const std::uint64_t budget = MemoryBudget(model);
  if (budget == 0) {
    return 0;
  }
  const std::uint64_t used = nodes.HeldBytes() + held;
  // Compared before subtracting because the unsigned difference would wrap. An exhausted budget
  // gives 1, since 0 already means no budget; 100 with 90 used leaves 10.
  return used < budget ? budget - used : 1;
}

NodeTally TallyNodes(const spectral::NodeStore& store, std::size_t rowLength) {
  NodeTally tally;
  if (store.Size() == 0 || rowLength == 0) {
    return tally;
  }
  store.ForEachRow(rowLength, [&](std::size_t, const double* row) {
    for (std::size_t i = 0; i < rowLength; ++i) {
      // A NaN adds to neither count, so blank nodes stay out of both.
      tally.finite += std::isfinite(row[i]) ? 1 : 0;
      tally.infinite += std::isinf(row[i]) ? 1 : 0;
    }
  });
  return tally;
}

bool ResultHolds(const spectral::NodeStore& result, std::size_t rowLength,
                 std::size_t finiteInput, bool exact, const std::string& what,
                 IMessages& messages) {
  const NodeTally tally = TallyNodes(result, rowLength);
  // With 100 finite inputs and 90 finite results, exact fails and the looser test passes; the
  // looser one fails only when none is left.
  const bool lost = exact ? tally.finite < finiteInput : finiteInput > 0 && tally.finite == 0;
  if (tally.infinite == 0 && !lost) {
    return true;
  }
  // The nodes of the input whose result is not finite (an infinite one among them).
  const std::size_t failed =
      std::max(finiteInput > tally.finite ? finiteInput - tally.finite : 0, tally.infinite);
  messages.ShowMessage(what + " has no finite value at " + std::to_string(failed) + " of the " +
                       std::to_string(finiteInput) +
                       " nodes that have one in its input: its settings take the arithmetic "
                       "beyond the range of double precision");
  return false;
}

}  // namespace palvick
