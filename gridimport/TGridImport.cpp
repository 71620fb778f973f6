// Placeholder until the readers land.
#include "gridimport/TGridImport.h"

namespace palvick {

TGridImport::TGridImport(IMessages& messages) : messages_(messages) {}
TGridImport::~TGridImport() = default;

bool TGridImport::ReadGrid(const std::string&, double, double, double, double, std::int32_t) {
  format = 3;
  messages_.ShowMessage("Uknown grid format - allowed format are Surfer6 binary or Geosoft DOS");
  return false;
}

bool TGridImport::AllocateValues() { return false; }

std::int32_t TGridImport::ReadSurfer6Binary(const std::string&, double, double, double, double,
                                            std::int32_t) {
  return 1;
}

std::int32_t TGridImport::ReadGeosoftDos(const std::string&, double, double, double, double,
                                         std::int32_t) {
  return 1;
}

}  // namespace palvick
