#include "models/regional/MassLayer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace palvick::regional {

double ColumnValues::At(std::size_t node) const {
  if (grid != nullptr) {
    return grid->values[node];
  }
  if (store != nullptr) {
    double value = 0.0;
    store->Read(node, {&value, 1});
    return value;
  }
  return constant;
}

void ColumnValues::Read(std::size_t first, std::span<double> to) const {
  if (grid != nullptr) {
    std::copy_n(grid->values.data() + first, to.size(), to.data());
  } else if (store != nullptr) {
    store->Read(first, to);
  } else {
    std::fill(to.begin(), to.end(), constant);
  }
}

bool MassLayer::Blank(std::size_t node) const {
  return std::isnan(upper.At(node)) || std::isnan(lower.At(node)) || std::isnan(contrast.At(node));
}

LayerRows::LayerRows(const MassLayer& layer)
    : layer_(layer), upper_(layer.nx), lower_(layer.nx), contrast_(layer.nx) {
  // Constants once for every row.
  for (auto [values, row] : {std::pair{&layer.upper, &upper_}, std::pair{&layer.lower, &lower_},
                             std::pair{&layer.contrast, &contrast_}}) {
    if (!values->Varies()) {
      values->Read(0, *row);
    }
  }
}

void LayerRows::Read(std::size_t j) {
  for (auto [values, row] : {std::pair{&layer_.upper, &upper_}, std::pair{&layer_.lower, &lower_},
                             std::pair{&layer_.contrast, &contrast_}}) {
    if (values->Varies()) {
      values->Read(j * layer_.nx, *row);
    }
  }
}

LayerMeans MeansOf(const MassLayer& layer) {
  LayerMeans means;
  LayerRows rows(layer);
  for (std::size_t j = 0; j < layer.ny; ++j) {
    rows.Read(j);
    for (std::size_t i = 0; i < layer.nx; ++i) {
      if (!rows.Blank(i)) {
        means.highestUpper = std::max(means.highestUpper, rows.Upper()[i]);
        means.lowestUpper = std::min(means.lowestUpper, rows.Upper()[i]);
        means.highestLower = std::max(means.highestLower, rows.Lower()[i]);
        means.lowestLower = std::min(means.lowestLower, rows.Lower()[i]);
        means.largestContrast = std::max(means.largestContrast, std::abs(rows.Contrast()[i]));
        means.upper += rows.Upper()[i];
        means.lower += rows.Lower()[i];
        means.contrast += rows.Contrast()[i];
        ++means.columns;
      }
    }
  }
  if (means.columns > 0) {
    const double n = static_cast<double>(means.columns);
    means.upper /= n;
    means.lower /= n;
    means.contrast /= n;
  }
  // A constant is its own mean, exactly.
  for (auto [values, mean] :
       {std::pair{&layer.upper, &means.upper}, std::pair{&layer.lower, &means.lower},
        std::pair{&layer.contrast, &means.contrast}}) {
    if (!values->Varies()) {
      *mean = values->constant;
    }
  }
  if (means.columns > 0) {
    if (!layer.upper.Varies()) {
      means.lowestUpper = means.highestUpper = means.upper;
    }
    if (!layer.lower.Varies()) {
      means.lowestLower = means.highestLower = means.lower;
    }
    if (!layer.contrast.Varies()) {
      means.largestContrast = std::abs(means.contrast);
    }
  }
  return means;
}

namespace {

MassLayer CompensationLayerOf(const spectral::GridShape& shape, double normalLevel, double delrho) {
  MassLayer layer;
  layer.nx = shape.nx;
  layer.ny = shape.ny;
  layer.dx = shape.dx;
  layer.dy = shape.dy;
  layer.upper.constant = normalLevel;
  layer.contrast.constant = -std::abs(delrho);
  return layer;
}

}  // namespace

MassLayer CompensationLayer(const spectral::PlanarGrid& surface, double normalLevel,
                            double delrho) {
  MassLayer layer = CompensationLayerOf(surface.Shape(), normalLevel, delrho);
  layer.lower.grid = &surface;
  return layer;
}

MassLayer CompensationLayer(const spectral::NodeStore& surface, const spectral::GridShape& shape,
                            double normalLevel, double delrho) {
  MassLayer layer = CompensationLayerOf(shape, normalLevel, delrho);
  layer.lower.store = &surface;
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
    if (values->store != nullptr && values->store->Size() != layer.Nodes()) {
      throw std::invalid_argument("a grid of the layer has another size than the layer");
    }
  }
}

}  // namespace palvick::regional
