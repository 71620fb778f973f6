/*
 * Settles whether a run's grid is computed on the sphere or on the plane, and turns the grid's
 * header into the sphere's inputs. ComputesGridOnSphere fixes the geometry first and then refuses
 * the options that belong to the other one. Its empty result means that a message was shown, so a
 * caller must tell it apart from false. WindowOfGrid and SeaLevelRadius repeat none of those
 * checks and work from the geometry as it stands. The functions share no state.
 */
#include "runs/SphereGeometry.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "models/global/GlobalConstants.h"
#include "platform/StrToFloat.h"
#include "spectral/projection/Projection.h"

namespace palvick {

namespace {

bool InDegrees(const GridGeometry& geometry) { return geometry.xyUnit == "degrees"; }

// A grid a flat plate refuses for its extent or a pole alone: not for a rotation, too few
// nodes or spacings that are no spacings, which the plane's own message tells as before.
bool BeyondFlatPlate(const GridGeometry& geometry) {
  // The spacings are tested as "greater than 0" and then as finite, so a NaN fails as well as a
  // zero, a negative or an infinite one. Returning false leaves such a grid to the plane when the
  // geometry is chosen automatically.
  if (geometry.rotation != 0.0 || geometry.ncol < 2 || geometry.nrow < 2 ||
      !(std::isfinite(geometry.xmin) && std::isfinite(geometry.ymin) && geometry.dx > 0.0 &&
        geometry.dy > 0.0 && std::isfinite(geometry.dx) && std::isfinite(geometry.dy))) {
    return false;
  }
  const spectral::DegreeGrid degrees{geometry.ncol, geometry.nrow, geometry.xmin, geometry.ymin,
                                     geometry.dx,   geometry.dy,   geometry.rotation,
                                     geometry.coordinateSystem};
  // A refusal is only an answer here, not an error of the run, so what FitsFlatPlate tells goes to
  // a local recorder that is dropped on return.
  RecordedMessages silent;
  return !spectral::FitsFlatPlate(degrees, silent);
}

}  // namespace

std::optional<bool> ComputesGridOnSphere(const GridGeometry& geometry, const RunRequest& request,
                                         const std::string& gridName, IMessages& messages) {
  // Stays false for an explicit choice of the plane, which then goes straight to the check for
  // options of the sphere.
  bool sphere = false;
  if (request.geometry == GeometryChoice::kSphere) {
    // The unit is tested before the rotation, so a grid that is both projected and rotated is told
    // about its projection.
    if (!InDegrees(geometry)) {
      messages.ShowMessage("--geometry sphere needs a grid in degrees: a projected grid is "
                           "computed on the plane only");
      return std::nullopt;
    }
    if (geometry.rotation != 0.0) {
      messages.ShowMessage("--geometry sphere needs a grid of parallels and meridians: a rotated "
                           "grid's rows are not parallels");
      return std::nullopt;
    }
    sphere = true;
  } else if (request.geometry == GeometryChoice::kAuto) {
    // The unit is tested first, so a grid that is not in degrees never reaches the flat plate's
    // test.
    sphere = InDegrees(geometry) && BeyondFlatPlate(geometry);
  }
  if (sphere) {
    // These refusals hold whether the sphere was asked for or chosen automatically. The first
    // conflict ends the call, so a request with several of them shows one message at a time.
    if (request.model.flatEarth) {
      messages.ShowMessage("--flat-earth does not apply on the sphere: give --geometry plane for "
                           "one plane scaled at the middle latitude");
      return std::nullopt;
    }
    if (request.model.method == GravityMethod::kPrisms) {
      messages.ShowMessage("--method prisms does not apply on the sphere: the prisms are summed "
                           "on the plane; the sphere sums the series of spherical harmonics");
      return std::nullopt;
    }
    if (!request.flexure.padding.empty()) {
      messages.ShowMessage("--padding does not apply on the sphere: the globe has no edge to pad");
      return std::nullopt;
    }
    if (!request.model.toleranceText.empty()) {
      messages.ShowMessage("--tolerance does not apply on the sphere: its series is summed to "
                           "--terms and tells the bound of its last term");
      return std::nullopt;
    }
    return true;
  }
  // On the plane: the sphere's own options were given in vain.
  const char* given = request.balance == BalanceChoice::kSphere ? "--balance sphere"
                      : !request.farField.empty()                ? "--far-field"
                      : !request.radiusText.empty()              ? "--radius"
                                                                 : nullptr;
  // One option is named even when several were given, in the order balance, far field, radius:
  // with both --far-field and --radius the message names --far-field.
  if (given != nullptr) {
    messages.ShowMessage(
        std::string(given) + " needs the sphere, and grid " + gridName +
        " is computed on the plane (--geometry auto takes the sphere for a grid in degrees "
        "spanning more than 60 degrees, reaching a pole or global): give --geometry sphere");
    return std::nullopt;
  }
  return false;
}

global::DegreeWindow WindowOfGrid(const GridGeometry& geometry) {
  global::DegreeWindow window;
  window.nx = geometry.ncol;
  window.ny = geometry.nrow;
  window.lon0 = geometry.xmin;
  window.lat0 = geometry.ymin;
  window.dlon = geometry.dx;
  window.dlat = geometry.dy;
  // The origin above is passed on unchanged for both registrations; no shift by half a node is
  // made here.
  window.registration = geometry.pixelRegistered ? spectral::sphere::Registration::kPixel
                                                 : spectral::sphere::Registration::kNode;
  return window;
}

std::optional<EllipsoidRadius> MeanRadiusOfWkt(const std::string& wkt) {
  // SPHEROID is looked for in the whole text before ELLIPSOID, in capitals and with the bracket
  // directly after it. Once a keyword is found, a malformed entry ends the search with nothing;
  // the other keyword is not tried.
  for (const std::string_view keyword : {"SPHEROID[", "ELLIPSOID["}) {
    const std::size_t at = wkt.find(keyword);
    if (at == std::string::npos) {
      continue;
    }
    // KEYWORD["name",a,invf...]
    const std::size_t open = wkt.find('"', at);
    // A missing opening quote is carried over into close, so the one test below covers both
    // quotes.
    const std::size_t close = open == std::string::npos ? open : wkt.find('"', open + 1);
    if (close == std::string::npos) {
      return std::nullopt;
    }
    // The text ends in a null character, so when the closing quote is its last character the
    // cursor rests on that null and the comma test fails without reading further.
    const char* cursor = wkt.c_str() + close + 1;
    if (*cursor != ',') {
      return std::nullopt;
    }
    char* end = nullptr;
    const double a = std::strtod(cursor + 1, &end);
    // strtod leaves end at its start when it finds no number. The comma is required because the
    // inverse flattening has to follow the axis.
    if (end == cursor + 1 || *end != ',') {
      return std::nullopt;
    }
    cursor = end + 1;
    const double inverseFlattening = std::strtod(cursor, &end);
    // The negated comparisons refuse a NaN, which would pass a plain "a <= 0.0".
    if (end == cursor || !(a > 0.0) || !std::isfinite(a) || !(inverseFlattening >= 0.0)) {
      return std::nullopt;
    }
    // An inverse flattening of 0 is a sphere.
    const double b = inverseFlattening == 0.0 ? a : a * (1.0 - 1.0 / inverseFlattening);
    // For "WGS 84",6378137,298.257223563 b is about 6356752.3 m and the mean radius about
    // 6371008.8 m. The name is cut out without its quotes.
    return EllipsoidRadius{wkt.substr(open + 1, close - open - 1), (2.0 * a + b) / 3.0};
  }
  return std::nullopt;
}

SeaLevelSphere SeaLevelRadius(const GridGeometry& geometry, const RunRequest& request,
                              const TFormatSettings& settings) {
  if (!request.radiusText.empty()) {
    return {StrToFloat(request.radiusText, settings), "as --radius gives it"};
  }
  // An empty coordinate system holds neither keyword, so such a grid falls through to the radius
  // of WGS 84.
  if (const std::optional<EllipsoidRadius> ellipsoid = MeanRadiusOfWkt(geometry.coordinateSystem)) {
    return {ellipsoid->radius, "the mean radius of the ellipsoid " + ellipsoid->name};
  }
  return {global::kMeanRadiusWgs84, "the mean radius of WGS 84 (the grid names no ellipsoid)"};
}

}  // namespace palvick
