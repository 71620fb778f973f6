/*
 * Derives the name of a run's result from the input's name, by cutting the extension and adding a
 * suffix for the kind of output.
 */
#include "airyroot/OutputNames.h"

#include "airyroot/OutputFormats.h"

namespace palvick {

std::string ReplaceExtension(std::string_view name, std::string_view suffix) {
  // Separators are searched along with the dot, so a dot in a folder name is not cut: "a.b/grid"
  // stays whole, "a/grid.grd" loses ".grd".
  const std::size_t last = name.find_last_of(".\\/:");
  std::string result(name.substr(0, last != std::string_view::npos && name[last] == '.'
                                        ? last
                                        : name.size()));
  result += suffix;
  return result;
}

std::string ResultGridSuffix(int depthType, GridFormat gridFormat) {
  const OutputFormat& format = OutputFormatOf(1, gridFormat);
  return std::string(depthType == 0 ? "_airy_depth_m" : "_airy_depth_mas") +
         std::string(format.nameTag) + std::string(format.extension);
}

std::string DerivedOutputName(std::string_view inputName, int outputType, int depthType,
                              GridFormat gridFormat) {
  // A table's name leaves depthType out, so both depth types give the same name.
  if (outputType == 0) {
    return ReplaceExtension(inputName,
                            "_airy_depth" + std::string(OutputFormatOf(0, gridFormat).extension));
  }
  return ReplaceExtension(inputName, ResultGridSuffix(depthType, gridFormat));
}

}  // namespace palvick
