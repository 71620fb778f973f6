/*
 * Runs the estimate of Te from two grid sources, as one value for the whole grid or as a map of
 * windows, and turns the results into text or a grid file. Both ways go through ReadBoth, which
 * compares the nodes, reads the two planes and converts the topography before a model sees it. A
 * std::invalid_argument from the models becomes a message and an empty result. Lengths stay in
 * metres up to the text or the output grid, where they become km.
 */
#include "runs/estimation/EstimateRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "models/local/ColumnModel.h"
#include "platform/files/OutputFile.h"

namespace palvick::estimation {

namespace {

// Takes doubles only, so a count has to be cast and printed with %.0f. Arguments the format does
// not use are ignored by snprintf, and text longer than the buffer is cut.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool SameNodes(const GridGeometry& a, const GridGeometry& b) {
  const auto close = [](double x, double y, double scale) {
    // The tolerance is relative above a scale of 1 and absolute below it. Origins are judged
    // against the grid's extent: with 1000 nodes of 1000 m they may differ by 0.001 m, the
    // spacings by 0.000001 m. A NaN compares as not close.
    return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(scale));
  };
  return a.ncol == b.ncol && a.nrow == b.nrow && close(a.dx, b.dx, a.dx) &&
         close(a.dy, b.dy, a.dy) && close(a.xmin, b.xmin, a.dx * a.ncol) &&
         close(a.ymin, b.ymin, a.dy * a.nrow);
}

// Fills t and g only when both reads have succeeded; after false they are as the caller left them.
bool ReadBoth(IGridSource& topography, IGridSource& bouguer, double crust, double seaWater,
              IMessages& messages,
              spectral::PlanarGrid& t, spectral::PlanarGrid& g) {
  // Compares the headers alone, so a mismatch is told before any row is read.
  if (!SameNodes(topography.Geometry(), bouguer.Geometry())) {
    messages.ShowMessage(
        "The topography and the Bouguer anomaly are not on the same nodes (resample one onto "
        "the other).");
    return false;
  }
  auto topo = ReadPlane(topography, "topography", messages);
  if (!topo) return false;
  // Only the topography is converted; the anomaly goes to the models as it was read.
  ToRockEquivalent(*topo, crust, seaWater);
  auto grav = ReadPlane(bouguer, "Bouguer anomaly", messages);
  if (!grav) return false;
  t = std::move(*topo);
  g = std::move(*grav);
  return true;
}

void NoteLimits(const TeEstimate& e, IMessages& messages) {
  // The window's own length serves as the long end of the fitted band, and shortestFitted as its
  // short end.
  messages.ShowNote(Format("Fitted band: wavelengths %.0f km to %.0f km.", e.windowLength / 1000.0,
                           e.shortestFitted / 1000.0));
  messages.ShowNote(Format("Te resolvable by this window: %.1f km to %.1f km.", e.range.low / 1000.0,
                           e.range.high / 1000.0));
  messages.ShowNote(Format("Transition wavelength (predicted coherence 0.5): %.0f km, window %.0f km.",
                           e.transitionWavelength / 1000.0, e.windowLength / 1000.0));
  if (e.TransitionBeyondQuarter()) {
    messages.ShowNote(
        "Warning: the transition wavelength exceeds a quarter of the window; Te is then biased "
        "upward. Use a larger window.");
  }
}

}  // namespace

void ToRockEquivalent(spectral::PlanarGrid& heights, double crust, double seaWater) {
  AirySettings airy;
  airy.rho = crust;
  // Derived from the same two densities as the load below, so the contrast and the water's density
  // cannot disagree.
  airy.rhoMinusWater = crust - seaWater;
  LayerDensities layers;
  layers.water = seaWater;
  for (double& h : heights.values) {
    Column column;
    column.h = h;
    column.water = WaterDepth(h, SeaRule::kHeight);
    // Dividing the load by the crust's density expresses it as a height of rock. h is overwritten,
    // so the water depth has to be taken from the original height before this.
    h = ColumnLoad(column, airy, layers) / crust;
  }
}

std::optional<spectral::PlanarGrid> ReadPlane(IGridSource& source, const std::string& what,
                                              IMessages& messages) {
  const GridGeometry& g = source.Geometry();
  // Both refusals come before the plane is allocated and any row is read.
  if (XyInDegrees(g)) {
    messages.ShowMessage("The " + what +
                         " grid is in degrees: the estimate of Te works on a projected grid in "
                         "metres; project it first.");
    return std::nullopt;
  }
  if (g.rotation != 0.0) {
    messages.ShowMessage("The " + what + " grid is rotated: the estimate of Te needs a grid along x and y.");
    return std::nullopt;
  }
  spectral::PlanarGrid plane(g.ncol, g.nrow, g.dx, g.dy);
  // One row of floats is reused for every read, so the whole grid is held once, in the plane.
  std::vector<float> band(g.ncol);
  for (std::uint32_t j = 0; j < g.nrow; ++j) {
    if (source.ReadRows(j, 1, {}, band, nullptr) != BandRead::kComplete) {
      return std::nullopt;  // the source has told it
    }
    for (std::uint32_t i = 0; i < g.ncol; ++i) {
      // Refuses infinities and NaN as well as what IsBlankValue counts as blank. The first such
      // node ends the reading, so a partly filled plane is never returned.
      if (IsBlankValue(band[i]) || !std::isfinite(band[i])) {
        messages.ShowMessage("The " + what +
                             " grid has blank nodes: the estimate of Te needs a value at every node.");
        return std::nullopt;
      }
      plane.At(i, j) = band[i];
    }
  }
  return plane;
}

std::optional<TeEstimate> EstimateFromSources(IGridSource& topography, IGridSource& bouguer,
                                              const EstimateSettings& settings,
                                              IMessages& messages, double seaWater) {
  spectral::PlanarGrid t, g;
  if (!ReadBoth(topography, bouguer, settings.plate.crust, seaWater, messages, t, g)) {
    return std::nullopt;
  }
  // Only std::invalid_argument is turned into a message; any other exception passes on to the
  // caller.
  try {
    const TeEstimate estimate = EstimateWholeGrid(t, g, settings);
    NoteLimits(estimate, messages);
    return estimate;
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(std::string("Cannot estimate Te: ") + error.what() + ".");
    return std::nullopt;
  }
}

std::string EstimateLine(const TeEstimate& e) {
  const std::string ratio = Format(", load ratio F %.2f", e.loadRatio);
  // At an end of the range the line gives that end instead of te and its error. The upper end is
  // tested first and would win if both flags were set.
  if (e.atUpperBound) {
    return Format("Te at least %.0f km (the most a %.0f km window resolves)", e.range.high / 1000.0,
                  e.windowLength / 1000.0) + ratio;
  }
  if (e.atLowerBound) {
    return Format("Te at most %.1f km (the least the grid's node spacing resolves)", e.range.low / 1000.0) +
           ratio;
  }
  return Format("Te %.1f km \u00b1 %.1f km", e.te / 1000.0, e.teError / 1000.0) + ratio;
}

std::string CoherenceTable(const TeEstimate& e) {
  std::string text = "wavelength_km observed predicted error fitted\n";
  for (std::size_t a = 0; a < e.bins.size(); ++a) {
    const CoherenceBin& b = e.bins[a];
    // Split into two calls because Format takes at most three numbers. The factor 1 - 1e-12 keeps
    // an annulus lying exactly on the limit in the band despite rounding: at 50000 m it gives way
    // by 0.00000005 m.
    text += Format("%.2f %.4f ", b.wavelength / 1000.0, b.coherence) +
            Format("%.4f %.4f ", e.predicted[a], b.error) +
            (b.wavelength >= e.shortestFitted * (1.0 - 1e-12) ? "yes\n" : "no\n");
  }
  return text;
}

std::optional<MapGrid> TeMapFromSources(IGridSource& topography, IGridSource& bouguer,
                                        const TeMapSettings& windows, MapQuantity quantity,
                                        const EstimateSettings& settings, IMessages& messages,
                                        double seaWater) {
  spectral::PlanarGrid t, g;
  if (!ReadBoth(topography, bouguer, settings.plate.crust, seaWater, messages, t, g)) {
    return std::nullopt;
  }
  TeMap map;
  try {
    std::optional<TeMap> made = EstimateTeMap(t, g, windows, settings, &messages);
    // Cancelling returns without a message from here, unlike the failure caught below.
    if (!made) return std::nullopt;  // cancelled
    map = std::move(*made);
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(std::string("Cannot map Te: ") + error.what() + ".");
    return std::nullopt;
  }
  const std::size_t windowsCount = map.te.nx * map.te.ny;
  messages.ShowNote(Format("%.0f windows of %.0f km; Te resolvable in them %.1f km", static_cast<double>(windowsCount),
                           windows.window / 1000.0, map.range.low / 1000.0) +
                    Format(" to %.1f km.", map.range.high / 1000.0));
  if (map.bounded > 0) {
    messages.ShowNote(Format("%.0f windows blank: their Te ran to an end of the range the window resolves.",
                             static_cast<double>(map.bounded)));
  }
  if (map.beyondQuarter > 0) {
    messages.ShowNote(Format("Warning: in %.0f windows the transition wavelength exceeds a quarter of the "
                             "window (Te biased upward there).",
                             static_cast<double>(map.beyondQuarter)));
  }
  // A reference into map, not a copy, so map has to stay alive and unmoved until the values are
  // written out below.
  const spectral::PlanarGrid& chosen =
      quantity == MapQuantity::kTe ? map.te : quantity == MapQuantity::kTeError ? map.teError : map.loadRatio;
  MapGrid out;
  const GridGeometry& source = topography.Geometry();
  out.geometry.ncol = static_cast<std::uint32_t>(chosen.nx);
  out.geometry.nrow = static_cast<std::uint32_t>(chosen.ny);
  out.geometry.dx = chosen.dx;
  out.geometry.dy = chosen.dy;
  // The spacing comes from the map of windows but the origin from the source, moved by the map's
  // offset: an xmin of 100000 m with an offset of 50000 m gives 150000 m.
  out.geometry.xmin = source.xmin + map.offsetX;
  out.geometry.ymin = source.ymin + map.offsetY;
  out.geometry.pixelRegistered = source.pixelRegistered;
  out.geometry.coordinateSystem = source.coordinateSystem;
  out.geometry.xyUnit = source.xyUnit;
  // A Te of 24800 m becomes 24.8, while the load ratio has no unit and keeps its value. NaN times
  // the scale is still NaN, so blank windows stay blank.
  const double scale = quantity == MapQuantity::kLoadRatio ? 1.0 : 1e-3;  // Te in km
  out.values.resize(chosen.values.size());
  for (std::size_t n = 0; n < chosen.values.size(); ++n) {
    out.values[n] = static_cast<float>(chosen.values[n] * scale);
  }
  return out;
}

// For callers with nothing to describe but the program; the other overload does the writing.
bool WriteMapGrid(const MapGrid& map, GridFormat format, const std::string& fileName,
                  MapQuantity quantity, IMessages& messages) {
  ResultDescription made;
  made.program = "Palvick";
  return WriteMapGrid(map, format, fileName, quantity, made, messages);
}

bool WriteMapGrid(const MapGrid& map, GridFormat format, const std::string& fileName,
                  MapQuantity quantity, const ResultDescription& made, IMessages& messages) {
  // Works on a copy, because the quantity and units follow from the map and replace whatever the
  // caller had set.
  ResultDescription description = made;
  description.quantity = quantity == MapQuantity::kTe        ? "elastic thickness"
                         : quantity == MapQuantity::kTeError ? "elastic thickness uncertainty"
                                                             : "internal load ratio F";
  description.units = quantity == MapQuantity::kLoadRatio ? "1" : "km";
  description.standardName.clear();  // CF names none of them
  const auto writer = MakeGridWriter(format, description, messages);
  if (writer == nullptr) {
    messages.ShowMessage("Error by opening file " + fileName);
    return false;
  }
  ResultExtremes extremes;
  ExtremesOfResults found;
  for (const float v : map.values) {
    // Blank nodes are NaN and must not enter the extremes. These are gathered before the file is
    // opened, since Begin takes them ahead of the rows.
    if (std::isfinite(v)) found.Add(v);
  }
  extremes = found.Get();
  OutputFile file;
  if (!file.Open(fileName)) {
    messages.ShowMessage("Error by opening file " + fileName);
    return false;
  }
  // The calls depend on this order, and the first failure skips the rest. The writer was made with
  // the same messages, so no text is added here.
  if (!writer->Begin(map.geometry, extremes, file) ||
      !writer->WriteRows(0, map.geometry.nrow, map.values) || !writer->Finish()) {
    return false;
  }
  // Comes after Finish, so that whatever the writer still adds at its end belongs to the committed
  // file.
  if (!file.Commit()) {
    messages.ShowMessage("Error by writing file " + fileName);
    return false;
  }
  return true;
}

}  // namespace palvick::estimation
