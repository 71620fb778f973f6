#include "models/regional/MassLayer.h"

#include <cmath>
#include <stdexcept>

namespace palvick::regional {

bool MassLayer::Blank(std::size_t node) const {
  return std::isnan(upper.At(node)) || std::isnan(lower.At(node)) || std::isnan(contrast.At(node));
}

MassLayer CompensationLayer(const spectral::PlanarGrid& surface, double normalLevel,
                            double delrho) {
  MassLayer layer;
  layer.nx = surface.nx;
  layer.ny = surface.ny;
  layer.dx = surface.dx;
  layer.dy = surface.dy;
  layer.upper.constant = normalLevel;
  layer.lower.grid = &surface;
  layer.contrast.constant = -std::abs(delrho);
  return layer;
}

void CheckLayer(const MassLayer& layer) {
  if (layer.nx == 0 || layer.ny == 0) {
    throw std::invalid_argument("the layer has no columns");
  }
  if (!(layer.dx > 0.0) || !(layer.dy > 0.0)) {
    throw std::invalid_argument("the layer's node spacing must be positive");
  }
  for (const ColumnValues* values : {&layer.upper, &layer.lower, &layer.contrast}) {
    if (values->grid != nullptr && (values->grid->nx != layer.nx || values->grid->ny != layer.ny ||
                                    values->grid->values.size() != layer.Nodes())) {
      throw std::invalid_argument("a grid of the layer has another size than the layer");
    }
  }
}

}  // namespace palvick::regional
