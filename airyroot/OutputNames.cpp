#include "airyroot/OutputNames.h"

namespace palvick {

std::string ReplaceExtension(std::string_view name, std::string_view suffix) {
  const std::size_t last = name.find_last_of(".\\/:");
  std::string result(name.substr(0, last != std::string_view::npos && name[last] == '.'
                                        ? last
                                        : name.size()));
  result += suffix;
  return result;
}

std::string_view ResultGridSuffix(int depthType) {
  return depthType == 0 ? "_airy_depth_m.grd" : "_airy_depth_mas.grd";
}

std::string DerivedOutputName(std::string_view inputName, int outputType, int depthType) {
  return ReplaceExtension(inputName,
                          outputType == 0 ? "_airy_depth.dat" : ResultGridSuffix(depthType));
}

}  // namespace palvick
