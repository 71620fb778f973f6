// The reader library's side of formats/CoordinateSystems.h: systems compared and points
// transformed by GDAL's spatial references and PROJ.
#include "formats/gdal/GdalCoordinates.h"

#include <ogr_spatialref.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "formats/gdal/GdalSource.h"
#include "platform/gdal/GdalErrors.h"

namespace palvick {

namespace {

// A system as a grid's geometry holds it, with x east and y north whatever the system's
// own axis order (grids hold their nodes so).
bool ReadSystem(const std::string& text, OGRSpatialReference& system) {
  // Takes whatever GDAL accepts as a definition, such as WKT or an EPSG code.
  if (system.SetFromUserInput(text.c_str()) != OGRERR_NONE) {
    return false;
  }
  system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return true;
}

// For messages: a system without a name is shown by the first 60 bytes of its definition.
std::string NameOf(const OGRSpatialReference& system, const std::string& text) {
  const char* name = system.GetName();
  return name != nullptr && *name != '\0' ? std::string(name) : text.substr(0, 60);
}

// Owns the GDAL transformation and gives it back through DestroyCT; a copy would destroy it twice,
// hence no copying.
class GdalTransform final : public ICoordinateTransform {
 public:
  explicit GdalTransform(OGRCoordinateTransformation* transform) : transform_(transform) {}
  ~GdalTransform() override { OGRCoordinateTransformation::DestroyCT(transform_); }
  GdalTransform(const GdalTransform&) = delete;
  GdalTransform& operator=(const GdalTransform&) = delete;

  // Works in place; y must be as long as x, whose size sets the count.
  void Transform(std::span<double> x, std::span<double> y) const override {
    GdalErrors quiet;
    std::vector<int> done(x.size());
    // When the call as a whole reports failure, the flags are not relied on and every point counts
    // as failed.
    if (!transform_->Transform(x.size(), x.data(), y.data(), nullptr, done.data())) {
      std::fill(done.begin(), done.end(), 0);
    }
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (done[k] == 0) {
        // NaN fails the range tests of ResampledSource, which leaves such a node blank.
        x[k] = y[k] = std::numeric_limits<double>::quiet_NaN();
      }
    }
  }

 private:
  OGRCoordinateTransformation* transform_;
};

}  // namespace

// Tells apart three cases: a definition GDAL cannot read gives kUnknown, differing systems give
// kDifferent, and both carry names for a message.
CoordinateSystemComparison CompareGdalCoordinateSystems(const std::string& first,
                                                        const std::string& second) {
  PrepareGdal();
  GdalErrors quiet;
  using Match = CoordinateSystemComparison::Match;
  OGRSpatialReference a;
  OGRSpatialReference b;
  const bool readA = ReadSystem(first, a);
  const bool readB = ReadSystem(second, b);
  CoordinateSystemComparison result;
  result.firstName = readA ? NameOf(a, first) : first.substr(0, 60);
  result.secondName = readB ? NameOf(b, second) : second.substr(0, 60);
  if (!readA || !readB) {
    result.match = Match::kUnknown;
    return result;
  }
  // Latitude-longitude order is ignored for geographic systems, since ReadSystem puts x east in
  // both anyway.
  const char* const criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                  "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  if (a.IsSame(&b, criteria)) {
    // A match returns the default result, without the names gathered above.
    return {};
  }
  result.match = Match::kDifferent;
  return result;
}

// Transforms from the first system into the second; null when either cannot be read or GDAL finds
// no transformation between them.
std::unique_ptr<ICoordinateTransform> MakeGdalCoordinateTransform(const std::string& from,
                                                                  const std::string& to) {
  PrepareGdal();
  GdalErrors quiet;
  OGRSpatialReference source;
  OGRSpatialReference target;
  if (!ReadSystem(from, source) || !ReadSystem(to, target)) {
    return nullptr;
  }
  // GDAL clones both systems, so the transformation may outlive these locals.
  OGRCoordinateTransformation* transform = OGRCreateCoordinateTransformation(&source, &target);
  return transform != nullptr ? std::make_unique<GdalTransform>(transform) : nullptr;
}

}  // namespace palvick
