/*
 * Gives each column of a mass layer an upper level, a lower level and a contrast, whichever of a
 * grid, a node store or a constant holds them, and builds, checks and averages such layers. The
 * two kinds of layer made here only point at the caller's surfaces, so values are fetched when
 * asked for. Averaging goes through row buffers that are refilled row by row, in bands shared
 * among threads when the values are in memory. The reads take the layer's sizes as they are, so a
 * layer has to pass the size check before it is read.
 */
#include "models/regional/MassLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/UsableCpus.h"

namespace palvick::regional {

// A grid comes before a store, and a store before the constant. With a store each call is a read
// of a single value, so loops over many nodes go through LayerRows instead.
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

// Same order of sources as At. The caller keeps first + to.size() within the number of nodes.
void ColumnValues::Read(std::size_t first, std::span<double> to) const {
  if (grid != nullptr) {
    std::copy_n(grid->values.data() + first, to.size(), to.data());
  } else if (store != nullptr) {
    store->Read(first, to);
  } else {
    std::fill(to.begin(), to.end(), constant);
  }
}

// One NaN among the three values blanks the whole column, and a NaN constant blanks every column.
bool MassLayer::Blank(std::size_t node) const {
  return std::isnan(upper.At(node)) || std::isnan(lower.At(node)) || std::isnan(contrast.At(node));
}

// Only constants are filled in here; values that vary need a call of Read before their row is
// used.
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
      // Nodes lie row after row: with nx = 4, row 2 starts at node 8.
      values->Read(j * layer_.nx, *row);
    }
  }
}

namespace {

// The sums, counts and extremes of rows first .. last - 1 of layer.
LayerMeans SumsOfRows(const MassLayer& layer, std::size_t first, std::size_t last) {
  LayerMeans means;
  LayerRows rows(layer);
  for (std::size_t j = first; j < last; ++j) {
    rows.Read(j);
    for (std::size_t i = 0; i < layer.nx; ++i) {
      // A blank column is left out of all three sums, so that they share one count; a single NaN
      // added would turn a sum into NaN for good.
      if (!rows.Blank(i)) {
        means.highestUpper = std::max(means.highestUpper, rows.Upper()[i]);
        means.lowestUpper = std::min(means.lowestUpper, rows.Upper()[i]);
        means.highestLower = std::max(means.highestLower, rows.Lower()[i]);
        means.lowestLower = std::min(means.lowestLower, rows.Lower()[i]);
        means.largestContrast = std::max(means.largestContrast, std::abs(rows.Contrast()[i]));
        // These three fields hold sums until MeansOf divides them by the count of columns.
        means.upper += rows.Upper()[i];
        means.lower += rows.Lower()[i];
        means.contrast += rows.Contrast()[i];
        ++means.columns;
      }
    }
  }
  return means;
}

}  // namespace

LayerMeans MeansOf(const MassLayer& layer) {
  // Bands of a fixed number of rows, summed on every CPU where the values are in memory
  // (a scratch file's are read one band at a time) and added in the bands' order: the same means
  // whatever the number of CPUs.
  constexpr std::size_t kRowsPerBand = 64;
  // Rounded up, so that a short last band counts: 130 rows give 193 / 64 = 3 bands, the last of 2
  // rows.
  const std::size_t bands = (layer.ny + kRowsPerBand - 1) / kRowsPerBand;
  std::vector<LayerMeans> sums(bands);
  const auto inMemory = [](const ColumnValues& values) {
    return values.store == nullptr || values.store->InMemory();
  };
  const bool allInMemory = inMemory(layer.upper) && inMemory(layer.lower) && inMemory(layer.contrast);
  const std::size_t threads = allInMemory ? std::min<std::size_t>(UsableCpus(), bands) : 1;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // Each fetch of next hands out a different band, so no two threads write the same element of
    // sums and no lock is needed.
    for (std::size_t b = next++; b < bands; b = next++) {
      sums[b] = SumsOfRows(layer, b * kRowsPerBand, std::min(layer.ny, (b + 1) * kRowsPerBand));
    }
  };
  std::vector<std::thread> others;
  // Starts at 1 because the calling thread does its share too.
  for (std::size_t t = 1; t < threads; ++t) {
    others.emplace_back(work);
  }
  work();
  // Every band must be finished before sums is read below.
  for (std::thread& other : others) {
    other.join();
  }
  LayerMeans means;
  for (const LayerMeans& band : sums) {
    means.highestUpper = std::max(means.highestUpper, band.highestUpper);
    means.lowestUpper = std::min(means.lowestUpper, band.lowestUpper);
    means.highestLower = std::max(means.highestLower, band.highestLower);
    means.lowestLower = std::min(means.lowestLower, band.lowestLower);
    means.largestContrast = std::max(means.largestContrast, band.largestContrast);
    means.upper += band.upper;
    means.lower += band.lower;
    means.contrast += band.contrast;
    means.columns += band.columns;
  }
  // With every column blank the division would be 0 / 0, so it is skipped.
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
    // Summing and dividing could round a constant, and a layer of blank columns has no sum to
    // divide; both get the constant itself.
    if (!values->Varies()) {
      *mean = values->constant;
    }
  }
  // Without columns the extremes keep the values they started with, even for constants.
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

// The contrast is made negative whatever the sign of delrho: 0.4 and -0.4 both give -0.4. With the
// normal level at -30000, a surface at -35000 makes a layer 5000 thick and a mass deficit; one at
// -25000 makes the thickness -5000 and so an excess.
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
  // Only the address is kept, so surface must outlive the layer.
  layer.lower.grid = &surface;
  return layer;
}

MassLayer CompensationLayer(const spectral::NodeStore& surface, const spectral::GridShape& shape,
                            double normalLevel, double delrho) {
  MassLayer layer = CompensationLayerOf(shape, normalLevel, delrho);
  // Also held by address: once LayerGravityInto has written its correction into this store, the
  // layer's lower level reads as that correction.
  layer.lower.store = &surface;
  return layer;
}

// The contrast keeps the sign it is given, unlike in CompensationLayer. Copying the ColumnValues
// copies their pointers, so the grids or stores behind them must outlive the layer.
MassLayer PrattLayer(const ColumnValues& surface, const ColumnValues& contrast,
                     const spectral::GridShape& shape, double compensationLevel) {
  MassLayer layer;
  layer.nx = shape.nx;
  layer.ny = shape.ny;
  layer.dx = shape.dx;
  layer.dy = shape.dy;
  layer.upper = surface;
  layer.lower.constant = compensationLevel;
  layer.contrast = contrast;
  return layer;
}

void CheckLayer(const MassLayer& layer) {
  if (layer.nx == 0 || layer.ny == 0) {
    throw std::invalid_argument("the layer has no columns");
  }
  // Written as a negated comparison so that a NaN spacing is refused too.
  if (!(layer.dx > 0.0) || !(layer.dy > 0.0)) {
    throw std::invalid_argument("the layer's node spacing must be positive");
  }
  for (const ColumnValues* values : {&layer.upper, &layer.lower, &layer.contrast}) {
    // The count alone would not do: a 3 x 4 grid has as many nodes as a 4 x 3 layer, but its rows
    // would be read at the wrong places.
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
