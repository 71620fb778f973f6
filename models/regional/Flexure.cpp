#include "models/regional/Flexure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FloatChecks.h"
#include "platform/StrToFloat.h"
#include "platform/UsableCpus.h"
#include "spectral/Fft2d.h"

namespace palvick::regional {

FlexureSettings ReadFlexureSettings(const FlexureTexts& texts, double rho, double delrho,
                                    const TFormatSettings& settings) {
  FlexureSettings plate;
  // In the order of the options' list; an empty text keeps the default.
  const auto read = [&settings](const std::string& text, double& value) {
    if (!text.empty()) {
      value = StrToFloat(text, settings);
    }
  };
  double teKilometres = plate.te / 1000.0;
  read(texts.te, teKilometres);
  plate.te = CheckedMultiply(teKilometres, 1000.0);
  read(texts.young, plate.young);
  read(texts.poisson, plate.poisson);
  read(texts.gravity, plate.gravity);
  plate.rho = rho;
  plate.delrho = delrho;
  if (!texts.padding.empty()) {
    const std::optional<spectral::Padding> padding = spectral::PaddingFromName(texts.padding);
    if (!padding) {
      throw EConvertError("'" + texts.padding + "' is not one of " + spectral::PaddingNames());
    }
    plate.padding = *padding;
  }
  return plate;
}

void CheckPlate(double te, double young, double poisson, double gravity, double rho,
                double delrho) {
  if (!(te >= 0.0) || !std::isfinite(te)) {
    throw std::invalid_argument("elastic thickness must be a finite value of at least 0");
  }
  if (!(young > 0.0) || !std::isfinite(young)) {
    throw std::invalid_argument("Young's modulus must be positive");
  }
  if (!(poisson > -1.0 && poisson < 0.5)) {
    throw std::invalid_argument("Poisson's ratio must lie between -1 and 0.5");
  }
  if (!(gravity > 0.0) || !std::isfinite(gravity)) {
    throw std::invalid_argument("gravity must be positive");
  }
  if (!std::isfinite(rho) || !(delrho > 0.0) || !std::isfinite(delrho)) {
    throw std::invalid_argument("densities must be finite and the density contrast positive");
  }
}

namespace {

using spectral::PlanarGrid;

constexpr double kKgPerGramCm3 = 1000.0;

void CheckSettings(const FlexureSettings& s) {
  CheckPlate(s.te, s.young, s.poisson, s.gravity, s.rho, s.delrho);
}

}  // namespace

double FlexuralRigidity(const FlexureSettings& s) {
  return s.young * s.te * s.te * s.te / (12.0 * (1.0 - s.poisson * s.poisson));
}

double FlexuralLength(const FlexureSettings& s) {
  return std::pow(FlexuralRigidity(s) / (s.delrho * kKgPerGramCm3 * s.gravity), 0.25);
}

double FlexureMargin(const FlexureSettings& s) {
  return s.marginMetres >= 0.0 ? s.marginMetres : kDefaultMarginLengths * FlexuralLength(s);
}

double FlexureMarginOver(const FlexureSettings& settings, const spectral::GridShape& shape) {
  const double widest =
      std::max(shape.dx * static_cast<double>(shape.nx), shape.dy * static_cast<double>(shape.ny));
  return std::min(FlexureMargin(settings), widest);
}

namespace {

// The root of the loads ret (shape's nodes) into root, which is either a store of as many
// nodes or ret itself: each row is read before its root is written. False when cancelled.
bool Flex(const spectral::NodeStore& ret, spectral::NodeStore& root, const spectral::GridShape& shape,
          const FlexureSettings& settings, const spectral::TransformRoom& room, IMessages& messages) {
  if (!(shape.dx > 0.0) || !(shape.dy > 0.0)) {
    throw std::invalid_argument("grid spacings must be positive");
  }
  // The root is the Airy root plus the plate's correction to it,
  //   W = A * RET + A * RET * (-phi / (1 + phi)),  A = rho / delrho,
  //   phi = Dflex * k^4 / (delrho * g),
  // and only the correction goes through the transform: it vanishes at k = 0, so the mean
  // load keeps its full Airy response, and with Te = 0 it is zero at every wavenumber, so
  // the root is the Airy root exactly on every node whatever the padding.
  const double airy = settings.rho / settings.delrho;
  const double stiffness = FlexuralRigidity(settings) / (settings.delrho * kKgPerGramCm3 * settings.gravity);

  const spectral::RowPadder padded(ret, shape, settings.padding, FlexureMargin(settings));
  const std::unique_ptr<spectral::SpectralWorkspace> workspace =
      spectral::MakeWorkspace(padded.Nx(), padded.Ny(), false, room, messages);
  const std::size_t half = workspace->HalfNx();
  std::vector<double> kx2(half);
  for (std::size_t i = 0; i < half; ++i) {
    const double kx = spectral::Wavenumber(i, padded.Nx(), shape.dx);
    kx2[i] = kx * kx;
  }
  // The inverse transform's 1 / (nx * ny) goes with the filter.
  const double gain = -airy / (static_cast<double>(padded.Nx()) * static_cast<double>(padded.Ny()));
  const auto filter = [&](spectral::SpectrumBlock& block) {
    for (std::size_t j = 0; j < block.rows; ++j) {
      const double ky = spectral::Wavenumber(j, padded.Ny(), shape.dy);
      std::complex<double>* row = block.values + block.Index(block.firstColumn, j);
      for (std::size_t c = 0; c < block.columns; ++c) {
        const double k2 = kx2[block.firstColumn + c] + ky * ky;
        const double phi = stiffness * k2 * k2;
        row[c] *= gain * phi / (1.0 + phi);
      }
    }
  };
  // The Airy root and the correction in one pass, node by node (root may be ret itself:
  // each row is read before it is written); blank loads give blank roots through the Airy
  // term. Rows are padded and taken on every CPU, each worker with a row of its own.
  const std::size_t workers = UsableCpus();
  workspace->FillOnWorkers(workers);
  workspace->TakeOnWorkers(workers);
  std::vector<std::vector<double>> rows(workers, std::vector<double>(shape.nx));
  const auto take = [&](std::size_t j, std::span<const double> transformed) {
    if (j < padded.Y0() || j >= padded.Y0() + shape.ny) {
      return;
    }
    std::vector<double>& row = rows[spectral::FillWorker()];
    const std::size_t first = (j - padded.Y0()) * shape.nx;
    const double* correction = transformed.data() + padded.X0();
    ret.Read(first, row);
    for (std::size_t i = 0; i < shape.nx; ++i) {
      row[i] = airy * row[i] + correction[i];
    }
    root.Write(first, row);
  };
  const auto fill = [&](std::size_t j, std::span<double> row) { padded.Row(j, row); };
  return workspace->Pass(fill, filter, take);
}

}  // namespace

PlanarGrid FlexuralRoot(const PlanarGrid& ret, const FlexureSettings& settings, IMessages& messages,
                        const spectral::TransformRoom& room) {
  CheckSettings(settings);
  PlanarGrid root(ret.nx, ret.ny, ret.dx, ret.dy);
  if (ret.values.size() != ret.Shape().Nodes()) {
    throw std::invalid_argument("empty or inconsistent grid");
  }
  const spectral::NodeStore load = spectral::NodeStore::ReadOnlyView(ret.values);
  spectral::NodeStore out = spectral::NodeStore::View(root.values);
  return Flex(load, out, ret.Shape(), settings, room, messages) ? root : PlanarGrid();
}

PlanarGrid FlexuralRoot(PlanarGrid&& ret, const FlexureSettings& settings, IMessages& messages,
                        const spectral::TransformRoom& room) {
  CheckSettings(settings);
  PlanarGrid root = std::move(ret);
  if (root.values.size() != root.Shape().Nodes()) {
    throw std::invalid_argument("empty or inconsistent grid");
  }
  spectral::NodeStore values = spectral::NodeStore::View(root.values);
  if (!Flex(values, values, root.Shape(), settings, room, messages)) {
    // Cancelled: the load's memory is spent either way.
    return PlanarGrid();
  }
  return root;
}

bool FlexInPlace(spectral::NodeStore& values, const spectral::GridShape& shape,
                 const FlexureSettings& settings, IMessages& messages,
                 const spectral::TransformRoom& room) {
  CheckSettings(settings);
  return Flex(values, values, shape, settings, room, messages);
}

std::size_t FlexureTransformNodes(std::size_t nx, std::size_t ny, double dx, double dy,
                                  const FlexureSettings& settings, std::size_t& paddedNy) {
  if (settings.padding == spectral::Padding::kNone) {
    paddedNy = ny;
    return nx;
  }
  const double margin = FlexureMargin(settings);
  paddedNy = spectral::GoodFftSize(ny + 2 * spectral::MarginNodes(margin, dy));
  return spectral::GoodFftSize(nx + 2 * spectral::MarginNodes(margin, dx));
}

TrustedInterior TrustedInteriorOf(const spectral::GridShape& shape, const FlexureSettings& settings) {
  if (!(shape.dx > 0.0) || !(shape.dy > 0.0)) {
    throw std::invalid_argument("grid spacings must be positive");
  }
  TrustedInterior interior;
  interior.distance = kTrustedInteriorLengths * FlexuralLength(settings);
  // Node i is i * d from the first node and (n - 1 - i) * d from the last.
  const auto inside = [&](std::size_t nodes, double spacing) -> std::size_t {
    const double skipped = std::ceil(interior.distance / spacing);
    const double left = static_cast<double>(nodes) - 2.0 * skipped;
    return left > 0.0 ? static_cast<std::size_t>(left) : 0;
  };
  interior.columns = inside(shape.nx, shape.dx);
  interior.rows = inside(shape.ny, shape.dy);
  const double nodes = static_cast<double>(shape.nx) * static_cast<double>(shape.ny);
  interior.fraction =
      nodes > 0.0 ? static_cast<double>(interior.columns) * static_cast<double>(interior.rows) / nodes : 0.0;
  return interior;
}

}  // namespace palvick::regional
