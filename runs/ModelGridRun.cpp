// The grid run of a model: heights and layers read in step, columns computed by the local
// model, and for a regional model the operator over the whole grid between the two.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runs/ModelRun.h"
#include "platform/files/OutputRoom.h"
#include "runs/regional/RegionalRun.h"
#include "runs/SphereGeometry.h"
#include "runs/global/GlobalRun.h"
#include "models/global/GlobalModel.h"
#include "models/global/SphericalBalance.h"
#include "models/global/SphericalGravity.h"
#include "formats/CoordinateSystems.h"
#include "formats/GridWindow.h"
#include "formats/ResampledSource.h"
#include "platform/FloatChecks.h"
#include "spectral/NodeStore.h"
#include "platform/files/ScratchIo.h"

namespace palvick {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// No ice sheet or sedimentary basin is thicker than this; a thickness beyond it is a unit
// mistake (a grid in millimetres) or a fill value no file declared as one.
constexpr double kThickestLayer = 100000.0;

// "node (12, 40) at x 512000, y 5041000": where a value was found.
std::string NodeText(const GridGeometry& geometry, std::size_t node) {
  const auto i = static_cast<std::uint32_t>(node % geometry.ncol);
  const auto j = static_cast<std::uint32_t>(node / geometry.ncol);
  const NodePosition at = NodeAt(geometry, i, j);
  char text[128];
  std::snprintf(text, sizeof text, "node (%u, %u) at x %.10g, y %.10g", i, j, at.x, at.y);
  return text;
}

std::string MetresText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g m", value);
  return text;
}

// One layer of the columns: a grid read in step with the heights, or a constant.
struct Layer {
  // Passes the grid's later messages on; declared first, so that it outlives the grid.
  std::unique_ptr<ForwardedMessages> told;
  std::unique_ptr<IGridSource> grid;
  double constant = 0.0;
  std::vector<float> band;
  std::string title;       // "Ice thickness", for messages; empty for no thickness
  std::string name;        // the grid's file
  // Nodes with a height that the layer leaves without a value, counted over whole rows
  // read in order from the first (the first pass over the grid) up to countedRows.
  std::uint32_t countedRows = 0;
  std::uint64_t blankUnderHeights = 0;

  // The layer's values of piece into band (grids only). A thickness that no column can
  // have is refused with its node (Exception).
  void Read(const GridPiece& piece, const GridGeometry& geometry) {
    if (grid == nullptr) {
      return;
    }
    band.resize(piece.Nodes());
    (void)grid->ReadRows(piece.firstRow, piece.rows, ColumnSpan{piece.firstCol, piece.cols}, band,
                         nullptr);
    if (title.empty()) {
      return;
    }
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      const float value = band[k];
      if (!IsBlankValue(value) && !(value >= 0.0f && value <= kThickestLayer)) {
        const std::size_t node = std::size_t{piece.firstRow + k / piece.cols} * geometry.ncol +
                                 piece.firstCol + k % piece.cols;
        throw Exception(
            ThicknessRefusal(value, "grid " + name + " at " + NodeText(geometry, node)));
      }
    }
  }
  // Counts the nodes of piece with a height (heights) that the layer leaves blank, once.
  void TallyBlanks(const GridPiece& piece, const GridGeometry& geometry,
                   std::span<const float> heights) {
    if (grid == nullptr || piece.firstRow != countedRows || piece.firstCol != 0 ||
        piece.cols != geometry.ncol) {
      return;
    }
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      blankUnderHeights += !IsBlankValue(heights[k]) && IsBlankValue(band[k]) ? 1 : 0;
    }
    countedRows += piece.rows;
  }
  // The note of the nodes the layer made blank, once every row was counted.
  void NoteBlanks(const GridGeometry& geometry, IMessages& messages) const {
    if (grid != nullptr && countedRows == geometry.nrow && blankUnderHeights > 0) {
      messages.ShowNote("Grid " + name + " has no value at " + std::to_string(blankUnderHeights) +
                        " of the nodes with a height: their results are blank");
    }
  }
  // The value at node k of the piece read; NaN for a blank node.
  double At(std::size_t k) const {
    if (grid == nullptr) {
      return constant;
    }
    return IsBlankValue(band[k]) ? kNoValue : band[k];
  }
  // Why a thickness is refused; where: "the constant given", or the grid and node.
  std::string ThicknessRefusal(double value, const std::string& where) const {
    return title + " " + MetresText(value) + " of " + where +
           (value < 0.0 ? " is negative: a layer's thickness is 0 or more"
                        : " is thicker than any layer (at most " + MetresText(kThickestLayer) +
                              "): is the grid in metres?");
  }
};
}  // namespace

// A layer's value at node k, as the plain kernel takes it: the blank value stays as it is.
struct GridLayer {
  const float* __restrict values;
  double operator()(std::size_t k) const { return values[k]; }
};
struct ConstantLayer {
  double value;
  double operator()(std::size_t) const { return value; }
};

// The settings the plain kernel needs.
struct PlainModel {
  const AirySettings& airy;
  const LayerDensities& densities;
};

// Plain-arithmetic forms of ComputeAiryColumn and ComputePrattColumn over a piece, the
// same operations in the same order as ColumnLoad and the column functions (with finite
// operands and results they give the same bits), the water decided as WaterDepth does.
// h holds the heights and receives the quantity in single precision (the blank value for
// a blank node), or with Out double, wide receives it in double precision (NaN for a
// blank node); false when a node needs the checked path.
template <bool kMask, Quantity kQuantity, typename Out, typename Ice, typename Sediments>
bool PlainColumns(const PlainModel& model, std::size_t nodes, float* __restrict h, Ice ice,
                  Sediments sediments, const float* __restrict mask, double* __restrict wide) {
  constexpr double kLargestDouble = std::numeric_limits<double>::max();
  constexpr float kLargestFloat = std::numeric_limits<float>::max();
  constexpr bool kPratt =
      kQuantity == Quantity::kDensity || kQuantity == Quantity::kDensityContrast;
  const LayerDensities& d = model.densities;
  const double waterDensity = d.water;
  const double iceDensity = d.ice;
  const double sedimentDensity = d.sediments;
  const double rho = model.airy.rho;
  const double rhoMinusWater = model.airy.rhoMinusWater;
  const double delrho = model.airy.delrho;
  const double depthComp = model.airy.depthComp;
  const double compensationDepth = -depthComp;
  const double columnMass = rho * compensationDepth;
  const double sedimentDeficit = rho - sedimentDensity;
  const int seaWaterDensity = waterDensity == rhoWater;
  // A term the checked path leaves out is added here as -0.0 (or taken away as +0.0),
  // which leaves every value as it is, the sign of a zero included: the operations are
  // chosen by selecting operands, not branches, so that the loop vectorises.
  int failed = 0;
  for (std::size_t k = 0; k < nodes; ++k) {
    const double height = h[k];
    const double iceThickness = ice(k);
    const double sedimentThickness = sediments(k);
    double water = height > 0.0 ? 0.0 : -height;
    int maskBlank = 0;
    if constexpr (kMask) {
      water = mask[k] == 0.0f ? (height < 0.0 ? -height : 0.0) : 0.0;
      maskBlank = mask[k] >= static_cast<float>(kBlankThreshold);
    }
    const int seaRule = (water == -height) & (height <= 0.0) & seaWaterDensity;
    const int hasWater = water != 0.0;
    const int hasIce = iceThickness != 0.0;
    const int hasSediments = sedimentThickness != 0.0;
    double load = height * (seaRule != 0 ? rhoMinusWater : rho);
    load = load + ((~seaRule & hasWater) != 0 ? water * waterDensity : -0.0);
    load = load + (hasIce != 0 ? iceThickness * iceDensity : -0.0);
    load = load - (hasSediments != 0 ? sedimentThickness * sedimentDeficit : 0.0);
    const double ret = load / rho;
    double value = 0.0;
    double other = 0.0;  // the other result the checked path computes, and so checks
    int columnExists = 1;  // Pratt's column has a thickness; the checked path refuses it
    if constexpr (kPratt) {
      double mass = columnMass - (hasWater != 0 ? waterDensity * water : 0.0);
      mass = mass - (hasIce != 0 ? iceDensity * iceThickness : 0.0);
      mass = mass - (hasSediments != 0 ? sedimentDensity * sedimentThickness : 0.0);
      const double thickness =
          (compensationDepth + height) - (hasSediments != 0 ? sedimentThickness : 0.0);
      columnExists = thickness > 0.0;
      const double density = mass / thickness;
      other = density - rho;
      value = kQuantity == Quantity::kDensity ? density : other;
    } else {
      const double root = load / delrho;
      other = depthComp - root;
      value = kQuantity == Quantity::kRoot ? root : kQuantity == Quantity::kDepth ? other : ret;
    }
    const int blank = (height >= kBlankThreshold) | (iceThickness >= kBlankThreshold) |
                      (sedimentThickness >= kBlankThreshold) | maskBlank;
    const int computed = (std::fabs(ret) <= kLargestDouble) &
                         (std::fabs(other) <= kLargestDouble) & columnExists;
    if constexpr (std::is_same_v<Out, float>) {
      const float result = static_cast<float>(value);
      const int fine = computed & (std::fabs(result) <= kLargestFloat);
      failed |= ~(blank | fine) & 1;
      h[k] = blank != 0 ? kBlankValue : result;
    } else {
      const int fine = computed & (std::fabs(value) <= kLargestDouble);
      failed |= ~(blank | fine) & 1;
      wide[k] = blank != 0 ? std::numeric_limits<double>::quiet_NaN() : value;
    }
  }
  return failed == 0;
}

// The columns of a grid: heights and layers read piece by piece, every quantity of the
// model computed. A regional model's root, once computed, is taken from it.
class ModelColumns {
 public:
  ModelColumns(IGridSource& heights, Layer ice, Layer sediments, Layer mask,
               const AirySettings& airy, const ModelSettings& model, ModelKind kind)
      : heights_(heights),
        ice_(std::move(ice)),
        sediments_(std::move(sediments)),
        mask_(std::move(mask)),
        airy_(airy),
        model_(model),
        kind_(kind) {}

  const GridGeometry& Geometry() const { return heights_.Geometry(); }
  std::uint32_t BlockRows() const { return heights_.BlockRows(); }

  // The root of a regional model, node by node from the first row (NaN for none).
  void SetRegionalRoot(spectral::NodeStore root) { regionalRoot_ = std::move(root); }
  // The Bouguer anomaly the residual is taken from, read once there is a correction.
  void SetBouguer(Layer bouguer) { bouguer_ = std::move(bouguer); }
  // The isostatic correction of every node (NaN for none).
  void SetCorrection(spectral::NodeStore correction) { correction_ = std::move(correction); }
  bool HasCorrection() const { return correction_.Size() != 0; }
  // The correction at stations, computed on the sphere with the columns (empty: none).
  void SetStationCorrections(std::vector<double> corrections) {
    stationCorrections_ = std::move(corrections);
  }
  std::vector<double>& StationCorrections() { return stationCorrections_; }
  // The geometry and radius a run on the sphere adds to its result's settings ("" on the
  // plane).
  void SetSphereSettings(std::string text) { sphereSettings_ = std::move(text); }
  const std::string& SphereSettings() const { return sphereSettings_; }

  // Which inputs beside the heights the columns have: a layer that is a grid or a constant
  // other than 0, a mask grid.
  bool HasIce() const { return ice_.grid != nullptr || ice_.constant != 0.0; }
  bool HasSediments() const { return sediments_.grid != nullptr || sediments_.constant != 0.0; }
  bool HasMask() const { return mask_.grid != nullptr; }

  // Reads piece's inputs as the run on the sphere takes them, NaN for a blank node: the
  // heights (h: room for them in single precision), and into the spans that are not empty
  // the ice and sediment thicknesses and the sea (1 where the mask says sea, 0 land).
  void ReadInputs(const GridPiece& piece, std::span<float> h, std::span<double> heights,
                  std::span<double> ice, std::span<double> sediments, std::span<double> sea) {
    (void)heights_.ReadRows(piece.firstRow, piece.rows, ColumnSpan{piece.firstCol, piece.cols}, h,
                            nullptr);
    ReadLayers(piece, h);
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      heights[k] = IsBlankValue(h[k]) ? kNoValue : h[k];
      if (!ice.empty()) {
        ice[k] = ice_.At(k);
      }
      if (!sediments.empty()) {
        sediments[k] = sediments_.At(k);
      }
      if (!sea.empty()) {
        const double mask = mask_.At(k);
        sea[k] = std::isnan(mask) ? kNoValue : (mask == 0.0 ? 1.0 : 0.0);
      }
    }
  }

  // Reads piece and gives one quantity of each node in single precision, the blank value
  // for none, as Read and narrowing would. A quantity the regional step stored is taken
  // from its store alone (its blanks are the columns'); the others by plain arithmetic
  // over the whole piece first, in a loop the compiler vectorises; a piece with any node
  // that is not finite is computed again through Read, which raises the error where there
  // is one.
  BandRead ReadQuantity(const GridPiece& piece, Quantity quantity, std::span<float> out) {
    if (Stored(quantity)) {
      return ReadStored(piece, quantity, out);
    }
    if (FromWholeGrid() || IsGravity(quantity)) {
      return ReadQuantityChecked(piece, quantity, out);
    }
    const BandRead read = heights_.ReadRows(piece.firstRow, piece.rows,
                                            ColumnSpan{piece.firstCol, piece.cols}, out, nullptr);
    ReadLayers(piece, out);
    if (!PlainPiece<float>(piece.Nodes(), quantity, out)) {
      return ReadQuantityChecked(piece, quantity, out);
    }
    return read;
  }

  // Reads piece and gives one quantity of each node in double precision, NaN for none,
  // as Read gives it: from its store, by the plain kernel (a local model's level and
  // load), or through Read. heights: room for the piece's heights.
  void ReadWide(const GridPiece& piece, Quantity quantity, std::span<float> heights,
                std::span<double> out) {
    if (Stored(quantity) && quantity != Quantity::kResidual) {
      const bool root = quantity == Quantity::kRoot || quantity == Quantity::kDepth;
      ReadStore(root ? regionalRoot_ : correction_, piece, out);
      if (quantity == Quantity::kDepth) {
        for (double& value : out.first(piece.Nodes())) {
          value = std::isnan(value) ? kNoValue : CheckedSubtract(airy_.depthComp, value);
        }
      }
      return;
    }
    if (!FromWholeGrid() && kind_ != ModelKind::kPratt &&
        (quantity == Quantity::kRet || quantity == Quantity::kDepth)) {
      (void)heights_.ReadRows(piece.firstRow, piece.rows, ColumnSpan{piece.firstCol, piece.cols},
                              heights, nullptr);
      ReadLayers(piece, heights);
      if (PlainPiece<double>(piece.Nodes(), quantity, heights, out.data())) {
        return;
      }
    }
    checked_.resize(piece.Nodes());
    (void)Read(piece, heights, checked_);
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      out[k] = ColumnQuantity(checked_[k], quantity);
    }
  }

  // Reads piece: its heights into h, each node's column results into results; a blank
  // node (no height, or a layer without a value) has NaN in every result.
  BandRead Read(const GridPiece& piece, std::span<float> h, std::span<ColumnResult> results) {
    const BandRead read = heights_.ReadRows(piece.firstRow, piece.rows,
                                            ColumnSpan{piece.firstCol, piece.cols}, h, nullptr);
    ReadLayers(piece, h);
    if (correction_.Size() != 0) {
      bouguer_.Read(piece, Geometry());
    }
    ReadStore(regionalRoot_, piece, rootBand_);
    ReadStore(correction_, piece, correctionBand_);
    const std::size_t ncol = Geometry().ncol;
    // k counts the piece's nodes, node the grid's.
    for (std::size_t row = 0, k = 0; row < piece.rows; ++row) {
      const std::size_t rowStart = std::size_t{piece.firstRow + row} * ncol + piece.firstCol;
      for (std::size_t node = rowStart; node < rowStart + piece.cols; ++node, ++k) {
        ColumnResult& result = results[k];
        const double iceThickness = ice_.At(k);
        const double sedimentThickness = sediments_.At(k);
        const double maskValue = mask_.grid != nullptr ? mask_.At(k) : 0.0;
        if (IsBlankValue(h[k]) || std::isnan(iceThickness) || std::isnan(sedimentThickness) ||
            std::isnan(maskValue)) {
          result = {kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};
          continue;
        }
        const SeaRule rule = mask_.grid == nullptr ? SeaRule::kHeight
                             : maskValue == 0.0    ? SeaRule::kMaskSea
                                                   : SeaRule::kMaskLand;
        const Column column{h[k], iceThickness, sedimentThickness, WaterDepth(h[k], rule)};
        if (kind_ == ModelKind::kPratt && !(airy_.depthComp < h[k] - sedimentThickness)) {
          throw Exception(PrattColumnRefusal(h[k] - sedimentThickness, node));
        }
        result = kind_ == ModelKind::kPratt ? ComputePrattColumn(column, airy_, model_.densities)
                                            : ComputeAiryColumn(column, airy_, model_.densities);
        if (correction_.Size() != 0) {
          result.correction = correctionBand_[k];
          // The Bouguer anomaly is blank where its grid is; NaN then makes the residual blank.
          result.residual =
              bouguer_.grid != nullptr ? bouguer_.At(k) - result.correction : kNoValue;
        }
        if (HasRegionalRoot()) {
          result.root = rootBand_[k];
          result.depth =
              std::isnan(result.root) ? kNoValue : CheckedSubtract(airy_.depthComp, result.root);
        }
      }
    }
    return read;
  }

  // Notes how many nodes with a height each layer grid made blank (once the whole grid
  // was read).
  void NoteLayerBlanks(IMessages& messages) const {
    for (const Layer* layer : {&ice_, &sediments_, &mask_}) {
      layer->NoteBlanks(Geometry(), messages);
    }
  }

 private:
  // Pratt's columns reach from the compensation depth up to their solid top (the sea floor
  // at sea, below any sediments): a depth at or above that top leaves no column.
  std::string PrattColumnRefusal(double top, std::size_t node) const {
    return "The compensation depth " + MetresText(airy_.depthComp) +
           " is not below the solid top of the column at " + NodeText(Geometry(), node) + ", " +
           MetresText(top) + ": Pratt's columns reach down from there to the compensation depth";
  }

  // The layers' values of piece, with the heights read into heights.
  void ReadLayers(const GridPiece& piece, std::span<const float> heights) {
    for (Layer* layer : {&ice_, &sediments_, &mask_}) {
      layer->Read(piece, Geometry());
      layer->TallyBlanks(piece, Geometry(), heights);
    }
  }

  // True when some quantity comes from a step over the whole grid (a regional root, the
  // correction); a local model's correction has no root, and its root and level are the
  // columns' own.
  bool FromWholeGrid() const { return HasRegionalRoot() || correction_.Size() != 0; }
  bool HasRegionalRoot() const { return regionalRoot_.Size() != 0; }

  // True when the quantity is the regional step's alone: the root and the level of a
  // regional model, the correction, the residual of a Bouguer grid.
  bool Stored(Quantity quantity) const {
    switch (quantity) {
      case Quantity::kRoot:
      case Quantity::kDepth:
        return regionalRoot_.Size() != 0;
      case Quantity::kCorrection:
        return correction_.Size() != 0;
      case Quantity::kResidual:
        return correction_.Size() != 0 && bouguer_.grid != nullptr;
      default:
        return false;
    }
  }

  // The store's values of piece's nodes (whole rows or not) into band; none without a store.
  void ReadStore(const spectral::NodeStore& store, const GridPiece& piece,
                 std::vector<double>& band) const {
    if (store.Size() == 0) {
      return;
    }
    band.resize(piece.Nodes());
    ReadStore(store, piece, std::span<double>(band));
  }
  void ReadStore(const spectral::NodeStore& store, const GridPiece& piece,
                 std::span<double> band) const {
    const std::size_t ncol = Geometry().ncol;
    for (std::size_t row = 0; row < piece.rows; ++row) {
      store.Read(std::size_t{piece.firstRow + row} * ncol + piece.firstCol,
                 band.subspan(row * piece.cols, piece.cols));
    }
  }

  // A stored quantity of piece, as Read and ColumnQuantity give it.
  BandRead ReadStored(const GridPiece& piece, Quantity quantity, std::span<float> out) {
    const bool root = quantity == Quantity::kRoot || quantity == Quantity::kDepth;
    std::vector<double>& band = root ? rootBand_ : correctionBand_;
    ReadStore(root ? regionalRoot_ : correction_, piece, band);
    if (quantity == Quantity::kResidual) {
      bouguer_.Read(piece, Geometry());
    }
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      double value = band[k];
      if (quantity == Quantity::kDepth) {
        value = std::isnan(value) ? kNoValue : CheckedSubtract(airy_.depthComp, value);
      } else if (quantity == Quantity::kResidual) {
        value = bouguer_.At(k) - value;
      }
      out[k] = std::isfinite(value) ? CheckedNarrowToFloat(value) : kBlankValue;
    }
    return BandRead::kComplete;
  }

  BandRead ReadQuantityChecked(const GridPiece& piece, Quantity quantity, std::span<float> out) {
    checked_.resize(piece.Nodes());
    const BandRead read = Read(piece, out, checked_);
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      const double value = ColumnQuantity(checked_[k], quantity);
      out[k] = std::isfinite(value) ? CheckedNarrowToFloat(value) : kBlankValue;
    }
    return read;
  }

  // The plain kernels with each layer as a grid or a constant and with or without a mask,
  // so that the loop the compiler vectorises has neither a branch nor a pointer it must
  // assume aliased.
  template <typename Out>
  bool PlainPiece(std::size_t nodes, Quantity quantity, std::span<float> h,
                  double* wide = nullptr) const {
    const PlainModel model{airy_, model_.densities};
    const float* mask = mask_.grid != nullptr ? mask_.band.data() : nullptr;
    return WithLayer(ice_, [&](auto ice) {
      return WithLayer(sediments_, [&](auto sediments) {
        return WithQuantity(quantity, [&]<Quantity kQuantity>() {
          return mask != nullptr ? PlainColumns<true, kQuantity, Out>(model, nodes, h.data(), ice,
                                                                      sediments, mask, wide)
                                 : PlainColumns<false, kQuantity, Out>(model, nodes, h.data(), ice,
                                                                       sediments, mask, wide);
        });
      });
    });
  }

  template <typename F>
  static bool WithQuantity(Quantity quantity, F&& f) {
    switch (quantity) {
      case Quantity::kRoot:
        return f.template operator()<Quantity::kRoot>();
      case Quantity::kDepth:
        return f.template operator()<Quantity::kDepth>();
      case Quantity::kRet:
        return f.template operator()<Quantity::kRet>();
      case Quantity::kDensity:
        return f.template operator()<Quantity::kDensity>();
      case Quantity::kDensityContrast:
        return f.template operator()<Quantity::kDensityContrast>();
      case Quantity::kCorrection:
      case Quantity::kResidual:
        break;  // over the whole grid: never a piece's plain arithmetic
    }
    return false;
  }

  template <typename F>
  static bool WithLayer(const Layer& layer, F&& f) {
    if (layer.grid != nullptr) {
      return f(GridLayer{layer.band.data()});
    }
    return f(ConstantLayer{layer.constant});
  }

  static constexpr double kLargestDouble = std::numeric_limits<double>::max();
  static constexpr double kLargestFloat = std::numeric_limits<float>::max();

  IGridSource& heights_;
  Layer ice_;
  Layer sediments_;
  Layer mask_;
  const AirySettings& airy_;
  const ModelSettings& model_;
  ModelKind kind_;
  spectral::NodeStore regionalRoot_;
  spectral::NodeStore correction_;
  Layer bouguer_;
  std::vector<double> rootBand_;
  std::vector<double> correctionBand_;
  std::vector<ColumnResult> checked_;
  std::vector<double> stationCorrections_;
  std::string sphereSettings_;
};

namespace {

// The columns as a grid of one quantity: what the result grid run writes.
class QuantitySource final : public IGridSource {
 public:
  QuantitySource(ModelColumns& columns, Quantity quantity)
      : columns_(columns), quantity_(quantity) {}

  const GridGeometry& Geometry() const override { return columns_.Geometry(); }
  std::uint32_t BlockRows() const override { return columns_.BlockRows(); }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    (void)statistics;
    const GridGeometry& geometry = Geometry();
    const std::uint32_t cols =
        CheckBand(geometry.ncol, geometry.nrow, firstRow, rows, columns, band.size());
    return columns_.ReadQuantity(GridPiece{firstRow, rows, columns.first, cols}, quantity_,
                                 band.first(std::size_t{rows} * cols));
  }

 private:
  ModelColumns& columns_;
  Quantity quantity_;
};

// The table of every quantity of the model.
bool WriteModelNodeTable(ModelColumns& columns, const RunRequest& request, IMessages& messages) {
  const GridGeometry& geometry = columns.Geometry();
  const std::vector<Quantity> quantities = TableQuantities(request);
  const std::vector<TableColumn> tableColumns = TableColumns(request.model.kind, quantities);
  OutputFile output;
  if (!OpenRunOutput(output, request.outName, messages)) {
    return false;
  }
  TableOutput table(output, request.tableStyle);
  WriteModelNodeHeader(table, geometry, tableColumns);
  messages.ReportPhase("Writing");
  BandWalk walk(geometry, columns.BlockRows(), std::size_t{1} << 18, false);
  std::vector<float> heights(walk.MaxNodes());
  std::vector<ColumnResult> results(walk.MaxNodes());
  std::vector<double> values(quantities.size());
  RunProgress progress(messages, geometry.Nodes());
  GridPiece piece;
  while (!table.Failed() && walk.Next(piece)) {
    if (messages.CancelRequested()) {
      return false;
    }
    (void)columns.Read(piece, heights, results);
    for (std::size_t k = 0; k < piece.Nodes(); ++k) {
      const auto i = static_cast<std::uint32_t>(piece.firstCol + k % piece.cols);
      const auto j = static_cast<std::uint32_t>(piece.firstRow + k / piece.cols);
      const NodePosition at = NodeAt(geometry, i, j);
      for (std::size_t q = 0; q < quantities.size(); ++q) {
        values[q] = ColumnQuantity(results[k], quantities[q]);
      }
      WriteModelNodeLine(table, at.x, at.y, heights[k], values, tableColumns,
                         std::isnan(values[0]));
    }
    progress.Add(piece.Nodes());
  }
  return CommitRunOutput(table.Flush(), output, request.outName, messages);
}

// A layer or mask of the request: none, a constant, or a grid of the heights' nodes.
// False after a message.
// What a layer of the columns holds.
enum class LayerKind {
  kThickness,  // metres, a grid or a constant
  kMask,       // 0 for sea, a grid
  kAnomaly,    // mGal, a grid
};

// title: what a thickness layer holds ("Ice thickness"), for its refusals.
bool OpenLayer(const std::string& given, LayerKind kind, const char* title,
               const RunRequest& request, const GridGeometry& heights, IMessages& messages,
               const TFormatSettings& settings, Layer& layer) {
  const bool constantAllowed = kind == LayerKind::kThickness;
  const GridOpenOptions options{1, {}, kind == LayerKind::kThickness};
  if (given.empty()) {
    return true;
  }
  layer.name = given;
  if (kind == LayerKind::kThickness) {
    layer.title = title;
  }
  if (constantAllowed) {
    if (const std::optional<double> constant = LayerConstant(given, settings)) {
      if (!(*constant >= 0.0 && *constant <= kThickestLayer)) {
        messages.ShowMessage(layer.ThicknessRefusal(*constant, "the constant given"));
        return false;
      }
      layer.constant = *constant;
      return true;
    }
  }
  layer.told = std::make_unique<ForwardedMessages>(messages);
  if (request.model.resample) {
    // The whole file, read at the heights' nodes (its own, where they are the same),
    // through PROJ when it is in another coordinate system.
    std::unique_ptr<IGridSource> grid = OpenRunGrid(given, GridRegion{}, *layer.told, options);
    if (grid == nullptr) {
      return false;
    }
    const std::string& system = grid->Geometry().coordinateSystem;
    const CoordinateSystemComparison systems =
        CompareCoordinateSystems(system, heights.coordinateSystem);
    if (systems.match == CoordinateSystemComparison::Match::kSame) {
      layer.grid = SameNodes(grid->Geometry(), heights)
                       ? std::move(grid)
                       : MakeResampledSource(std::move(grid), heights);
      return true;
    }
    std::unique_ptr<ICoordinateTransform> toLayer =
        systems.match == CoordinateSystemComparison::Match::kDifferent
            ? MakeCoordinateTransform(heights.coordinateSystem, system)
            : nullptr;
    if (toLayer == nullptr) {
      messages.ShowMessage("Grid " + given + " is in " + systems.firstName +
                           ", the height grid in " + systems.secondName +
                           ": PROJ cannot take the height grid's nodes into the grid's system");
      return false;
    }
    layer.grid = MakeResampledSource(std::move(grid), heights, std::move(toLayer));
    return true;
  }
  std::unique_ptr<IGridSource> grid =
      OpenRunGrid(given, RequestRegion(request), *layer.told, options);
  if (grid == nullptr) {
    return false;
  }
  const CoordinateSystemComparison systems =
      CompareCoordinateSystems(grid->Geometry().coordinateSystem, heights.coordinateSystem);
  if (systems.match != CoordinateSystemComparison::Match::kSame) {
    // The same numbers are other places: read node for node, the layer would lie elsewhere.
    messages.ShowMessage("Grid " + given + " is in " + systems.firstName +
                         ", the height grid in " + systems.secondName +
                         ": give --resample to read it at the height grid's nodes through PROJ");
    return false;
  }
  if (!SameNodes(grid->Geometry(), heights)) {
    messages.ShowMessage("Grid " + given +
                         " does not have the nodes of the height grid: give --resample to "
                         "read it at the height grid's nodes");
    return false;
  }
  layer.grid = std::move(grid);
  return true;
}

// f(piece) for every piece of whole rows of the columns' grid, in order, with its
// progress. False when cancelled.
template <typename F>
bool ForEachPiece(ModelColumns& columns, IMessages& messages, F&& f) {
  BandWalk walk(columns.Geometry(), columns.BlockRows(), std::size_t{1} << 18, true);
  RunProgress progress(messages, columns.Geometry().Nodes());
  GridPiece piece;
  while (walk.Next(piece)) {
    if (messages.CancelRequested()) {
      return false;
    }
    f(piece);
    progress.Add(piece.Nodes());
  }
  return true;
}

// One quantity of every column into store. False when cancelled.
bool StoreQuantity(ModelColumns& columns, Quantity quantity, IMessages& messages,
                   spectral::NodeStore& store) {
  std::vector<float> heights;
  std::vector<double> values;
  return ForEachPiece(columns, messages, [&](const GridPiece& piece) {
    heights.resize(piece.Nodes());
    values.resize(piece.Nodes());
    columns.ReadWide(piece, quantity, heights, values);
    store.Write(std::size_t{piece.firstRow} * columns.Geometry().ncol, values);
  });
}

namespace sphere_run = runs::global;

std::string GibText(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g GiB", bytes / 1073741824.0);
  return text;
}

// The far field's relief on the globe's nodes (NaN where it has none); nothing after a
// message.
std::optional<std::vector<double>> FarFieldOnGlobe(const RunRequest& request,
                                                   const spectral::sphere::SphereGrid& globe,
                                                   const GridGeometry& heights,
                                                   IMessages& messages) {
  ForwardedMessages told(messages);
  std::unique_ptr<IGridSource> grid = OpenRunGrid(request.farField, GridRegion{}, told);
  if (grid == nullptr) {
    return std::nullopt;
  }
  const CoordinateSystemComparison systems =
      CompareCoordinateSystems(grid->Geometry().coordinateSystem, heights.coordinateSystem);
  if (systems.match != CoordinateSystemComparison::Match::kSame) {
    messages.ShowMessage("Grid " + request.farField + " is in " + systems.firstName +
                         ", the height grid in " + systems.secondName +
                         ": a far field is read at the globe's longitudes and latitudes");
    return std::nullopt;
  }
  // The globe's ring read in the far field's own longitudes (0..360 or -180..180, either
  // against either): the ring's columns from the first at or east of the far field's west
  // end, then turned back to the globe's order (offset columns), the seam column a copy.
  const GridGeometry& far = grid->Geometry();
  const std::size_t ring = globe.RingColumns();
  const double d = globe.LonSpacing();
  const bool node = globe.registration == spectral::sphere::Registration::kNode;
  const double first = node ? globe.lon0 : globe.lon0 + d / 2.0;
  const double start = far.xmin + std::fmod(std::fmod(first - far.xmin, 360.0) + 360.0, 360.0);
  const double west = start - d * std::floor((start - far.xmin) / d + 1e-9);
  const std::size_t offset =
      static_cast<std::size_t>(std::llround((start - west) / d)) % ring;
  GridGeometry nodes;
  nodes.ncol = static_cast<std::uint32_t>(ring);
  nodes.nrow = static_cast<std::uint32_t>(globe.ny);
  nodes.xmin = west;
  nodes.ymin = globe.Lat(0);
  nodes.dx = d;
  nodes.dy = globe.LatSpacing();
  nodes.pixelRegistered = !node;
  nodes.coordinateSystem = heights.coordinateSystem;
  nodes.xyUnit = heights.xyUnit;
  std::unique_ptr<IGridSource> resampled = SameNodes(far, nodes)
                                               ? std::move(grid)
                                               : MakeResampledSource(std::move(grid), nodes);
  std::vector<float> row(ring);
  std::vector<double> values(globe.Nodes());
  std::size_t missing = 0;
  for (std::uint32_t j = 0; j < nodes.nrow; ++j) {
    (void)resampled->ReadRows(j, 1, ColumnSpan{0, nodes.ncol}, row, nullptr);
    double* out = values.data() + std::size_t{j} * globe.nx;
    for (std::size_t i = 0; i < globe.nx; ++i) {
      const float value = row[(i + offset) % ring];
      const bool blank = IsBlankValue(value);
      missing += blank && i < ring ? 1 : 0;
      out[i] = blank ? kNoValue : value;
    }
  }
  if (missing > 0) {
    messages.ShowNote("Grid " + request.farField + " has no value at " + std::to_string(missing) +
                      " of the globe's " + std::to_string(ring * globe.ny) +
                      " nodes: a normal crust there, where they lie beyond the window");
  }
  return values;
}

// The regional step on the sphere (runs/global): the root of flexure or of the spherical
// balance, and the correction over the grid or at the stations, stored in columns. False
// after a message or when cancelled.
bool SphereStep(ModelColumns& columns, const RunRequest& request, const AirySettings& airy,
                const ModelSettings& model, const regional::FlexureSettings& plate,
                bool gravity, std::span<const StationPosition> stations,
                const TFormatSettings& settings, IMessages& messages) {
  const GridGeometry& geometry = columns.Geometry();
  const SeaLevelSphere sphere = SeaLevelRadius(geometry, request, settings);
  const char* choice = request.geometry == GeometryChoice::kSphere ? "geometry sphere"
                                                                   : "geometry auto";
  char radius[48];
  std::snprintf(radius, sizeof radius, "%.1f", sphere.radius);
  messages.ShowNote("Grid " + std::string(stations.empty() ? request.gridName
                                                           : request.model.topography) +
                    " is computed on the sphere (" + choice + ") of radius " + radius + " m, " +
                    sphere.where);
  columns.SetSphereSettings(std::string("geometry sphere, radius ") + radius +
                            (request.balance == BalanceChoice::kSphere ? ", balance sphere" : ""));

  sphere_run::GlobalRunSettings run;
  run.model = request.model.kind == ModelKind::kPratt     ? sphere_run::GlobalModel::kPratt
              : request.model.kind == ModelKind::kFlexure ? sphere_run::GlobalModel::kFlexure
                                                          : sphere_run::GlobalModel::kAiry;
  run.balance = request.balance == BalanceChoice::kSphere ? sphere_run::Balance::kSphere
                                                          : sphere_run::Balance::kFlat;
  run.radius = sphere.radius;
  run.airy = airy;
  run.layers = model.densities;
  run.shell.te = plate.te;
  run.shell.young = plate.young;
  run.shell.poisson = plate.poisson;
  run.shell.gravity = plate.gravity;
  run.series.terms = request.model.terms;
  run.series.observationHeight = model.observationHeight;
  run.correction = gravity;

  const std::size_t nodes = geometry.Nodes();
  // Airy's spherical balance alone is the columns' own: no transform.
  const bool transforms = gravity || request.model.kind == ModelKind::kFlexure;
  return Telling(messages, [&]() -> bool {
    const global::WindowPlacement placement = global::PlaceWindow(WindowOfGrid(geometry));
    if (!request.farField.empty() && placement.whole) {
      messages.ShowMessage("--far-field does not apply to grid " + request.gridName +
                           ": it covers the globe, and nothing lies beyond it");
      return false;
    }
    // What the run holds at once: the inputs and the root (or Pratt's contrast) of the
    // grid's nodes, the globe's surfaces, and the correction's peak, which holds its own
    // result (a 2' globe through the command line: 2.28 GiB said, 2.26 GiB measured).
    const bool pratt = request.model.kind == ModelKind::kPratt;
    const std::size_t inputs = 1 + (columns.HasIce() ? 1 : 0) + (columns.HasSediments() ? 1 : 0) +
                               (columns.HasMask() ? 1 : 0);
    const std::size_t globeArrays = (pratt ? 2 : 1) + (request.farField.empty() ? 0 : 1);
    const double needed =
        global::SphereRunBytes(nodes, inputs, placement.globe, globeArrays, transforms, run.series, pratt);
    const std::uint64_t budget = MemoryBudget(model);
    if (budget != 0 && needed > static_cast<double>(budget)) {
      messages.ShowMessage("The run on the sphere needs about " + GibText(needed) +
                           " of memory for grid " + request.gridName + ", beyond the " +
                           GibText(static_cast<double>(budget)) +
                           " it may take (--memory, by default half the available memory)");
      return false;
    }
    std::vector<double> heights(nodes);
    std::vector<double> ice(columns.HasIce() ? nodes : 0);
    std::vector<double> sediments(columns.HasSediments() ? nodes : 0);
    std::vector<double> sea(columns.HasMask() ? nodes : 0);
    std::vector<float> h;
    const auto part = [](std::vector<double>& values, std::size_t first, std::size_t count) {
      return values.empty() ? std::span<double>() : std::span<double>(values).subspan(first, count);
    };
    if (!ForEachPiece(columns, messages, [&](const GridPiece& piece) {
          h.resize(piece.Nodes());
          const std::size_t first = std::size_t{piece.firstRow} * geometry.ncol;
          columns.ReadInputs(piece, h, part(heights, first, piece.Nodes()),
                             part(ice, first, piece.Nodes()), part(sediments, first, piece.Nodes()),
                             part(sea, first, piece.Nodes()));
        })) {
      return false;
    }
    if (!transforms) {
      // The spherical balance of each column, on the columns' own nodes.
      std::vector<double> root(nodes);
      for (std::size_t k = 0; k < nodes; ++k) {
        Column column;
        column.h = heights[k];
        column.ice = ice.empty() ? 0.0 : ice[k];
        column.sediments = sediments.empty() ? 0.0 : sediments[k];
        const SeaRule rule = sea.empty()   ? SeaRule::kHeight
                             : sea[k] != 0 ? SeaRule::kMaskSea
                                           : SeaRule::kMaskLand;
        column.water = WaterDepth(column.h, rule);
        const bool blank = std::isnan(column.h) || std::isnan(column.ice) ||
                           std::isnan(column.sediments) || (!sea.empty() && std::isnan(sea[k]));
        root[k] = blank ? kNoValue
                        : global::SphericalAiryRoot(column, airy, model.densities, sphere.radius);
      }
      columns.SetRegionalRoot(spectral::NodeStore(std::move(root)));
      return true;
    }
    std::optional<std::vector<double>> farField;
    if (!request.farField.empty()) {
      farField = FarFieldOnGlobe(request, placement.globe, geometry, messages);
      if (!farField) {
        return false;
      }
    }
    std::vector<global::Station> onSphere;
    onSphere.reserve(stations.size());
    for (const StationPosition& station : stations) {
      onSphere.push_back({station.y, station.x, station.z});
    }
    sphere_run::GlobalInputs in;
    in.grid = WindowOfGrid(geometry);
    in.heights = heights;
    in.ice = ice;
    in.sediments = sediments;
    in.seaMask = sea;
    if (farField) {
      in.farField = *farField;
    }
    in.stations = onSphere;
    std::optional<sphere_run::GlobalRunResult> result =
        sphere_run::RunGlobalModel(in, run, messages);
    if (!result) {
      return false;
    }
    // The root is the sphere's where it differs from the columns' own: the shell's, or
    // Airy's balanced in its cone.
    if (request.model.kind == ModelKind::kFlexure ||
        (request.model.kind == ModelKind::kAiry && request.balance == BalanceChoice::kSphere)) {
      columns.SetRegionalRoot(spectral::NodeStore(std::move(result->root)));
    }
    if (!stations.empty()) {
      columns.SetStationCorrections(std::move(result->correction));
    } else if (gravity) {
      columns.SetCorrection(spectral::NodeStore(std::move(result->correction)));
    }
    return true;
  });
}

}  // namespace

namespace {

// The model of a grid: its heights (gridName, the request's region and band) with the
// request's layers and mask, the regional root computed when the model has one, handed
// to use(columns, airy, model). False after a message or when cancelled.
template <typename Use>
bool WithModelColumns(const RunRequest& request, const std::string& gridName, bool atStations,
                      std::span<const StationPosition> stations, IMessages& messages,
                      const TFormatSettings& settings, Use&& use) {
  ForwardedMessages told(messages);
  LimitGdalCacheFor(request.model);
  const std::unique_ptr<IGridSource> heights =
      OpenRunGrid(gridName, RequestRegion(request), told,
                  GridOpenOptions{
                      .band = request.band,
                      .variable = gridName == request.gridName ? request.variable : std::string(),
                      .coordinateSystem = request.coordinateSystem});
  if (heights == nullptr) {
    return false;
  }
  const AirySettings airy = ReadRunSettings(request, settings);
  const ModelSettings model = ReadModelSettings(request.model, settings);
  // The plate's settings are read with the model's, so that a text that is no number
  // stops the run before any layer is opened.
  const regional::FlexureSettings plate =
      request.model.kind == ModelKind::kFlexure
          ? regional::ReadFlexureSettings(request.flexure, airy.rho, airy.delrho, settings)
          : regional::FlexureSettings{};
  const GridGeometry& geometry = heights->Geometry();
  Layer ice;
  Layer sediments;
  Layer mask;
  if (!OpenLayer(request.model.ice, LayerKind::kThickness, "Ice thickness", request, geometry,
                 messages, settings, ice) ||
      !OpenLayer(request.model.sediments, LayerKind::kThickness, "Sediment thickness", request,
                 geometry, messages, settings, sediments) ||
      !OpenLayer(request.model.mask, LayerKind::kMask, "", request, geometry, messages, settings,
                 mask)) {
    return false;
  }
  // Every input's geometry is checked before the first transform: the Bouguer grid too.
  Layer bouguer;
  if (!atStations && !OpenLayer(request.model.bouguer, LayerKind::kAnomaly, "", request,
                                geometry, messages, settings, bouguer)) {
    return false;
  }
  // The geometry of a step over the whole grid (the plate, the masses, the spherical
  // balance): the plane's runs are as they always were.
  const bool wholeGrid = DescribeModel(request.model.kind).regional || atStations ||
                         WantsGravity(request) || request.balance == BalanceChoice::kSphere;
  const std::optional<bool> onSphere =
      wholeGrid ? ComputesGridOnSphere(geometry, request, gridName, told)
                : std::optional<bool>(false);
  if (!onSphere) {
    return false;
  }
  try {
    if (*onSphere) {
      ModelColumns columns(*heights, std::move(ice), std::move(sediments), std::move(mask), airy,
                           model, request.model.kind);
      columns.SetBouguer(std::move(bouguer));
      NodeRoom none;
      if (!SphereStep(columns, request, airy, model, plate, atStations || WantsGravity(request),
                      stations, settings, told)) {
        return false;
      }
      return use(columns, airy, model, none, told);
    }
    // The node values the regional steps keep at once: the root, and the masses' surfaces
    // (Pratt's density contrast beside its surface), the correction written over them.
    const bool regional = DescribeModel(request.model.kind).regional;
    const bool gravity = atStations || WantsGravity(request);
    const std::size_t arrays =
        (regional ? 1 : 0) + (gravity ? (request.model.kind == ModelKind::kPratt ? 2 : 1) : 0);
    NodeRoom nodes;
    if (arrays > 0) {
      const bool inMemory = atStations || ProjectsGrid(geometry, request) ||
                            request.model.method == GravityMethod::kPrisms;
      if (!nodes.Prepare(geometry, arrays, inMemory, request, model, told)) {
        return false;
      }
    }
    ModelColumns columns(*heights, std::move(ice), std::move(sediments), std::move(mask), airy,
                         model, request.model.kind);
    columns.SetBouguer(std::move(bouguer));
    if (regional) {
      // The loads of every column: the rock-equivalent heights, NaN where none.
      spectral::NodeStore loads = nodes.Make();
      told.ReportPhase("Reading");
      if (!StoreQuantity(columns, Quantity::kRet, told, loads)) {
        return false;
      }
      std::optional<spectral::NodeStore> root =
          RegionalRoot(std::move(loads), geometry, request, model, plate, nodes, told);
      if (!root) {
        return false;
      }
      columns.SetRegionalRoot(std::move(*root));
    }
    return use(columns, airy, model, nodes, told);
  } catch (const std::bad_alloc&) {
    messages.ShowMessage(kGridTooBig);
    return false;
  } catch (const spectral::ScratchError& error) {
    messages.ShowMessage(error.what());
    return false;
  }
}

// The correction of the columns' masses: at every node, or at the stations given.
std::optional<spectral::NodeStore> CorrectionOf(ModelColumns& columns, const RunRequest& request,
                                                const AirySettings& airy,
                                                const ModelSettings& model, NodeRoom& nodes,
                                                IMessages& messages,
                                                std::span<const StationPosition> stations) {
  // The masses' surfaces of every column: for Pratt the solid surface and the density
  // contrast of the column below it, for the others the compensation surface.
  const GridGeometry& geometry = columns.Geometry();
  const bool pratt = request.model.kind == ModelKind::kPratt;
  spectral::NodeStore surface = nodes.Make();
  spectral::NodeStore contrast;
  if (pratt) {
    contrast = nodes.Make();
    std::vector<float> heights;
    std::vector<ColumnResult> results;
    std::vector<double> surfaces;
    std::vector<double> contrasts;
    if (!ForEachPiece(columns, messages, [&](const GridPiece& piece) {
          heights.resize(piece.Nodes());
          results.resize(piece.Nodes());
          surfaces.resize(piece.Nodes());
          contrasts.resize(piece.Nodes());
          (void)columns.Read(piece, heights, results);
          for (std::size_t k = 0; k < piece.Nodes(); ++k) {
            contrasts[k] = results[k].densityContrast;
            surfaces[k] = std::isnan(contrasts[k]) ? kNoValue : heights[k];
          }
          const std::size_t first = std::size_t{piece.firstRow} * geometry.ncol;
          surface.Write(first, surfaces);
          contrast.Write(first, contrasts);
        })) {
      return std::nullopt;
    }
  } else if (!StoreQuantity(columns, Quantity::kDepth, messages, surface)) {
    return std::nullopt;
  }
  return GridCorrection(std::move(surface), std::move(contrast), geometry, request, airy, model,
                        nodes, messages, stations);
}

}  // namespace

bool RunModelGrid(const RunRequest& request, IMessages& messages, const TFormatSettings& settings) {
  if (const std::string problem = ModelRequestProblem(request); !problem.empty()) {
    messages.ShowMessage(problem);
    return false;
  }
  return WithModelColumns(
      request, request.gridName, false, {}, messages, settings,
      [&](ModelColumns& columns, const AirySettings& airy, const ModelSettings& model,
          NodeRoom& nodes, IMessages& told) {
        if (WantsGravity(request) && !columns.HasCorrection()) {
          std::optional<spectral::NodeStore> correction =
              CorrectionOf(columns, request, airy, model, nodes, told, {});
          if (!correction) {
            return false;
          }
          columns.SetCorrection(std::move(*correction));
        }
        bool written = false;
        if (request.outputType == OutputType::kTable) {
          written = WriteModelNodeTable(columns, request, told);
        } else {
          QuantitySource results(columns, ChosenQuantity(request.model, request.depthType));
          ResultDescription description = DescribeResult(request);
          if (!columns.SphereSettings().empty()) {
            description.settings += ", " + columns.SphereSettings();
          }
          written = RunResultGridOfValues(results, request, description, told, settings);
        }
        if (written) {
          columns.NoteLayerBlanks(told);
        }
        return written;
      });
}

std::optional<std::vector<double>> CorrectionsAtStations(const RunRequest& request,
                                                         std::span<const StationPosition> stations,
                                                         IMessages& messages,
                                                         const TFormatSettings& settings) {
  std::optional<std::vector<double>> corrections;
  (void)WithModelColumns(request, request.model.topography, true, stations, messages, settings,
                         [&](ModelColumns& columns, const AirySettings& airy,
                             const ModelSettings& model, NodeRoom& nodes, IMessages& told) {
                           if (!columns.SphereSettings().empty()) {
                             corrections = std::move(columns.StationCorrections());
                             return true;
                           }
                           std::optional<spectral::NodeStore> atStations =
                               CorrectionOf(columns, request, airy, model, nodes, told, stations);
                           if (atStations) {
                             corrections = std::move(*atStations).TakeValues();
                           }
                           return corrections.has_value();
                         });
  return corrections;
}

std::string ModelRequestProblem(const RunRequest& request) {
  const ModelRequest& model = request.model;
  const ModelDescription& described = DescribeModel(model.kind);
  const Quantity quantity = ChosenQuantity(model, request.depthType);
  if (!ModelComputes(model.kind, quantity)) {
    std::string computed;
    for (const Quantity q : ModelQuantities(model.kind)) {
      computed.append(computed.empty() ? "" : ", ").append(DescribeQuantity(q).name);
    }
    return "The " + std::string(described.title) + " model computes " + computed + ", not " +
           std::string(DescribeQuantity(quantity).name);
  }
  if (!model.sediments.empty() && model.sedimentDensityText.empty()) {
    return "A sediment layer needs its density (--sediment-density)";
  }
  if (described.regional && request.inputType == InputType::kPoints && model.topography.empty()) {
    return "The " + std::string(described.title) + " model needs a grid";
  }
  if (quantity == Quantity::kResidual && model.bouguer.empty() &&
      request.inputType == InputType::kGrid) {
    return "The isostatic residual needs the Bouguer anomaly (--bouguer)";
  }
  if (request.inputType == InputType::kPoints && !model.topography.empty() &&
      !IsGravity(quantity)) {
    return "A topography grid serves the isostatic correction at points (--quantity "
           "correction or residual)";
  }
  if (request.inputType == InputType::kPoints && IsGravity(quantity) && model.topography.empty()) {
    return "The isostatic correction at points needs the grid its masses are computed on "
           "(--topography)";
  }
  return {};
}

bool WantsGravity(const RunRequest& request) {
  return IsGravity(ChosenQuantity(request.model, request.depthType)) ||
         !request.model.bouguer.empty();
}

std::vector<Quantity> TableQuantities(const RunRequest& request) {
  const std::span<const Quantity> model = ModelQuantities(request.model.kind);
  std::vector<Quantity> quantities(model.begin(), model.end());
  if (WantsGravity(request)) {
    quantities.push_back(Quantity::kCorrection);
    if (!request.model.bouguer.empty()) {
      quantities.push_back(Quantity::kResidual);
    }
  }
  return quantities;
}

std::vector<TableColumn> TableColumns(ModelKind kind, std::span<const Quantity> quantities) {
  std::vector<TableColumn> columns;
  for (const Quantity quantity : quantities) {
    columns.push_back({QuantityColumn(kind, quantity), DescribeQuantity(quantity).decimals});
  }
  return columns;
}


}  // namespace palvick
