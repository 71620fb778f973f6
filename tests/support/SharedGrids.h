// The real grid files of the shared test data (PALVICK_SHARED_GRIDS, from CMake) and their
// manifest: one line a file with its format, whether it must be accepted, its node counts,
// blank count, value range and reference dump. Tests skip when the folder is absent.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace palvick::testing {

inline const std::filesystem::path kSharedGrids = PALVICK_SHARED_GRIDS;

inline bool SharedGridsPresent() {
  return std::filesystem::exists(kSharedGrids / "MANIFEST.tsv");
}

struct ManifestEntry {
  std::string file;
  std::string format;  // surfer6, geosoft-es2, surfer7, geosoft-es4, ...
  bool accept = false;
  std::string nx, ny, nodes, blank, zmin, zmax, reference;
};

inline std::vector<ManifestEntry> ReadManifest() {
  std::ifstream in(kSharedGrids / "MANIFEST.tsv");
  std::vector<ManifestEntry> entries;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) {
      fields.push_back(field);
    }
    if (fields.size() < 10) {
      continue;
    }
    entries.push_back({fields[0], fields[1], fields[2] == "accept", fields[3], fields[4],
                       fields[5], fields[6], fields[7], fields[8], fields[9]});
  }
  return entries;
}

}  // namespace palvick::testing
