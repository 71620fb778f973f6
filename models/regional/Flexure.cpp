#include "models/regional/Flexure.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "spectral/Fft2d.h"

namespace palvick::regional {

namespace {

using spectral::PlanarGrid;

constexpr double kKgPerGramCm3 = 1000.0;

void CheckSettings(const FlexureSettings& s) {
  if (!(s.te >= 0.0) || !std::isfinite(s.te)) {
    throw std::invalid_argument("elastic thickness must be a finite value of at least 0");
  }
  if (!(s.young > 0.0) || !std::isfinite(s.young)) {
    throw std::invalid_argument("Young's modulus must be positive");
  }
  if (!(s.poisson > -1.0 && s.poisson < 0.5)) {
    throw std::invalid_argument("Poisson's ratio must lie between -1 and 0.5");
  }
  if (!(s.gravity > 0.0) || !std::isfinite(s.gravity)) {
    throw std::invalid_argument("gravity must be positive");
  }
  if (!std::isfinite(s.rho) || !(s.delrho > 0.0) || !std::isfinite(s.delrho)) {
    throw std::invalid_argument("densities must be finite and the density contrast positive");
  }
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

namespace {

// The root of ret into root, which is either a grid of ret's size or ret itself. False
// when cancelled.
bool Flex(const PlanarGrid& ret, PlanarGrid& root, const FlexureSettings& settings, IMessages& messages) {
  if (!(ret.dx > 0.0) || !(ret.dy > 0.0)) {
    throw std::invalid_argument("grid spacings must be positive");
  }
  constexpr std::uint64_t kStages = 5;
  const std::uint64_t nodes = static_cast<std::uint64_t>(ret.nx) * ret.ny;
  std::uint64_t stage = 0;
  // Between stages: progress, and whether to go on.
  const auto next = [&] {
    messages.ReportProgress(++stage * nodes, kStages * nodes);
    return !messages.CancelRequested();
  };

  // The root is the Airy root plus the plate's correction to it,
  //   W = A * RET + A * RET * (-phi / (1 + phi)),  A = rho / delrho,
  //   phi = Dflex * k^4 / (delrho * g),
  // and only the correction goes through the transform: it vanishes at k = 0, so the mean
  // load keeps its full Airy response, and with Te = 0 it is zero at every wavenumber, so
  // the root is the Airy root exactly on every node whatever the padding.
  const double airy = settings.rho / settings.delrho;
  const double stiffness = FlexuralRigidity(settings) / (settings.delrho * kKgPerGramCm3 * settings.gravity);

  spectral::PaddedGrid padded = spectral::Pad(ret, settings.padding, FlexureMargin(settings));
  if (!next()) {
    return false;
  }
  const spectral::RealFft2d fft(padded.grid.Nx(), padded.grid.Ny());
  fft.Forward(padded.grid);
  if (!next()) {
    return false;
  }
  const std::size_t half = padded.grid.Nx() / 2 + 1;
  std::vector<double> kx2(half);
  for (std::size_t i = 0; i < half; ++i) {
    const double kx = spectral::Wavenumber(i, padded.grid.Nx(), ret.dx);
    kx2[i] = kx * kx;
  }
  // The inverse transform's 1 / (nx * ny) goes with the filter.
  const double gain = -airy / (static_cast<double>(padded.grid.Nx()) * static_cast<double>(padded.grid.Ny()));
  const std::span<std::complex<double>> spectrum = padded.grid.Spectrum();
  for (std::size_t j = 0; j < padded.grid.Ny(); ++j) {
    const double ky = spectral::Wavenumber(j, padded.grid.Ny(), ret.dy);
    std::complex<double>* row = &spectrum[j * half];
    for (std::size_t i = 0; i < half; ++i) {
      const double k2 = kx2[i] + ky * ky;
      const double phi = stiffness * k2 * k2;
      row[i] *= gain * phi / (1.0 + phi);
    }
  }
  if (!next()) {
    return false;
  }
  fft.InverseUnscaled(padded.grid);
  if (!next()) {
    return false;
  }
  // The Airy root and the correction in one pass, node by node (root may be ret itself);
  // blank loads give blank roots through the Airy term.
  for (std::size_t j = 0; j < ret.ny; ++j) {
    const double* correction = padded.grid.Row(padded.y0 + j) + padded.x0;
    const double* load = &ret.values[j * ret.nx];
    double* out = &root.values[j * ret.nx];
    for (std::size_t i = 0; i < ret.nx; ++i) {
      out[i] = airy * load[i] + correction[i];
    }
  }
  next();
  return true;
}

}  // namespace

PlanarGrid FlexuralRoot(const PlanarGrid& ret, const FlexureSettings& settings, IMessages& messages) {
  CheckSettings(settings);
  PlanarGrid root(ret.nx, ret.ny, ret.dx, ret.dy);
  return Flex(ret, root, settings, messages) ? root : PlanarGrid();
}

PlanarGrid FlexuralRoot(PlanarGrid&& ret, const FlexureSettings& settings, IMessages& messages) {
  CheckSettings(settings);
  PlanarGrid root = std::move(ret);
  return Flex(root, root, settings, messages) ? std::move(root) : PlanarGrid();
}

}  // namespace palvick::regional
