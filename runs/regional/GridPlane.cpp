#include "runs/regional/GridPlane.h"

namespace palvick {

bool ProjectsGrid(const GridGeometry& geometry, const RunRequest& request) {
  return geometry.xyUnit == "degrees" && !request.model.flatEarth;
}

// The nodes that are blank in values: empty when none is.
std::vector<bool> BlankNodes(const std::vector<double>& values) {
  std::vector<bool> blanks;
  for (std::size_t node = 0; node < values.size(); ++node) {
    if (std::isnan(values[node])) {
      blanks.resize(values.size());
      blanks[node] = true;
    }
  }
  return blanks;
}

}  // namespace palvick
