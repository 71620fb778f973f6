/*
 * Computes the crust models, their gravity corrections and grid files over arrays held by the
 * caller, one function for each kind of request. LocalQuantity takes every column on its own,
 * shared out in bands over threads by InBands; Flex puts those loads into the caller's out and
 * lets the plate operator write the root over them; Correction builds the masses' surface with one
 * of the two and turns it into gravity. A grid in degrees goes through a local plane and is
 * sampled back, or to OnSphere, which copies the inputs for the global run. A cancel or a refusal
 * told through messages returns false, and misuse of a call throws. When false is returned, out
 * may already be partly written.
 */
#include "bindings/python/Facade.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

#include "formats/GridDetection.h"
#include "formats/GridWriter.h"
#include "formats/OutputFormats.h"
#include "formats/ResampledSource.h"
#include "models/global/GlobalModel.h"
#include "models/global/GlobalWindow.h"
#include "models/global/SphericalGravity.h"
#include "models/local/AiryModel.h"
#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "models/regional/MassLayer.h"
#include "models/regional/Prisms.h"
#include "platform/FloatChecks.h"
#include "platform/MemoryStatus.h"
#include "platform/StrToFloat.h"
#include "platform/UsableCpus.h"
#include "platform/files/RunOutput.h"
#include "request/Options.h"
#include "request/RunRequest.h"
#include "spectral/NodeStore.h"
#include "spectral/Padding.h"
#include "spectral/projection/Projection.h"

namespace palvick::facade {

namespace {

// Marks a node without a result. ColumnValue gives it when one of the column's inputs is NaN, and
// later steps test for it to keep the node blank.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Nodes of one band of the column models: small enough for a prompt cancel, large
// enough that a band's bookkeeping costs nothing beside its columns.
constexpr std::size_t kBandNodes = std::size_t{1} << 16;

// The result of one column, as the grid run computes it (ModelColumns::Read).
double ColumnValue(const Columns& columns, const ModelSetup& setup, Quantity quantity,
                   std::size_t k) {
  // The 0.0 that stands in for an absent mask only gets the column past the NaN test below; the
  // sea rule looks at Given() and not at this value.
  const double h = columns.heights.At(k);
  const double ice = columns.ice.At(k);
  const double sediments = columns.sediments.At(k);
  const double mask = columns.mask.Given() ? columns.mask.At(k) : 0.0;
  // A NaN mask has to leave here: it compares unequal to 0.0, so the rule below would take the
  // node for land.
  if (std::isnan(h) || std::isnan(ice) || std::isnan(sediments) || std::isnan(mask)) {
    return kNoValue;
  }
  // Without a mask the height decides between sea and land. With one, 0 is sea and all other
  // values are land, whatever the sign of the height.
  const SeaRule rule = !columns.mask.Given() ? SeaRule::kHeight
                       : mask == 0.0         ? SeaRule::kMaskSea
                                             : SeaRule::kMaskLand;
  const Column column{h, ice, sediments, WaterDepth(h, rule)};
  // Flexure falls to the Airy branch as well, which is where Flex gets its loads from when it asks
  // for kRet.
  const ColumnResult result = setup.kind == ModelKind::kPratt
                                  ? ComputePrattColumn(column, setup.airy, setup.model.densities)
                                  : ComputeAiryColumn(column, setup.airy, setup.model.densities);
  return ColumnQuantity(result, quantity);
}

// f(first, count) over bands of nodes on every core; the calling thread takes bands too
// and alone asks for the cancel and tells the progress, so that messages is only ever
// called from it. The first exception of any band is thrown here. False when cancelled.
template <typename F>
bool InBands(std::size_t nodes, IMessages& messages, F&& f) {
  // Rounded up so that a remainder gets a band: 65536 nodes make 1 band, 65537 make 2, and 0 nodes
  // make none.
  const std::size_t bands = (nodes + kBandNodes - 1) / kBandNodes;
  // The next band to hand out. It runs past bands, as each thread that finds no work left has
  // still added one, so the progress caps it before use.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  const auto work = [&](bool caller) {
    // Relaxed order is enough: the flag only ends the loops sooner. What the threads wrote becomes
    // visible to the caller through the joins.
    while (!stop.load(std::memory_order_relaxed)) {
      // Asked before each band the caller takes, so that a cancel is heard even when the
      // helpers have taken every band before the caller took one.
      if (caller) {
        // Bands handed out so far, a bound on the work done that rises steadily.
        messages.ReportProgress(std::min(std::min(next.load(), bands) * kBandNodes, nodes), nodes);
        // Helpers are not interrupted by a cancel. Each finishes the band it is in and sees stop
        // before taking another, so the wait is at most about one band.
        if (messages.CancelRequested()) {
          stop = true;
          break;
        }
      }
      // Each band number goes to exactly one thread, so the bands are disjoint and f may write its
      // nodes of the result without a lock.
      const std::size_t band = next.fetch_add(1);
      if (band >= bands) {
        break;
      }
      const std::size_t first = band * kBandNodes;
      // The last band takes what is left: of 70000 nodes, band 0 has 65536 and band 1, starting at
      // 65536, has 4464.
      const std::size_t count = std::min(kBandNodes, nodes - first);
      // An exception that left a thread's function would end the process, so it is caught here and
      // carried to the caller.
      try {
        f(first, count);
      } catch (...) {
        // exchange gives back the old value, so just the first thread to fail writes failure; it
        // needs no lock, as it is read after the joins.
        if (!failed.exchange(true)) {
          failure = std::current_exception();
        }
        stop = true;
        break;
      }
    }
  };
  const unsigned cores = UsableCpus();
  // The calling thread counts as one of the cores and as the taker of one band. With 8 cores and 3
  // bands there are min(7, 2) = 2 helpers; with one band there are none. The test on bands keeps 0
  // - 1 from wrapping round.
  const std::size_t helpers = std::min<std::size_t>(cores - 1, bands > 0 ? bands - 1 : 0);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    threads.emplace_back(work, false);
  }
  work(true);
  // The threads hold references to this function's locals and to f, so nothing below may return or
  // throw before all are joined.
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Looked at before stop, which a failure sets too: the other way round, an exception would come
  // out as a cancel.
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (stop) {
    return false;
  }
  // The caller may have left the loop when a helper took the last band, with its latest report
  // short of the end, so the full count is told once more.
  messages.ReportProgress(nodes, nodes);
  return true;
}

void CheckColumns(const Columns& columns) {
  const std::size_t nodes = columns.Nodes();
  // A layer given as a constant has no grid and so no size to match. The bands index all the
  // arrays with the same k, which is why the sizes must agree before a thread starts.
  if (columns.heights.size != nodes || (columns.ice.grid.Given() && columns.ice.grid.size != nodes) ||
      (columns.sediments.grid.Given() && columns.sediments.grid.size != nodes) ||
      (columns.mask.Given() && columns.mask.size != nodes)) {
    throw std::invalid_argument("The layers and the mask must have the heights' nodes");
  }
}

spectral::GridShape ShapeOf(const Columns& columns) {
  return {columns.nx, columns.ny, columns.dx, columns.dy};
}

// Whether a grid in degrees can be computed on one local plane, told as the grid run
// tells it. False after a message.
bool OnProjectedPlane(const Columns& columns, IMessages& messages) {
  if (!spectral::FitsFlatPlate(columns.degrees, messages)) {
    return false;
  }
  messages.ShowNote("The grid is in degrees: computed on an azimuthal equidistant plane "
                    "centred on it and sampled back at its nodes");
  return true;
}

// A grid on the local plane back at the degree grid's nodes, blank where blanks says.
bool AtDegreeNodes(const spectral::PlanarGrid& grid, const spectral::LocalPlane& plane,
                   const std::vector<bool>& blanks, std::span<double> out, IMessages& messages) {
  // The sampling fills the whole of out first and the blanks are laid over it after, so a node
  // blank before the projection ends as NaN whatever value the plane gave there. blanks must have
  // been taken from the same node grid.
  if (!spectral::SampleAtDegreeNodes(grid, plane, out, messages)) {
    return false;
  }
  for (std::size_t node = 0; node < blanks.size(); ++node) {
    out[node] = blanks[node] ? kNoValue : out[node];
  }
  return true;
}

// One of the steps of a call, its progress told as its share of the whole call, so that
// a bar moves once from start to end; everything else passes through.
// The flexural root (or level) as steps first and first + 1 of steps.
bool Flex(const Columns& columns, const ModelSetup& setup, bool depth, std::span<double> out,
          IMessages& messages, std::size_t first, std::size_t steps) {
  // The loads, the columns' rock-equivalent heights, go where the root will be: the
  // operator writes the root over them.
  StepMessages loads(messages, first, steps);
  // kRet is computed into out as scratch. The caller's span therefore holds loads, not a result,
  // until the flexing below has run.
  if (!LocalQuantity(columns, setup, Quantity::kRet, out, loads)) {
    return false;
  }
  // A copy, since setup is the caller's. The plate's densities are taken from the Airy settings,
  // so the loads and the plate cannot disagree about them; values set in setup.plate for rho and
  // delrho have no effect.
  regional::FlexureSettings flexure = setup.plate;
  flexure.rho = setup.airy.rho;
  flexure.delrho = setup.airy.delrho;
  // A grid in degrees is flexed on its local plane and sampled back, as the grid run does.
  spectral::GridShape shape = ShapeOf(columns);
  std::optional<spectral::ProjectedGrid> onPlane;
  std::vector<bool> blanks;
  if (columns.inDegrees) {
    if (!OnProjectedPlane(columns, messages)) {
      return false;
    }
    // Noted while out still holds the loads at the degree nodes. After the sampling back, the
    // blanks could no longer be told from out.
    blanks = spectral::BlankNodes(out);
    onPlane = spectral::ProjectToPlane(columns.degrees, out,
                                       spectral::LocalProjection::kEquidistant, messages);
    if (!onPlane) {
      return false;
    }
    // The plane has its own counts of nodes and its own spacing, so the margin and the operator
    // must be given this shape and not the degree grid's.
    shape = onPlane->grid.Shape();
  }
  // Worked out last, from the densities set above and from the shape that will really be flexed.
  flexure.marginMetres = regional::FlexureMarginOver(flexure, shape);
  // A view over memory that exists already, either the plane's values or out itself, so the root
  // written into the store needs no copy on the plain path.
  spectral::NodeStore store = onPlane ? spectral::NodeStore::View(onPlane->grid.values)
                                      : spectral::NodeStore::View(out);
  StepMessages flexing(messages, first + 1, steps);
  if (!Telling(messages, [&] { return regional::FlexInPlace(store, shape, flexure, flexing); })) {
    return false;
  }
  if (onPlane && !AtDegreeNodes(onPlane->grid, onPlane->plane, blanks, out, messages)) {
    return false;
  }
  // The level of the flexed surface is the compensation depth less the root: with depthComp -30000
  // and a root of 5000 it is -35000. Done after the sampling back, so on the degree nodes for a
  // projected grid; blank nodes go round the checked subtraction.
  if (depth) {
    for (double& value : out) {
      value = std::isnan(value) ? kNoValue : CheckedSubtract(setup.airy.depthComp, value);
    }
  }
  return true;
}

}  // namespace

// Turns a value in SI units into the unit of the option table. name finds the option, while
// parameter is just the wording for the messages. An unknown name is a mistake of the calling code
// and gives logic_error; a doubtful value gives invalid_argument.
double FromSi(const std::string& name, const std::string& parameter, double value) {
  const Option* option = FindOption(name);
  if (option == nullptr) {
    throw std::logic_error("no option " + name);
  }
  char given[32];
  std::snprintf(given, sizeof given, "%.6g", value);
  // Both units are a thousandth of the SI number: 2670 kg/m³ becomes 2.67 and 30000 m becomes 30.
  // A density such as 2.67 that the table finds plausible as it stands is refused, with the hint
  // that it means 2670. Zero is the same in both units and passes.
  if (option->unit == "g/cm³" || option->unit == "km") {
    // The table doubts a density too large for g/cm3; one it takes for a density in g/cm3
    // was not given in kg/m3.
    if (option->unit == "g/cm³" && option->doubt != nullptr && value != 0.0 &&
        option->doubt(value).empty()) {
      char meant[32];
      std::snprintf(meant, sizeof meant, "%.6g", value * 1000.0);
      throw std::invalid_argument(parameter + " " + given +
                                  " kg/m³ looks like g/cm³; Palvick's module takes kg/m³ (" +
                                  given + " g/cm³ is " + meant + " kg/m³)");
    }
    return value / 1000.0;
  }
  // Other units are passed on unchanged, so the doubt is asked about the very value given. An
  // empty text means there is none.
  if (option->doubt != nullptr) {
    if (const std::string doubt = option->doubt(value); !doubt.empty()) {
      throw std::invalid_argument(parameter + " " + given + " " + doubt);
    }
  }
  return value;
}

namespace {

// The request text fills as the option table reads it for name.
RunRequest ReadByTable(const std::string& name, const std::string& parameter,
                       const std::string& text) {
  const Option* option = FindOption(name);
  if (option == nullptr || option->fill == nullptr) {
    throw std::logic_error("no option " + name + " to read");
  }
  RunRequest request;
  // fill returns the text of what is wrong, empty when the option was read. Going through it keeps
  // the words accepted here the same as the option's own.
  if (const std::string problem = option->fill(text, request, TFormatSettings{});
      !problem.empty()) {
    throw std::invalid_argument(parameter + " " + problem);
  }
  return request;
}

}  // namespace

// Here the exception is the whole answer: the request that was filled is dropped.
void CheckByTable(const std::string& name, const std::string& parameter,
                  const std::string& text) {
  (void)ReadByTable(name, parameter, text);
}

int TermsOf(const std::string& text) { return ReadByTable("--terms", "terms", text).model.terms; }

ModelSetup MakeSetup(ModelKind kind, double depthComp, double rho, double delrho,
                     const LayerDensities& densities, double teMetres, double young,
                     double poisson, double gravity, const std::string& padding, bool sediments) {
  // NaN stands for a density that was not given. It is asked for only with a sediment layer, so
  // other calls may leave it out.
  if (sediments && std::isnan(densities.sediments)) {
    throw std::invalid_argument("A sediment layer needs its density (--sediment-density)");
  }
  // An empty name means no choice: it is neither checked here nor set below, and the plate keeps
  // its default padding. A name has to pass this check before it is turned into a padding below,
  // where the result is used without a test.
  if (!padding.empty()) {
    CheckByTable("--padding", "padding", padding);
  }
  ModelSetup setup;
  setup.kind = kind;
  setup.airy.depthComp = depthComp;
  setup.airy.rho = rho;
  // The sign is dropped, so a contrast given as -0.4 or as 0.4 yields the same setup.
  setup.airy.delrho = std::fabs(delrho);
  // Derived from rho once, here. Code that changes airy.rho afterwards has to set this again, or
  // the two no longer belong together.
  setup.airy.rhoMinusWater = CheckedSubtract(rho, rhoWater);
  setup.model.densities = densities;
  setup.plate.te = teMetres;
  setup.plate.young = young;
  setup.plate.poisson = poisson;
  setup.plate.gravity = gravity;
  if (!padding.empty()) {
    setup.plate.padding = *spectral::PaddingFromName(padding);
  }
  return setup;
}

bool LocalQuantity(const Columns& columns, const ModelSetup& setup, Quantity quantity,
                   std::span<double> out, IMessages& messages) {
  CheckColumns(columns);
  if (out.size() != columns.Nodes()) {
    throw std::invalid_argument("The result must have the heights' nodes");
  }
  // Bare heights under the Airy model: the model's own rule for a height (ComputeAiry),
  // which ColumnLoad gives to the bit without layers, in a loop of one kind of height.
  const bool bare = setup.kind == ModelKind::kAiry && !columns.ice.grid.Given() &&
                    columns.ice.constant == 0.0 && !columns.sediments.grid.Given() &&
                    columns.sediments.constant == 0.0 && !columns.mask.Given() &&
                    setup.model.densities.water == rhoWater &&
                    (quantity == Quantity::kRoot || quantity == Quantity::kDepth);
  // ComputeAiry is handed the height and setup.airy and nothing else. A layer, a mask or another
  // water density would be silently ignored on this path, so each of them must be ruled out by
  // bare; a new input to the columns needs its own condition there.
  if (bare) {
    const bool root = quantity == Quantity::kRoot;
    // Compiled once for float and once for double heights, so the type is chosen a single time and
    // not at each node.
    const auto heights = [&](auto* h) {
      return InBands(columns.Nodes(), messages, [&, h](std::size_t first, std::size_t count) {
        for (std::size_t k = first; k < first + count; ++k) {
          const double height = h[k];
          if (std::isnan(height)) {
            out[k] = kNoValue;
            continue;
          }
          const AiryResult airy = ComputeAiry(height, setup.airy);
          out[k] = root ? airy.airyRoot : airy.airyDepth;
        }
      });
    };
    // single tells which type the untyped data points to; the cast must follow it.
    return columns.heights.single
               ? heights(static_cast<const float*>(columns.heights.data))
               : heights(static_cast<const double*>(columns.heights.data));
  }
  return InBands(columns.Nodes(), messages, [&](std::size_t first, std::size_t count) {
    for (std::size_t k = first; k < first + count; ++k) {
      out[k] = ColumnValue(columns, setup, quantity, k);
    }
  });
}

// Two steps in all: the loads are step 0 and the flexing step 1, each with its share of the
// progress.
bool FlexuralQuantity(const Columns& columns, const ModelSetup& setup, bool depth,
                      std::span<double> out, IMessages& messages) {
  return Flex(columns, setup, depth, out, messages, 0, 2);
}

// Works in three stages: the surface of the masses is put into out, carried to a local plane if
// the grid is in degrees, and then pulled by prisms or by the series. With a Bouguer anomaly
// given, the result is that anomaly less the correction.
bool Correction(const Columns& columns, const ModelSetup& setup, GravityMethod method, int terms,
                double observationHeight, Values bouguer, std::span<double> out,
                IMessages& messages) {
  CheckColumns(columns);
  if (bouguer.Given() && bouguer.size != columns.Nodes()) {
    throw std::invalid_argument("The Bouguer anomaly must have the heights' nodes");
  }
  const bool pratt = setup.kind == ModelKind::kPratt;
  // The masses' surfaces: Pratt's solid surface with the density contrast of the column
  // below it; the compensation surface of the others. The surface goes where the
  // correction will be, which the series writes over it row by row.
  const bool flexed = setup.kind == ModelKind::kFlexure;
  // Flex uses two steps of its own, 0 and 1, which leaves step 2 for the gravity. The other models
  // have one step for the surface and step 1 for the gravity, so the gravity is at steps - 1 in
  // both cases.
  const std::size_t steps = flexed ? 3 : 2;
  StepMessages surfaces(messages, 0, steps);
  std::vector<double> contrast;
  if (pratt) {
    contrast.resize(columns.Nodes());
    if (!LocalQuantity(columns, setup, Quantity::kDensityContrast, contrast, surfaces)) {
      return false;
    }
    // A node without a contrast is blanked in the surface too, even if its height is known, so
    // that both arrays of the layer have their blanks at the same nodes.
    for (std::size_t k = 0; k < out.size(); ++k) {
      out[k] = std::isnan(contrast[k]) ? kNoValue : columns.heights.At(k);
    }
  } else if (flexed) {
    // Asks for the level and not the root, since the layer is made from the depth of the surface.
    if (!Flex(columns, setup, true, out, messages, 0, steps)) {
      return false;
    }
  } else if (!LocalQuantity(columns, setup, Quantity::kDepth, out, surfaces)) {
    return false;
  }
  StepMessages summing(messages, steps - 1, steps);
  // A grid in degrees: the masses' surfaces on the local plane, the correction computed
  // there and sampled back at the nodes, as the grid run does.
  std::optional<spectral::ProjectedGrid> surfaceOnPlane;
  std::optional<spectral::ProjectedGrid> contrastOnPlane;
  spectral::PlanarGrid correctionOnPlane;
  std::vector<bool> blanks;
  spectral::GridShape shape = ShapeOf(columns);
  if (columns.inDegrees) {
    if (!OnProjectedPlane(columns, messages)) {
      return false;
    }
    // Has to be taken before out is written over. For Pratt one set of blanks is enough, as the
    // surface was made NaN wherever the contrast is.
    blanks = spectral::BlankNodes(out);
    surfaceOnPlane = spectral::ProjectToPlane(columns.degrees, out,
                                              spectral::LocalProjection::kEquidistant, messages);
    if (!surfaceOnPlane) {
      return false;
    }
    if (pratt) {
      // The same degree grid and projection as for the surface: the layer takes both under one
      // shape and pairs them node by node.
      contrastOnPlane = spectral::ProjectToPlane(
          columns.degrees, contrast, spectral::LocalProjection::kEquidistant, messages);
      if (!contrastOnPlane) {
        return false;
      }
    }
    shape = surfaceOnPlane->grid.Shape();
    // On the plane the correction gets a grid of its own; out has the degree grid's nodes and
    // cannot hold the plane's.
    correctionOnPlane = spectral::PlanarGrid(shape.nx, shape.ny, shape.dx, shape.dy);
  }
  spectral::NodeStore surface = surfaceOnPlane ? spectral::NodeStore::View(surfaceOnPlane->grid.values)
                                               : spectral::NodeStore::View(out);
  // Without Pratt contrast is empty and so is this view; it is handed to PrattLayer alone.
  spectral::NodeStore contrastStore = contrastOnPlane
                                          ? spectral::NodeStore::View(contrastOnPlane->grid.values)
                                          : spectral::NodeStore::View(contrast);
  // The series writes the correction over the surface's store on the nodes themselves.
  spectral::NodeStore planeCorrection = spectral::NodeStore::View(correctionOnPlane.values);
  // correction and pulled are the same memory in two forms, a store for the series and a span for
  // the prisms. Their choices must stay in step, or one of the methods would leave its result
  // where nothing reads it.
  spectral::NodeStore& correction = surfaceOnPlane ? planeCorrection : surface;
  std::span<double> pulled = surfaceOnPlane ? std::span<double>(correctionOnPlane.values) : out;
  // Built on the local stores above, which must therefore live until the gravity has been
  // computed. On the nodes themselves the layer's surface is also the place of the result, so what
  // is needed from the layer has to be read before it is overwritten.
  const regional::MassLayer layer =
      pratt ? regional::PrattLayer({.store = &surface}, {.store = &contrastStore}, shape,
                                   setup.airy.depthComp)
            : regional::CompensationLayer(surface, shape, setup.airy.depthComp, setup.airy.delrho);
  const bool done = Telling(messages, [&]() -> bool {
    if (method == GravityMethod::kPrisms) {
      // One station over each node of the layer, all at the same height, in the order of the
      // nodes, so that pulls can be copied back by index.
      std::vector<regional::Station> over(layer.Nodes());
      for (std::size_t j = 0; j < layer.ny; ++j) {
        for (std::size_t i = 0; i < layer.nx; ++i) {
          over[j * layer.nx + i] = {layer.X(i), layer.Y(j), observationHeight};
        }
      }
      std::optional<std::vector<double>> pulls =
          regional::LayerGravityByPrisms(layer, over, summing);
      if (!pulls) {
        return false;
      }
      // The prisms return their values in a vector of their own, so the surface is still whole
      // here. Each node is asked for its blank before its value is written, since pulled may be
      // the surface itself.
      for (std::size_t node = 0; node < layer.Nodes(); ++node) {
        pulled[node] = layer.Blank(node) ? kNoValue : (*pulls)[node];
      }
      return true;
    }
    regional::SeriesSettings series;
    series.terms = terms;
    series.observationLevel = observationHeight;
    // Taken while the surface is intact, because the series may write over it.
    const regional::LayerMeans means = regional::MeansOf(layer);
    if (pratt) {
      // Pratt's masses reach up to the topography, as in the grid run.
      if (const auto raised = regional::RaiseAboveTheMasses(means.highestUpper, series)) {
        messages.ShowNote(*raised);
      }
    }
    // Follows the step that puts the observation level above Pratt's masses, as the margin is
    // derived from the series' settings.
    series.marginDepths = regional::SeriesMarginOver(layer, series, setup.airy.depthComp);
    const std::optional<regional::SeriesSummary> summary =
        regional::LayerGravityInto(layer, means, series, summing, {}, correction);
    if (!summary) {
      return false;
    }
    messages.ShowNote(regional::SeriesNote(*summary, series));
    return true;
  });
  if (!done) {
    return false;
  }
  if (surfaceOnPlane && !AtDegreeNodes(correctionOnPlane, surfaceOnPlane->plane, blanks, out,
                                       messages)) {
    return false;
  }
  // Comes after the sampling back, so both sides are on the heights' nodes. An anomaly of -120
  // with a correction of -150 gives 30; a NaN on either side stays NaN.
  if (bouguer.Given()) {
    for (std::size_t k = 0; k < out.size(); ++k) {
      out[k] = bouguer.At(k) - out[k];
    }
  }
  return true;
}

std::unique_ptr<IGridSource> OpenGrid(const std::string& path, int band,
                                      const std::string& variable, bool lengths,
                                      IMessages& messages) {
  GridOpenOptions options;
  options.band = band;
  options.variable = variable;
  options.lengths = lengths;
  FileOutcome opened;
  std::unique_ptr<IGridSource> source =
      OpenGridSource(path, messages, options, nullptr, &opened);
  if (source == nullptr && opened.Done()) {
    // As the runs end a grid refused for its content; a file that could not be opened has
    // said so with its reason.
    messages.ShowMessage("Error by opening file " + path);
  }
  return source;
}

// Fills values from the top row of the source down, a band at a time, with blanks turned into NaN.
// values must have room for all of the source's nodes; after false the rows not reached are left
// as they were.
bool ReadSource(IGridSource& source, std::span<float> values, IMessages& messages) {
  const GridGeometry& geometry = source.Geometry();
  // About 65536 nodes at a time, but no less than the source's block of rows. With 1000 columns
  // that is 65 rows, or 256 if the blocks have 256; a row longer than 65536 would divide to 0, so
  // at least one row is read.
  const std::uint32_t step = std::max<std::uint32_t>(
      source.BlockRows(),
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandNodes / geometry.ncol)));
  for (std::uint32_t row = 0; row < geometry.nrow; row += step) {
    const std::uint32_t rows = std::min(step, geometry.nrow - row);
    const std::span<float> band = values.subspan(std::size_t{row} * geometry.ncol,
                                                 std::size_t{rows} * geometry.ncol);
    if (source.ReadRows(row, rows, ColumnSpan{}, band, nullptr) == BandRead::kShort) {
      return false;  // told by the source
    }
    for (float& value : band) {
      value = IsBlankValue(value) ? std::numeric_limits<float>::quiet_NaN() : value;
    }
    messages.ReportProgress(std::uint64_t{row + rows} * geometry.ncol, geometry.Nodes());
    // Asked after the last band too, so a cancel that late still makes the call return false.
    if (messages.CancelRequested()) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> WriteFormatNames() {
  std::vector<std::string> names;
  for (const OutputFormat& format : ResultGridFormats()) {
    names.emplace_back(format.name);
  }
  return names;
}

// An empty string covers both a path that chooses no format and one that chooses a table, which is
// no grid.
std::string FormatChosenBy(const std::string& path) {
  const OutputFormat* format = OutputFormatChosenBy(path);
  return format != nullptr && format->outputType != OutputType::kTable ? std::string(format->name) : std::string();
}

// Writes a grid in bands, narrowed to float. The writer is made and the extremes are gathered
// before the file is opened, so an unknown format or a wrong count of values leaves no output
// begun, and the file is committed only after all rows and the writer's ending have succeeded.
bool WriteGridFile(const std::string& path, const std::string& formatName,
                   const GridGeometry& geometry, Values values, const std::string& quantity,
                   const std::string& units, const std::string& settings, IMessages& messages) {
  const OutputFormat* format = FindOutputFormat(formatName);
  if (format == nullptr || format->outputType == OutputType::kTable) {
    std::string names;
    for (const std::string& name : WriteFormatNames()) {
      names.append(names.empty() ? "" : "|").append(name);
    }
    messages.ShowMessage("Grid format '" + formatName + "' is none of " + names);
    return false;
  }
  if (values.size != geometry.Nodes()) {
    throw std::invalid_argument("The values must be the grid's nodes");
  }
  const ResultDescription description{quantity, units, settings, "Palvick " PALVICK_VERSION};
  std::unique_ptr<IGridWriter> writer = MakeGridWriter(format->gridFormat, description, messages);
  if (writer == nullptr) {
    messages.ShowMessage("Error by opening file " + path);
    return false;
  }
  // Results that are not finite are blank, as a run hands them to its writer.
  const auto narrowed = [&values](std::size_t k) {
    // Infinite values become blank before the checked narrowing sees them. The extremes and the
    // rows both go through this, so the range told to the writer is that of the floats written,
    // not of the doubles given.
    const double value = values.At(k);
    return std::isfinite(value) ? CheckedNarrowToFloat(value)
                                : std::numeric_limits<float>::quiet_NaN();
  };
  ResultExtremes extremes;
  // A second pass over all values, made just for writers that must know the range at Begin, before
  // the first row.
  if (writer->NeedsExtremes()) {
    ExtremesOfResults all;
    for (std::size_t k = 0; k < values.size; ++k) {
      all.Add(narrowed(k));
    }
    extremes = all.Get();
  }
  OutputFile output;
  if (!OpenRunOutput(output, path, messages) || !writer->Begin(geometry, extremes, output)) {
    return false;
  }
  // With 3000 columns a band has 21 rows; a row longer than 65536 nodes is still written as one
  // band.
  const std::uint32_t step =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandNodes / geometry.ncol));
  std::vector<float> band;
  bool written = true;
  for (std::uint32_t row = 0; written && row < geometry.nrow; row += step) {
    const std::uint32_t rows = std::min(step, geometry.nrow - row);
    const std::size_t first = std::size_t{row} * geometry.ncol;
    band.resize(std::size_t{rows} * geometry.ncol);
    for (std::size_t k = 0; k < band.size(); ++k) {
      band[k] = narrowed(first + k);
    }
    written = writer->WriteRows(row, rows, band);
    messages.ReportProgress(first + band.size(), geometry.Nodes());
    if (messages.CancelRequested()) {
      return false;  // the unfinished file goes with its owner
    }
  }
  // The order of the tests matters: a failed row skips Finish, and a failed Finish skips the
  // commit.
  return written && writer->Finish() && CommitRunOutput(true, output, path, messages);
}

// dx and dy are set only when true is returned; after a refusal they keep what the caller had in
// them.
bool FlatEarthSpacing(std::size_t nlon, std::size_t nlat, double lon0, double lat0, double dlon,
                      double dlat, const std::string& coordinateSystem, double& dx, double& dy,
                      IMessages& messages) {
  const spectral::DegreeGrid degrees{nlon, nlat, lon0, lat0, dlon, dlat, 0.0, coordinateSystem};
  if (!spectral::FitsFlatPlate(degrees, messages)) {
    return false;
  }
  const spectral::FlatEarthScale flat = spectral::FlatEarth(degrees);
  char latitude[32];
  std::snprintf(latitude, sizeof latitude, "%.6g", flat.latitude);
  char error[32];
  // The error is a fraction, told in per cent with two digits: 0.0123 gives 1.2 %.
  std::snprintf(error, sizeof error, "%.2g %%", 100.0 * flat.worstScaleError);
  messages.ShowNote(std::string("Flat earth at latitude ") + latitude + ": worst scale error " +
                    error);
  dx = flat.dx;
  dy = flat.dy;
  return true;
}


namespace {

// Values in memory as a grid source, for the readers' resampling.
class ValuesSource final : public IGridSource {
 public:
  // Keeps the view and not the numbers, so the caller's array must outlive the source.
  ValuesSource(Values values, const GridGeometry& geometry)
      : values_(values), geometry_(geometry) {}
  const GridGeometry& Geometry() const override { return geometry_; }
  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    (void)statistics;
    // The count of columns the band is laid out with. It may be less than ncol, which is why the
    // values are indexed by the full row and the band by cols.
    const std::uint32_t cols =
        CheckBand(geometry_.ncol, geometry_.nrow, firstRow, rows, columns, band.size());
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < cols; ++i) {
        const double value =
            values_.At(std::size_t{firstRow + j} * geometry_.ncol + columns.first + i);
        // Inside the sources a blank is kBlankValue and not NaN; Resample turns it back into NaN
        // once the rows come out.
        band[std::size_t{j} * cols + i] =
            std::isfinite(value) ? CheckedNarrowToFloat(value) : kBlankValue;
      }
    }
    return BandRead::kComplete;
  }

 private:
  Values values_;
  GridGeometry geometry_;
};

}  // namespace

// Wraps the values as a source, puts the resampling source over it and reads one row of the target
// at a time straight into out. It runs within the call, so the view of the caller's values stays
// valid throughout.
void Resample(Values values, const GridGeometry& from, const GridGeometry& to,
              std::span<float> out) {
  if (values.size != from.Nodes() || out.size() != to.Nodes()) {
    throw std::invalid_argument("The values must be their grid's nodes");
  }
  const std::unique_ptr<IGridSource> source =
      MakeResampledSource(std::make_unique<ValuesSource>(values, from), to);
  for (std::uint32_t row = 0; row < to.nrow; ++row) {
    const std::span<float> band = out.subspan(std::size_t{row} * to.ncol, to.ncol);
    (void)source->ReadRows(row, 1, ColumnSpan{}, band, nullptr);
    for (float& value : band) {
      value = IsBlankValue(value) ? std::numeric_limits<float>::quiet_NaN() : value;
    }
  }
}

std::string TitleOf(ModelKind kind, Quantity quantity) { return QuantityTitle(kind, quantity); }

std::string UnitsOf(Quantity quantity) { return std::string(DescribeQuantity(quantity).units); }

namespace {

std::string Figure(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A layer as the run on the sphere takes it: none (empty) for a thickness of 0 everywhere.
std::vector<double> LayerOnSphere(const LayerValues& layer, std::size_t nodes) {
  // A constant of 0 and no layer are the same to the run, and the empty vector saves an array. Any
  // other constant is spread over all the nodes.
  if (!layer.grid.Given() && layer.constant == 0.0) {
    return {};
  }
  std::vector<double> values(nodes);
  for (std::size_t k = 0; k < nodes; ++k) {
    values[k] = layer.At(k);
  }
  return values;
}

}  // namespace

// Answers without a message and without computing, from the window alone. The registration is part
// of that window, so it has to be the one the run will use.
bool FlatPlateRefuses(const spectral::DegreeGrid& grid, bool pixel) {
  return global::BeyondFlatPlate(global::DegreeWindow{
      grid.nlon, grid.nlat, grid.lon0, grid.lat0, grid.dlon, grid.dlat,
      pixel ? spectral::sphere::Registration::kPixel : spectral::sphere::Registration::kNode});
}

// Gathers the columns into arrays of doubles for the global run and picks the output asked for
// from its result. The refusals, memory included, come before those arrays are made. A Bouguer
// anomaly counts only for the correction; for a root or a depth it is not read.
bool OnSphere(const Columns& columns, const ModelSetup& setup, const SphereSetup& sphere,
              SphereOutput output, Values bouguer, std::span<double> out, IMessages& messages) {
  CheckColumns(columns);
  return Telling(messages, [&] {
    if (!columns.inDegrees) {
      throw std::invalid_argument("The sphere takes a grid in degrees: a projected grid is computed on the plane only");
    }
    global::GlobalInputs inputs;
    inputs.grid.nx = columns.nx;
    inputs.grid.ny = columns.ny;
    inputs.grid.lon0 = columns.degrees.lon0;
    inputs.grid.lat0 = columns.degrees.lat0;
    inputs.grid.dlon = columns.degrees.dlon;
    inputs.grid.dlat = columns.degrees.dlat;
    inputs.grid.registration = sphere.pixel ? spectral::sphere::Registration::kPixel
                                            : spectral::sphere::Registration::kNode;
    const global::WindowPlacement placement = global::PlaceWindow(inputs.grid);
    const bool pratt = setup.kind == ModelKind::kPratt;

    // What the call holds at once, counted as the command line counts its run on the
    // sphere: the inputs and the result of the grid's nodes, the globe's surfaces, and the
    // correction's peak, beside the caller's own arrays.
    {
      // An Airy root or depth does without transforms, and the budget below does not hold it back.
      const bool transforms = setup.kind == ModelKind::kFlexure || output == SphereOutput::kCorrection;
      const std::size_t inputArrays = 1 + (columns.ice.grid.Given() ? 1 : 0) +
                                      (columns.sediments.grid.Given() ? 1 : 0) + (columns.mask.Given() ? 1 : 0);
      const double needed = global::SphereRunBytes(
          columns.Nodes(), inputArrays, placement.globe, pratt ? 2 : 1, output == SphereOutput::kCorrection,
          global::SphereSeriesSettings{.terms = sphere.terms}, pratt);
      const std::uint64_t available = AvailablePhysicalMemory();
      // The caller's figure comes first, then half of the available memory: with 16 GiB available
      // the budget is 8 GiB. An available size of 0 is taken as unknown and sets no limit.
      const std::uint64_t budget = sphere.memoryBytes != 0 ? sphere.memoryBytes
                                   : available != 0        ? available / 2
                                                           : UINT64_MAX;
      if (transforms && needed > static_cast<double>(budget)) {
        throw std::invalid_argument("The run on the sphere needs about " + Figure("%.3g", needed / 1073741824.0) +
                                    " GiB of memory, beyond the " +
                                    Figure("%.3g", static_cast<double>(budget) / 1073741824.0) +
                                    " GiB it may take (memory=, by default half the available memory)");
      }
    }
    if (pratt && output != SphereOutput::kCorrection) {
      throw std::invalid_argument("Pratt's columns on the sphere give the correction; their densities are the plane's");
    }

    const std::size_t nodes = columns.Nodes();
    std::vector<double> heights(nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
      heights[k] = columns.heights.At(k);
    }
    const std::vector<double> ice = LayerOnSphere(columns.ice, nodes);
    const std::vector<double> sediments = LayerOnSphere(columns.sediments, nodes);
    // The run's mask is 1 at sea, the module's 0 at sea.
    std::vector<double> sea(columns.mask.Given() ? nodes : 0);
    for (std::size_t k = 0; k < sea.size(); ++k) {
      const double mask = columns.mask.At(k);
      // NaN is tested first, as it would otherwise compare unequal to 0 and turn into land. Then 0
      // becomes 1 and any other value becomes 0.
      sea[k] = std::isnan(mask) ? kNoValue : mask == 0.0 ? 1.0 : 0.0;
    }
    inputs.heights = heights;
    inputs.ice = ice;
    inputs.sediments = sediments;
    inputs.seaMask = sea;

    global::GlobalRunSettings run;
    // Kinds other than Pratt and flexure run as Airy, the same fallback as in ColumnValue.
    run.model = pratt                                ? global::GlobalModel::kPratt
                : setup.kind == ModelKind::kFlexure ? global::GlobalModel::kFlexure
                                                    : global::GlobalModel::kAiry;
    run.balance = sphere.sphericalBalance ? global::Balance::kSphere : global::Balance::kFlat;
    run.radius = sphere.radius;
    run.airy = setup.airy;
    run.layers = setup.model.densities;
    run.shell.te = setup.plate.te;
    run.shell.young = setup.plate.young;
    run.shell.poisson = setup.plate.poisson;
    run.shell.gravity = setup.plate.gravity;
    run.series.terms = sphere.terms;
    run.series.observationHeight = sphere.observationHeight;
    run.series.threads = static_cast<int>(std::max(1u, UsableCpus()));  // as the command line counts them
    // The run computes gravity only when it is asked for here, so result->correction is read in
    // that case alone.
    run.correction = output == SphereOutput::kCorrection;
    const std::optional<global::GlobalRunResult> result = global::RunGlobalModel(inputs, run, messages);
    if (!result) {
      return false;
    }
    if (output == SphereOutput::kCorrection) {
      for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = bouguer.Given() ? bouguer.At(k) - result->correction[k] : result->correction[k];
      }
      return true;
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
      // The same rule as on the plane: the depth is depthComp less the root, so -30000 and a root
      // of 5000 give -35000.
      out[k] = output == SphereOutput::kDepth ? setup.airy.depthComp - result->root[k] : result->root[k];
    }
    // The correction's note tells the radius with the degree; a root alone tells it here.
    messages.ShowNote("Computed on the sphere of radius " + Figure("%.1f", sphere.radius) + " m.");
    return true;
  });
}

}  // namespace palvick::facade
