// FORMATS.tsv of the shared grid files (PALVICK_SHARED_GRIDS): what a reader of every
// format must make of each file, and the reference dumps of the accepted ones. Tests
// skip when the folder is absent (SharedGrids.h). Link zlib: dumps over 1 MB are gzip.
#pragma once

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/SharedGrids.h"

namespace palvick::testing {

inline bool FormatsTablePresent() {
  return std::filesystem::exists(kSharedGrids / "FORMATS.tsv");
}

struct FormatsEntry {
  std::string file;
  std::string format;  // surfer6, geosoft-es4-float, geosoft-compressed-es4-float, netcdf4, ...
  std::string expect;  // accept, decline or unspecified
  // Empty for declined files.
  std::string ncol, nrow, nodes, blank, zmin, zmax;
  double rotation = 0.0;     // degrees counter-clockwise
  std::string registration;  // node or pixel
  std::string reference;     // NAME.xyz, NAME.xyz.gz, or NAME.decline.txt

  bool Accept() const { return expect == "accept"; }
  bool Decline() const { return expect == "decline"; }
};

inline std::vector<FormatsEntry> ReadFormatsTable() {
  std::ifstream in(kSharedGrids / "FORMATS.tsv");
  std::vector<FormatsEntry> entries;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) {
      f.push_back(field);
    }
    if (f.size() < 12) {
      continue;
    }
    entries.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                       f[9].empty() ? 0.0 : std::stod(f[9]), f[10], f[11]});
  }
  return entries;
}

// One node of a reference dump: `x y z`, or `x y blank`.
struct ReferenceNode {
  double x = 0.0;
  double y = 0.0;
  std::optional<double> z;
};

// The nodes of a dump, rows from the south, each from its first node; plain text or gzip
// (zlib reads both).
inline std::vector<ReferenceNode> ReadReferenceDump(const std::filesystem::path& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) {
    throw std::runtime_error("cannot open " + path.string());
  }
  std::vector<ReferenceNode> nodes;
  std::string text;
  char chunk[1 << 16];
  int got = 0;
  while ((got = gzread(in, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  gzclose(in);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ReferenceNode node;
    std::string z;
    if (!(fields >> node.x >> node.y >> z)) {
      continue;
    }
    if (z != "blank") {
      node.z = std::strtod(z.c_str(), nullptr);
    }
    nodes.push_back(node);
  }
  return nodes;
}

}  // namespace palvick::testing
