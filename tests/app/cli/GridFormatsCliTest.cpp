// The command line on every shared real grid of FORMATS.tsv and on damaged copies: the
// files to accept give their reference through a node table and are described by --info;
// the files to decline, and netCDF or GeoTIFF files cut short, end with a message and
// status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/GridValues.h"
#include "tests/support/Cli.h"
#include "tests/support/FormatsTable.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::FormatsEntry;
using testing::kSharedGrids;
using testing::RunCli;
using testing::TempDir;

class GridFormatsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FormatsTablePresent()) {
      GTEST_SKIP() << "no shared grid files at " << kSharedGrids;
    }
    entries = testing::ReadFormatsTable();
    ASSERT_FALSE(entries.empty());
  }
  std::string Shared(const FormatsEntry& entry) const {
    return (kSharedGrids / entry.file).string();
  }
  std::vector<FormatsEntry> entries;
  TempDir folder;
};

// The node table's lines (x y height and the two results, rows from the south) against
// the reference dump: positions to the table's 6 decimals, heights to its 3.
void ExpectTableGivesReference(const std::string& table, const FormatsEntry& entry) {
  const std::vector<testing::ReferenceNode> reference =
      testing::ReadReferenceDump(kSharedGrids / entry.reference);
  std::istringstream lines(testing::ReadFile(table));
  std::string line;
  std::getline(lines, line);  // column names
  std::size_t k = 0;
  int mismatches = 0;
  while (std::getline(lines, line)) {
    double x = 0;
    double y = 0;
    double h = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &h), 3) << line;
    ASSERT_LT(k, reference.size());
    const testing::ReferenceNode& node = reference[k++];
    bool same = std::fabs(x - node.x) <= 6e-7 + 1e-12 * std::fabs(node.x) &&
                std::fabs(y - node.y) <= 6e-7 + 1e-12 * std::fabs(node.y);
    if (node.z) {
      same = same && std::fabs(h - *node.z) <= 6e-4 + 1e-7 * std::fabs(*node.z);
    } else {
      same = same && h >= kBlankThreshold;
    }
    if (!same && ++mismatches <= 5) {
      ADD_FAILURE() << "line " << k << ": " << line;
    }
  }
  EXPECT_EQ(k, reference.size());
  EXPECT_EQ(mismatches, 0);
}

TEST_F(GridFormatsCliTest, AcceptedFilesGiveTheirReferenceThroughANodeTable) {
  for (const FormatsEntry& entry : entries) {
    if (!entry.Accept()) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const std::string table = folder.File("table.dat");
    const testing::ProcessResult run = RunCli({"--grid", Shared(entry), "--out", table, "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectTableGivesReference(table, entry);
    std::filesystem::remove(table);
  }
}

TEST_F(GridFormatsCliTest, InfoDescribesEveryAcceptedFile) {
  for (const FormatsEntry& entry : entries) {
    if (!entry.Accept()) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const testing::ProcessResult info = RunCli({"--info", Shared(entry)});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(info.err, "");
    const std::uint64_t nodes = std::stoull(entry.ncol) * std::stoull(entry.nrow);
    EXPECT_NE(info.out.find(entry.ncol + " columns x " + entry.nrow + " rows"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Blanks:             " + entry.blank + " of " + std::to_string(nodes)),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(entry.registration == "pixel" ? "Registration:       pixel"
                                                          : "Registration:       gridline"),
              std::string::npos)
        << info.out;
  }
}

TEST_F(GridFormatsCliTest, DeclinedFilesEndWithAMessageAndStatusOne) {
  for (const FormatsEntry& entry : entries) {
    if (!entry.Decline()) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const testing::ProcessResult info = RunCli({"--info", Shared(entry)});
    EXPECT_EQ(info.exitStatus, 1);
    EXPECT_NE(info.err, "");
    const testing::ProcessResult run =
        RunCli({"--grid", Shared(entry), "--out", folder.File("out.dat"), "--quiet"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err, "");
  }
}

// Copies of the netCDF and GeoTIFF files cut in half: a message naming the copy, and
// status 1, whether the open or the reading finds the end missing.
TEST_F(GridFormatsCliTest, NetcdfAndGeotiffCutShortEndWithAMessageNamingTheFile) {
  for (const FormatsEntry& entry : entries) {
    if (!entry.Accept() ||
        (entry.format != "netcdf3" && entry.format != "netcdf4" && entry.format != "geotiff")) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    std::vector<std::uint8_t> bytes = testing::ReadBytes(Shared(entry));
    bytes.resize(bytes.size() / 2);
    const std::string cut = folder.File("cut-" + entry.file);
    testing::WriteBytes(cut, bytes);
    for (const char* option : {"--info", "--grid"}) {
      const testing::ProcessResult run =
          RunCli({option, cut, "--quiet"}, testing::InFolder(folder.Path()));
      EXPECT_EQ(run.exitStatus, 1) << option;
      EXPECT_NE(run.err.find(cut + ": "), std::string::npos) << option << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace palvick
