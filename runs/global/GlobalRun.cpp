#include "runs/global/GlobalRun.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "models/global/GlobalModel.h"
#include "models/global/SphereLayer.h"
#include "models/global/SphericalBalance.h"

namespace palvick::runs::global {

namespace {

namespace model = palvick::global;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void CheckSize(std::span<const double> values, std::size_t nodes, const char* what) {
  if (!values.empty() && values.size() != nodes) {
    throw std::invalid_argument(std::string("the ") + what + " grid has another size than the heights");
  }
}

}  // namespace

bool ComputesOnSphere(Geometry geometry, const model::DegreeWindow& grid, bool projected) {
  if (projected) {
    if (geometry == Geometry::kSphere) {
      throw std::invalid_argument("a projected grid is computed on the plane only");
    }
    return false;
  }
  if (geometry != Geometry::kAuto) {
    return geometry == Geometry::kSphere;
  }
  return model::BeyondFlatPlate(grid);
}

std::optional<GlobalRunResult> RunGlobalModel(const GlobalInputs& inputs,
                                              const GlobalRunSettings& settings, IMessages& messages) {
  const model::WindowPlacement placement = model::PlaceWindow(inputs.grid);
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
               ? model::SphericalAiryRoot(c, settings.airy, settings.layers, settings.radius)
               : ComputeAiryColumn(c, settings.airy, settings.layers).root;
  };
  // The globe's values: the window's, and beyond it the far field's of its columns (value
  // of a column) or, without one, fill.
  const auto embed = [&](std::span<const double> window, double fill, auto value) {
    if (inputs.farField.empty()) {
      return model::EmbedWindow(placement, window, fill);
    }
    std::vector<double> outside(placement.globe.Nodes(), fill);
    for (std::size_t k = 0; k < outside.size(); ++k) {
      if (!std::isnan(inputs.farField[k])) {
        outside[k] = value(farColumn(k));
      }
    }
    return model::EmbedWindow(placement, window, outside);
  };

  GlobalRunResult result;
  result.window = !placement.whole;
  const double normal = settings.airy.depthComp;
  model::SphereLayer layer;
  std::vector<double> surface;   // the globe's compensation surface, or Pratt's solid surface
  std::vector<double> contrast;  // the globe's Pratt contrasts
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
      model::ShellSettings shell = settings.shell;
      shell.rho = settings.airy.rho;
      shell.delrho = settings.airy.delrho;
      shell.radius = settings.radius;
      shell.threads = settings.series.threads;
      const std::optional<model::ShellRoot> root = model::ShellFlexuralRoot(placement.globe, load, shell, messages);
      if (!root) {
        return std::nullopt;
      }
      result.root = model::ExtractWindow(placement, root->root);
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
      std::vector<double> level(nodes);
      for (std::size_t k = 0; k < nodes; ++k) {
        level[k] = normal - result.root[k];
      }
      surface = embed(level, normal, [&](const Column& c) { return normal - airyRoot(c); });
    }
    layer = model::CompensationLayer(placement.globe, settings.radius, surface, normal, settings.airy.delrho);
  }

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
  if (!settings.correction && inputs.stations.empty()) {
    tellBeyond();
    return result;
  }
  if (!inputs.stations.empty()) {
    const std::optional<model::StationCorrection> atStations =
        model::LayerGravityAtStations(layer, settings.series, inputs.stations, messages);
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

  const std::optional<model::SphereCorrection> correction =
      model::LayerGravityOnSphere(layer, settings.series, messages);
  if (!correction) {
    return std::nullopt;
  }
  result.correction = model::ExtractWindow(placement, correction->correction);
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

}  // namespace palvick::runs::global
