/*
 * Weighs one column and balances it, either by a root below the compensation depth (Airy) or by
 * the density of the column above that depth (Pratt). Both take ret from ColumnLoad, so the
 * rock-equivalent height of a column does not depend on the model. A layer of thickness 0 is
 * skipped, which keeps a sediment density that was never given, NaN, out of the sums.
 */
#include "models/local/ColumnModel.h"

#include "platform/FloatChecks.h"

namespace palvick {

double ColumnLoad(const Column& column, const AirySettings& airy, const LayerDensities& layers) {
  double load = 0.0;
  if (column.water == -column.h && column.h <= 0.0 && layers.water == rhoWater) {
    // The sea as the Airy rule computes it, so that a run without layers gives its bits.
    load = CheckedMultiply(column.h, airy.rhoMinusWater);
  } else {
    // Land, water of another density, or a node below sea level with no water on it: h = -100, rho
    // = 2.67 and water = 0 give -267.
    load = CheckedMultiply(column.h, airy.rho);
    if (column.water != 0.0) {
      load = CheckedAdd(load, CheckedMultiply(column.water, layers.water));
    }
  }
  if (column.ice != 0.0) {
    load = CheckedAdd(load, CheckedMultiply(column.ice, layers.ice));
  }
  if (column.sediments != 0.0) {
    // Sediments are part of the solid surface, lighter than the crust they stand for.
    load = CheckedSubtract(
        load, CheckedMultiply(column.sediments, CheckedSubtract(airy.rho, layers.sediments)));
  }
  return load;
}

ColumnResult ComputeAiryColumn(const Column& column, const AirySettings& airy,
                               const LayerDensities& layers) {
  const double load = ColumnLoad(column, airy, layers);
  ColumnResult result;
  result.ret = CheckedDivide(load, airy.rho);
  result.root = CheckedDivide(load, airy.delrho);
  result.depth = CheckedSubtract(airy.depthComp, result.root);
  return result;
}

ColumnResult ComputePrattColumn(const Column& column, const AirySettings& airy,
                                const LayerDensities& layers) {
  const double compensationDepth = -airy.depthComp;
  double mass = CheckedMultiply(airy.rho, compensationDepth);
  if (column.water != 0.0) {
    mass = CheckedSubtract(mass, CheckedMultiply(layers.water, column.water));
  }
  if (column.ice != 0.0) {
    mass = CheckedSubtract(mass, CheckedMultiply(layers.ice, column.ice));
  }
  // Water and ice lie above h and reduce only the mass; sediments lie within it and reduce the
  // thickness too. With depthComp = -30000, rho = 2.67 and h = 1000 the density is 80100 / 31000,
  // about 2.584.
  double thickness = CheckedAdd(compensationDepth, column.h);
  if (column.sediments != 0.0) {
    mass = CheckedSubtract(mass, CheckedMultiply(layers.sediments, column.sediments));
    thickness = CheckedSubtract(thickness, column.sediments);
  }
  ColumnResult result;
  result.ret = CheckedDivide(ColumnLoad(column, airy, layers), airy.rho);
  result.density = CheckedDivide(mass, thickness);
  result.densityContrast = CheckedSubtract(result.density, airy.rho);
  return result;
}

}  // namespace palvick
