/*
 * Turns a degree grid's columns into a root or a density contrast, and these into a gravity
 * correction on the sphere. RunGlobalModel checks the inputs, computes the window's values at its
 * own nodes, embeds them in a whole globe and describes the compensating masses as one layer. The
 * series then takes that layer, either at the stations or on the globe's nodes, from which the
 * window is cut out again. Airy, Pratt and flexure differ in how they fill the layer; the steps
 * after it are shared.
 */
#include "models/global/GlobalModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "models/global/SphereLayer.h"
#include "models/global/SphericalBalance.h"
#include "spectral/projection/Projection.h"

namespace palvick::global {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text holds at most 63 characters, as snprintf cuts what does not fit and ends it with a
// null. The format must take exactly one double.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// An empty grid passes, since it stands for an input not given. The heights cannot be left out, so
// RunGlobalModel checks them by itself.
void CheckSize(std::span<const double> values, std::size_t nodes, const char* what) {
  if (!values.empty() && values.size() != nodes) {
    throw std::invalid_argument(std::string("the ") + what + " grid has another size than the heights");
  }
}

}  // namespace

// Node-registered, n nodes span n - 1 steps; pixel-registered, n cells span n steps, starting half
// a cell before the first centre. Ten cells of 1 degree from lat0 = 80.5 run from 80 to 90 and so
// reach the pole, while ten nodes from there end at 89.5.
bool BeyondFlatPlate(const DegreeWindow& grid) {
  const bool node = grid.registration == spectral::sphere::Registration::kNode;
  const double lonSpan = grid.dlon * static_cast<double>(node ? grid.nx - 1 : grid.nx);
  const double latSpan = grid.dlat * static_cast<double>(node ? grid.ny - 1 : grid.ny);
  const double south = node ? grid.lat0 : grid.lat0 - grid.dlat / 2.0;
  const double north = south + latSpan;
  constexpr double limit = spectral::kMaxFlatPlateExtentDegrees;
  // An extent exactly at the limit still counts as flat, but a pole exactly touched does not.
  return lonSpan > limit || latSpan > limit || south <= -90.0 || north >= 90.0;
}

// Counts 8 bytes a double. With 100 window nodes, 2 inputs, 1000 globe nodes and 3 globe arrays,
// that is 8 * (300 + 3000) = 26400 bytes before the correction's share.
double SphereRunBytes(std::size_t windowNodes, std::size_t inputArrays,
                      const spectral::sphere::SphereGrid& globe, std::size_t globeArrays,
                      bool transforms, const SphereSeriesSettings& series, bool contrastVaries) {
  return 8.0 * static_cast<double>(windowNodes * (inputArrays + 1) + globe.Nodes() * globeArrays) +
         (transforms ? static_cast<double>(CorrectionBytes(globe, series, contrastVaries)) : 0.0);
}

std::optional<GlobalRunResult> RunGlobalModel(const GlobalInputs& inputs,
                                              const GlobalRunSettings& settings, IMessages& messages) {
  // Placed before the other checks: this throws for a grid without nodes, and the globe it gives
  // sets the size a far field must have.
  const WindowPlacement placement = PlaceWindow(inputs.grid);
  const std::size_t nodes = inputs.grid.nx * inputs.grid.ny;
  if (inputs.heights.size() != nodes) {
    throw std::invalid_argument("the heights have another size than the grid");
  }
  CheckSize(inputs.ice, nodes, "ice");
  CheckSize(inputs.sediments, nodes, "sediment");
  CheckSize(inputs.seaMask, nodes, "land-sea mask");
  if (settings.balance == Balance::kSphere && settings.model != GlobalModel::kAiry) {
    throw std::invalid_argument(
        settings.model == GlobalModel::kPratt
            ? "the spherical balance is Airy's: Pratt balances each column by its density"
            : "the spherical balance is Airy's: the shell's filter acts on the load, balanced by the flat rule");
  }

  if (!inputs.farField.empty()) {
    if (placement.whole) {
      throw std::invalid_argument("the grid covers the globe: nothing lies beyond it for a far field");
    }
    if (inputs.farField.size() != placement.globe.Nodes()) {
      throw std::invalid_argument("the far field has another size than the globe the window lies in");
    }
  }

  // A copy, because the observation height may be raised below while the caller's settings stay as
  // they are.
  SphereSeriesSettings series = settings.series;
  if (settings.model == GlobalModel::kPratt && inputs.stations.empty()) {
    // Pratt's masses reach up to the solid surface: as on the plane, the series sums
    // their pull from above them.
    double top = -std::numeric_limits<double>::infinity();
    for (const std::span<const double> relief : {inputs.heights, inputs.farField}) {
      for (const double h : relief) {
        // A NaN is passed over: -200, NaN and 1500 m give 1500. With nothing but NaN, top stays at
        // minus infinity and the level is left as set.
        top = std::isnan(h) ? top : std::max(top, h);
      }
    }
    if (top > series.observationHeight) {
      series.observationHeight = top;
      messages.ShowNote("Observation level raised to " + Format("%.6g", top) +
                        " m, the top of the masses: the series sums their pull from above them");
    }
  }

  // A layer not given counts as zero thickness. A mask, where given, overrides the run's sea rule
  // node by node, and any value but 0 is sea. A NaN in the mask would pass for sea too, so blank
  // has to be asked before this.
  const auto column = [&](std::size_t k) {
    Column c;
    c.h = inputs.heights[k];
    c.ice = inputs.ice.empty() ? 0.0 : inputs.ice[k];
    c.sediments = inputs.sediments.empty() ? 0.0 : inputs.sediments[k];
    SeaRule rule = settings.seaRule;
    if (!inputs.seaMask.empty()) {
      rule = inputs.seaMask[k] != 0.0 ? SeaRule::kMaskSea : SeaRule::kMaskLand;
    }
    c.water = WaterDepth(c.h, rule);
    return c;
  };
  // One NaN in any of the given inputs blanks the whole node, as the column could not be balanced
  // without it.
  const auto blank = [&](std::size_t k) {
    return std::isnan(inputs.heights[k]) || (!inputs.ice.empty() && std::isnan(inputs.ice[k])) ||
           (!inputs.sediments.empty() && std::isnan(inputs.sediments[k])) ||
           (!inputs.seaMask.empty() && std::isnan(inputs.seaMask[k]));
  };
  // A far field's column at a node of the globe: its relief alone, the sea by the height.
  const auto farColumn = [&](std::size_t k) {
    Column c;
    c.h = inputs.farField[k];
    c.water = WaterDepth(c.h, SeaRule::kHeight);
    return c;
  };
  // The Airy root of a column by the run's balance.
  const auto airyRoot = [&](const Column& c) {
    return settings.balance == Balance::kSphere
               ? SphericalAiryRoot(c, settings.airy, settings.layers, settings.radius)
               : ComputeAiryColumn(c, settings.airy, settings.layers).root;
  };
  // The globe's values: the window's, and beyond it the far field's of its columns (value
  // of a column) or, without one, fill.
  const auto embed = [&](std::span<const double> window, double fill, auto value) {
    if (inputs.farField.empty()) {
      return EmbedWindow(placement, window, fill);
    }
    // A NaN in the far field keeps fill, the normal column. Nodes under the window are computed
    // here as well, but EmbedWindow then writes the window's values over them, blanks included.
    std::vector<double> outside(placement.globe.Nodes(), fill);
    for (std::size_t k = 0; k < outside.size(); ++k) {
      if (!std::isnan(inputs.farField[k])) {
        outside[k] = value(farColumn(k));
      }
    }
    return EmbedWindow(placement, window, outside);
  };

  GlobalRunResult result;
  result.window = !placement.whole;
  // The compensation depth, negative because heights count upwards. A root counts downwards and is
  // therefore subtracted from it: at -30000 m, a root of 5000 m puts the surface at -35000 m.
  const double normal = settings.airy.depthComp;
  SphereLayer layer;
  std::vector<double> surface;   // the globe's compensation surface, or Pratt's solid surface
  std::vector<double> contrast;  // the globe's Pratt contrasts
  // Pratt's layer has a flat base at the compensation depth, a top that follows the solid surface
  // and a contrast that changes from column to column. The other branch has a single contrast,
  // delrho, and a surface that departs from the compensation depth by the root.
  if (settings.model == GlobalModel::kPratt) {
    std::vector<double> top(nodes);
    result.density.resize(nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
      if (blank(k)) {
        top[k] = kNaN;
        result.density[k] = kNaN;
        continue;
      }
      const Column c = column(k);
      result.density[k] = ComputePrattColumn(c, settings.airy, settings.layers).densityContrast;
      // The column's rock reaches up to the solid surface; the sea's floor at sea.
      top[k] = c.h;
    }
    // Outside the window a normal column: no contrast, so no mass whatever its top.
    surface = embed(top, 0.0, [](const Column& c) { return c.h; });
    contrast = embed(result.density, 0.0, [&](const Column& c) {
      return ComputePrattColumn(c, settings.airy, settings.layers).densityContrast;
    });
    layer.grid = placement.globe;
    layer.radius = settings.radius;
    layer.upper.values = surface;
    layer.lower.constant = normal;
    layer.contrast.values = contrast;
  } else {
    result.root.resize(nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
      if (blank(k)) {
        result.root[k] = kNaN;
        continue;
      }
      const Column c = column(k);
      if (settings.model == GlobalModel::kFlexure) {
        // For flexure, root holds the load for the time being, as a thickness of rock of density
        // rho. The shell's root replaces it below.
        result.root[k] = ColumnLoad(c, settings.airy, settings.layers) / settings.airy.rho;  // the load's ret
      } else {
        result.root[k] = airyRoot(c);
      }
    }
    if (settings.model == GlobalModel::kFlexure) {
      // The shell bends under the whole globe's load, none outside the window (or the far
      // field's); its root reaches beyond the window, and the correction takes all of it.
      const std::vector<double> load = embed(result.root, 0.0, [&](const Column& c) {
        return ColumnLoad(c, settings.airy, settings.layers) / settings.airy.rho;
      });
      // The constants that the run itself fixes replace the shell's own, so that load, buoyancy
      // and sphere agree with the rest of the run. Te, the elastic constants, gravity and the
      // degree stay as the caller gave them.
      ShellSettings shell = settings.shell;
      shell.rho = settings.airy.rho;
      shell.delrho = settings.airy.delrho;
      shell.radius = settings.radius;
      shell.threads = series.threads;
      const std::optional<ShellRoot> root = ShellFlexuralRoot(placement.globe, load, shell, messages);
      if (!root) {
        return std::nullopt;
      }
      result.root = ExtractWindow(placement, root->root);
      // A share of 1, so the note appears only above a thousandth of the Airy root. At Te = 0 the
      // share stays 0 and nothing is told.
      if (root->beyondResponse > 1e-3) {
        messages.ShowNote("The shell's root leaves out the load beyond degree " + std::to_string(root->lmax) +
                          ", which a shell this thin would still compensate to " +
                          Format("%.3g", root->beyondResponse) + " of its Airy root.");
      }
      surface.resize(root->root.size());
      for (std::size_t k = 0; k < surface.size(); ++k) {
        surface[k] = normal - root->root[k];
      }
    } else {
      // Blank roots stay NaN in the level. Outside the window the fill must be normal, not 0 as
      // for Pratt's top: the surface then lies on the compensation depth and the layer has no
      // thickness there, whereas 0 would fill the rest of the globe with mass up to sea level.
      std::vector<double> level(nodes);
      for (std::size_t k = 0; k < nodes; ++k) {
        level[k] = normal - result.root[k];
      }
      surface = embed(level, normal, [&](const Column& c) { return normal - airyRoot(c); });
    }
    layer = CompensationLayer(placement.globe, settings.radius, surface, normal, settings.airy.delrho);
  }

  // Silent for a grid that covers the globe, as nothing lies beyond it. It is called before each
  // return of a finished result.
  const auto tellBeyond = [&]() {
    if (!result.window) {
      return;
    }
    messages.ShowNote(inputs.farField.empty()
                          ? "The grid is a window placed in the globe with a normal crust outside it (no "
                            "compensating mass beyond the window)."
                          : "The grid is a window placed in the globe; beyond it the far field's relief, "
                            "resampled onto the globe's nodes, is compensated by the same rule.");
  };
  // Stations ask for a correction by being given, so switching it off ends the run here only
  // without them. The root or density is complete by now.
  if (!settings.correction && inputs.stations.empty()) {
    tellBeyond();
    return result;
  }
  // The values come one a station, so nothing is cut out of the globe, while root or density still
  // holds the grid's nodes.
  if (!inputs.stations.empty()) {
    const std::optional<StationCorrection> atStations =
        LayerGravityAtStations(layer, series, inputs.stations, messages);
    if (!atStations) {
      return std::nullopt;
    }
    result.correction = atStations->correction;
    result.degreeZero = atStations->degreeZero;
    result.lastTermBound = atStations->lastTermBound;
    result.lmax = atStations->lmax;
    messages.ShowNote("Computed on the sphere of radius " + Format("%.1f", settings.radius) +
                      " m to degree " + std::to_string(atStations->lmax) +
                      ", synthesised at the stations; degree 0, the pull of the compensating masses' whole "
                      "mass at the observation height, is " +
                      Format("%.6f", atStations->degreeZero) + " mGal.");
    tellBeyond();
    messages.ShowNote("The last term of the series is at most " + Format("%.3g", atStations->lastTermBound) +
                      " mGal.");
    return result;
  }

  // The series runs over the whole globe even for a small window, which is cut out afterwards. The
  // degree-0 value, the bound and the degree therefore describe the globe's masses, not the
  // window's alone.
  const std::optional<SphereCorrection> correction =
      LayerGravityOnSphere(layer, series, messages);
  if (!correction) {
    return std::nullopt;
  }
  result.correction = ExtractWindow(placement, correction->correction);
  result.degreeZero = correction->degreeZero;
  result.lastTermBound = correction->lastTermBound;
  result.lmax = correction->lmax;
  messages.ShowNote("Computed on the sphere of radius " + Format("%.1f", settings.radius) +
                    " m to degree " + std::to_string(correction->lmax) + "; degree 0, the pull of the " +
                    "compensating masses' whole mass, is " + Format("%.6f", correction->degreeZero) +
                    " mGal.");
  tellBeyond();
  messages.ShowNote("The last term of the series is at most " + Format("%.3g", correction->lastTermBound) +
                    " mGal.");
  return result;
}

}  // namespace palvick::global
