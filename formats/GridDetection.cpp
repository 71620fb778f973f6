#include "formats/GridDetection.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "formats/geosoft/GeosoftSource.h"
#include "formats/surfer6/Surfer6Source.h"
#include "formats/GdalModule.h"

namespace palvick {

namespace {

constexpr std::uint8_t kNoFormat = 3;

#if PALVICK_WITH_GDAL
// GDAL is asked last, and loaded only then: a grid of our own formats never loads it.
bool IdentifyThroughGdal(const GridFileHead& file) {
  const GdalReaders* gdal = LoadGdalReaders();
  return gdal != nullptr && gdal->identify(file);
}

std::unique_ptr<IGridSource> OpenThroughGdal(const GridFileHead& file,
                                             std::unique_ptr<IByteSource> bytes,
                                             const GridOpenOptions& options,
                                             IMessages& messages, OpenOutcome& outcome) {
  return LoadGdalReaders()->open(file, std::move(bytes), options, messages, outcome);
}
#endif

// The order matters: Surfer 6 is recognised by its tag, Geosoft only by an element size
// in its first four bytes, which a Surfer tag never is; GDAL, whose drivers would take a
// Surfer 6 file too and read its blanks their own way, comes last.
constexpr GridSourceFormat kFormats[] = {
    {"Surfer 6 binary", 1, &IdentifySurfer6, &OpenSurfer6},
    {"Geosoft", 2, &IdentifyGeosoft, &OpenGeosoft},
#if PALVICK_WITH_GDAL
    {"GDAL", 4, &IdentifyThroughGdal, &OpenThroughGdal},
#endif
};

}  // namespace

std::span<const GridSourceFormat> GridFormats() { return kFormats; }

NamedGrid SplitGridName(const std::string& name) {
  const std::size_t mark = name.rfind('?');
  std::error_code ignored;
  if (mark == std::string::npos || mark == 0 || mark + 1 == name.size() ||
      name.find('/', mark) != std::string::npos || std::filesystem::exists(name, ignored)) {
    return {name, {}};
  }
  return {name.substr(0, mark), name.substr(mark + 1)};
}

std::vector<std::string> GridNamesInFile(const std::string& fileName) {
  std::unique_ptr<IByteSource> bytes = OpenGridFile(fileName);
  if (bytes == nullptr) {
    return {};
  }
  std::array<std::uint8_t, kDetectionHeadSize> head{};
  const std::size_t got = bytes->ReadAt(0, head);
  const GridFileHead file{fileName, std::span<const std::uint8_t>(head.data(), got),
                          bytes->Size()};
  for (const GridSourceFormat& format : kFormats) {
    if (format.Identify(file)) {
#if PALVICK_WITH_GDAL
      if (format.code == 4) {
        return LoadGdalReaders()->gridNames(file);
      }
#endif
      return {};
    }
  }
  return {};
}

std::unique_ptr<IGridSource> OpenGridSource(const std::string& fileName, IMessages& messages,
                                            const GridOpenOptions& options,
                                            std::uint8_t* formatCode, FileOutcome* opened) {
  if (formatCode != nullptr) {
    *formatCode = kNoFormat;
  }
  FileOutcome outcome;
  std::unique_ptr<IByteSource> bytes = OpenGridFile(fileName, &outcome);
  if (opened != nullptr) {
    *opened = outcome;
  }
  if (bytes == nullptr) {
    TellCannotOpen(fileName, outcome, messages);
    return nullptr;
  }
  return OpenGridBytes(std::move(bytes), fileName, messages, options, formatCode);
}

std::unique_ptr<IGridSource> OpenGridBytes(std::unique_ptr<IByteSource> bytes,
                                           const std::string& fileName, IMessages& messages,
                                           const GridOpenOptions& options,
                                           std::uint8_t* formatCode) {
  if (formatCode != nullptr) {
    *formatCode = kNoFormat;
  }
  std::array<std::uint8_t, kDetectionHeadSize> head{};
  const std::size_t got = bytes->ReadAt(0, head);
  const GridFileHead file{fileName, std::span<const std::uint8_t>(head.data(), got),
                          bytes->Size()};
  for (const GridSourceFormat& format : kFormats) {
    if (!format.Identify(file)) {
      continue;
    }
    // The code is known from here, also to a caller that an error of the header's
    // arithmetic reaches.
    if (formatCode != nullptr) {
      *formatCode = format.code;
    }
    OpenOutcome outcome = OpenOutcome::kHeaderUnusable;
    std::unique_ptr<IGridSource> source =
        format.Open(file, std::move(bytes), options, messages, outcome);
    if (source == nullptr || outcome != OpenOutcome::kTaken) {
      if (formatCode != nullptr) {
        *formatCode = kNoFormat;
      }
      return nullptr;
    }
    return source;
  }
  messages.ShowMessage(kUnknownGridFormat);
  return nullptr;
}

}  // namespace palvick
