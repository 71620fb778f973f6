// Regional compensation by a thin elastic plate: the load of the rock-equivalent heights
// bends a plate of elastic thickness Te floating on the mantle, and the root is the
// plate's deflection. In the spectrum, for wavenumber k (radians per metre),
//
//   W(k) = RET(k) * (rho / delrho) / (1 + Dflex * k^4 / (delrho * g)),
//   Dflex = E * Te^3 / (12 * (1 - nu^2)),
//
// the Airy root filtered: long wavelengths are compensated as by Airy, short ones are
// held up by the plate. Te = 0 gives the Airy root exactly. The root is positive down
// under loads, as the Airy root ret * rho / delrho.
#pragma once

#include <string>

#include "platform/FormatSettings.h"
#include "platform/Messages.h"
#include "spectral/Padding.h"
#include "spectral/PlanarGrid.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::regional {

struct FlexureSettings {
  double te = 0.0;               // elastic thickness, metres
  double young = 7.0e10;         // Young's modulus E, Pa
  double poisson = 0.25;         // Poisson's ratio nu
  double gravity = 9.806199203;  // m/s2
  double rho = 2.67;             // density of the load (the crust), g/cm3
  double delrho = 0.34;  // restoring contrast: mantle minus the infill of the deflection, g/cm3
  spectral::Padding padding =
      spectral::Padding::kSymmetric;  // measured best: docs/flexure-padding.md
  double marginMetres = -1.0;  // margin each side; below 0: kDefaultMarginLengths flexural lengths
};

// The plate's settings as a run request carries them: texts as the user typed them, each
// empty for its default above.
struct FlexureTexts {
  std::string te;     // elastic thickness, km
  std::string young;  // Pa
  std::string poisson;
  std::string gravity;  // m/s2
  std::string padding;  // a padding's name (spectral/Padding.h)
};

// The settings of texts, with the load's density rho and the restoring contrast delrho
// (g/cm3); numbers are read under the locale's rule, and the first text that is not one
// throws EConvertError (a padding's name is checked where it is typed).
FlexureSettings ReadFlexureSettings(const FlexureTexts& texts, double rho, double delrho,
                                    const TFormatSettings& settings);

// Throws std::invalid_argument for constants no plate has (a negative or infinite Te, a
// modulus or gravity that is not positive, Poisson's ratio outside (-1, 0.5), densities not
// finite or a contrast that is not positive): the plane's plate and the sphere's shell alike.
void CheckPlate(double te, double young, double poisson, double gravity, double rho,
                double delrho);

// The default margin, in flexural lengths. Wider margins do not help: what the extension
// guesses near the edge is what matters, and a long point-symmetric extension wanders off
// (docs/flexure-padding.md has the measurement).
inline constexpr double kDefaultMarginLengths = 3.0;

// Dflex, N m.
double FlexuralRigidity(const FlexureSettings& settings);
// The flexural length alpha = (Dflex / (delrho * g))^(1/4), metres (0 for Te = 0): the
// plate's response to a point load decays over a few alpha.
double FlexuralLength(const FlexureSettings& settings);
// The margin a run pads with: settings.marginMetres, or its default.
double FlexureMargin(const FlexureSettings& settings);
// The margin a run over a whole grid of shape pads with: FlexureMargin, but at most the
// grid's own width. A wider one adds nodes without adding accuracy: whatever lies beyond
// one grid's width is the padding's guess in any case.
double FlexureMarginOver(const FlexureSettings& settings, const spectral::GridShape& shape);

// The root (metres, positive down) of the rock-equivalent load ret (metres). NaN nodes
// stay NaN (the transform sees them at the mean load). Progress goes to
// messages.ReportProgress; messages.CancelRequested() is asked between the stages, and a
// cancelled run returns an empty grid (nx = ny = 0). Throws std::invalid_argument for
// settings out of range (negative Te, delrho <= 0, nu outside (-1, 0.5), ...) and
// std::bad_alloc when the padded grid does not fit. The transforms run in memory unless
// room sends them out of core (spectral/SpectralWorkspace.h); the root is the same.
spectral::PlanarGrid FlexuralRoot(const spectral::PlanarGrid& ret, const FlexureSettings& settings,
                                  IMessages& messages, const spectral::TransformRoom& room = {});
// The same, the root written over the load's own memory: 8 bytes a node less at the peak.
spectral::PlanarGrid FlexuralRoot(spectral::PlanarGrid&& ret, const FlexureSettings& settings,
                                  IMessages& messages, const spectral::TransformRoom& room = {});

// The same over a node store (in memory or in scratch) of shape's nodes: the root written
// over the loads, row by row. False when cancelled, the store then part loads, part root.
bool FlexInPlace(spectral::NodeStore& values, const spectral::GridShape& shape,
                 const FlexureSettings& settings, IMessages& messages,
                 const spectral::TransformRoom& room = {});

// The trusted interior of a flexed grid: the nodes at least kTrustedInteriorLengths flexural
// lengths from every edge, where what the padding guesses beyond the grid no longer decides
// the root (on grids of a few flexural lengths two paddings differ by 140 m to 1.9 km).
inline constexpr double kTrustedInteriorLengths = 6.0;
struct TrustedInterior {
  double distance = 0.0;     // from the edges, m
  std::size_t columns = 0;   // of the interior (the whole grid for Te = 0)
  std::size_t rows = 0;
  double fraction = 0.0;     // of the grid's nodes
};
// Throws std::invalid_argument for spacings that are not positive.
TrustedInterior TrustedInteriorOf(const spectral::GridShape& shape, const FlexureSettings& settings);

// The size of the padded grid the transforms of an nx x ny load at spacings dx, dy run
// on: its columns, and its rows in paddedNy.
std::size_t FlexureTransformNodes(std::size_t nx, std::size_t ny, double dx, double dy,
                                  const FlexureSettings& settings, std::size_t& paddedNy);

}  // namespace palvick::regional
