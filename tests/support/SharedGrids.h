// The real grid files of the shared test data (PALVICK_SHARED_GRIDS, from CMake) and their
// manifests: one line a file with its format, whether it must be accepted, its node counts,
// blank count, value range and reference dump (MANIFEST.tsv for the two original formats,
// FORMATS.tsv for every format). Tests skip when the folder is absent.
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

// One line of FORMATS.tsv: what a reader of every format must make of each shared file.
struct FormatsEntry {
  std::string file;
  std::string format;  // surfer6, surfer7, surfer-ascii, geosoft-..., netcdf3, netcdf4, geotiff
  std::string expect;  // accept, decline or unspecified
  std::string ncol, nrow, nodes, blank, zmin, zmax, rotation, registration, reference;
};

inline std::vector<FormatsEntry> ReadFormats() {
  std::ifstream in(kSharedGrids / "FORMATS.tsv");
  std::vector<FormatsEntry> entries;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) {
      fields.push_back(field);
    }
    fields.resize(13);
    entries.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                       fields[6], fields[7], fields[8], fields[9], fields[10], fields[11]});
  }
  return entries;
}

}  // namespace palvick::testing
