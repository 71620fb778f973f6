// Every shared real grid file of FORMATS.tsv, opened by content as any run opens it: the
// files to accept give their reference dump node for node (positions, heights in metres,
// blanks), the files to decline are refused with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/GridDetection.h"
#include "tests/support/FormatsTable.h"

namespace palvick {
namespace {

using testing::FormatsEntry;
using testing::kSharedGrids;

bool Near(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

class SharedFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FormatsTablePresent()) {
      GTEST_SKIP() << "no shared grid files at " << kSharedGrids;
    }
    entries = testing::ReadFormatsTable();
    ASSERT_FALSE(entries.empty());
  }
  std::vector<FormatsEntry> entries;
};

void ExpectReference(const FormatsEntry& entry) {
  SCOPED_TRACE(entry.file + " (" + entry.format + ")");
  RecordedMessages messages;
  const std::unique_ptr<IGridSource> source =
      OpenGridSource((kSharedGrids / entry.file).string(), messages);
  ASSERT_NE(source, nullptr) << ::testing::PrintToString(messages.texts);
  EXPECT_TRUE(messages.texts.empty()) << ::testing::PrintToString(messages.texts);
  const GridGeometry& g = source->Geometry();
  ASSERT_EQ(g.ncol, std::stoul(entry.ncol));
  ASSERT_EQ(g.nrow, std::stoul(entry.nrow));
  EXPECT_EQ(g.rotation, entry.rotation);
  EXPECT_EQ(g.pixelRegistered, entry.registration == "pixel");

  // In bands of 7 rows, which straddle the blocks of every file.
  std::vector<float> values(g.Nodes());
  for (std::uint32_t row = 0; row < g.nrow; row += 7) {
    const std::uint32_t rows = std::min<std::uint32_t>(7, g.nrow - row);
    BandStatistics statistics;
    ASSERT_EQ(source->ReadRows(
                  row, rows, {},
                  std::span(values.data() + std::size_t{row} * g.ncol, std::size_t{rows} * g.ncol),
                  &statistics),
              BandRead::kComplete);
  }

  const std::vector<testing::ReferenceNode> reference =
      testing::ReadReferenceDump(kSharedGrids / entry.reference);
  ASSERT_EQ(reference.size(), g.Nodes());
  int mismatches = 0;
  std::int64_t blanks = 0;
  double zmin = 1e39;
  double zmax = -1e39;
  for (std::size_t k = 0; k < reference.size(); ++k) {
    const testing::ReferenceNode& node = reference[k];
    const auto i = static_cast<std::uint32_t>(k % g.ncol);
    const auto j = static_cast<std::uint32_t>(k / g.ncol);
    const NodePosition p = NodeAt(g, i, j);
    const float value = values[k];
    bool same = Near(p.x, node.x, 1e-9) && Near(p.y, node.y, 1e-9);
    if (node.z) {
      same = same && !IsBlankValue(value) && Near(value, *node.z, 1e-6);
    } else {
      same = same && IsBlankValue(value);
    }
    if (IsBlankValue(value)) {
      ++blanks;
    } else {
      zmin = std::min<double>(zmin, value);
      zmax = std::max<double>(zmax, value);
    }
    if (!same && ++mismatches <= 5) {
      ADD_FAILURE() << "node " << i << "," << j << " read as " << p.x << " " << p.y << " " << value;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(blanks, std::stoll(entry.blank));
  EXPECT_TRUE(Near(zmin, std::stod(entry.zmin), 1e-6)) << zmin;
  EXPECT_TRUE(Near(zmax, std::stod(entry.zmax), 1e-6)) << zmax;
}

TEST_F(SharedFormatsTest, AcceptedFilesGiveTheirReference) {
  for (const FormatsEntry& entry : entries) {
    if (entry.Accept()) {
      ExpectReference(entry);
    }
  }
}

// Refused at the open, or cut short on the way: either way a message, and no grid read
// as if it were whole.
TEST_F(SharedFormatsTest, DeclinedFilesAreRefusedWithAMessage) {
  for (const FormatsEntry& entry : entries) {
    if (!entry.Decline()) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    RecordedMessages messages;
    const std::unique_ptr<IGridSource> source =
        OpenGridSource((kSharedGrids / entry.file).string(), messages);
    if (source != nullptr) {
      const GridGeometry& g = source->Geometry();
      std::vector<float> values(g.Nodes());
      EXPECT_EQ(source->ReadRows(0, g.nrow, {}, values, nullptr), BandRead::kShort);
    }
    EXPECT_FALSE(messages.texts.empty());
  }
}

}  // namespace
}  // namespace palvick
