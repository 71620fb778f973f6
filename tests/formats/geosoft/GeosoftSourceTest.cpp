// Geosoft grids of every element type, stored by rows or columns, plain or compressed,
// read through the detection: the same nodes from every variant, column tiles and the
// temporary file of compressed column grids, headers and block directories refused,
// blocks found bad while reading, and the shared real files of FORMATS.tsv.
#include "formats/geosoft/GeosoftSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/LittleEndian.h"
#include "platform/MemoryStatus.h"
#include "tests/formats/GridTestSupport.h"
#include "tests/support/FormatsTable.h"
#include "tests/support/GeosoftFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::Bits;
using testing::GeosoftGrid;

// A grid of kCols x kRows nodes: x = 300 + 2c, y = -40 + 5r, stored element
// 10r + c + 1, height 100 + element / 4, and one blank node.
constexpr std::uint32_t kCols = 4;
constexpr std::uint32_t kRows = 3;
constexpr std::uint32_t kBlankCol = 2;
constexpr std::uint32_t kBlankRow = 1;

bool IsBlankNode(std::uint32_t c, std::uint32_t r) { return c == kBlankCol && r == kBlankRow; }
std::int32_t Stored(std::uint32_t c, std::uint32_t r) { return static_cast<std::int32_t>(10 * r + c + 1); }
float Height(std::uint32_t c, std::uint32_t r) {
  return IsBlankNode(c, r) ? kBlankValue : 100.0f + static_cast<float>(Stored(c, r)) / 4.0f;
}

struct ElementCase {
  std::int32_t es;
  std::int32_t sf;
  const char* name;
  // The stored bytes of element s, or of the type's blank.
  std::function<std::vector<std::uint8_t>(std::int32_t s, bool blank)> store;
};

template <typename T>
std::function<std::vector<std::uint8_t>(std::int32_t, bool)> StoreAs(T dummy) {
  return [dummy](std::int32_t s, bool blank) {
    return testing::StoredElements<T>({blank ? dummy : static_cast<T>(s)});
  };
}

const ElementCase kElements[] = {
    {1, 0, "1-byte unsigned integer", StoreAs<std::uint8_t>(255)},
    {1, 1, "1-byte integer", StoreAs<std::int8_t>(-127)},
    {2, 1, "2-byte integer", StoreAs<std::int16_t>(-32767)},
    {4, 0, "4-byte unsigned integer", StoreAs<std::uint32_t>(4294967295u)},
    {4, 1, "4-byte integer", StoreAs<std::int32_t>(-2147483647)},
    {4, 2, "4-byte float", StoreAs<float>(-1.0e32f)},
    {8, 2, "8-byte float", StoreAs<double>(-1.0e32)},
};

const ElementCase& kFloat32 = kElements[5];
const ElementCase& kFloat64 = kElements[6];

// The grid stored with element type e, by rows (KX 1) or columns (KX -1), cols x rows
// nodes.
GeosoftGrid MakeGrid(const ElementCase& e, std::int32_t kx, bool compressed,
                     std::uint32_t cols = kCols, std::uint32_t rows = kRows) {
  GeosoftGrid g;
  g.ES = e.es;
  g.SF = e.sf;
  g.KX = kx;
  const bool columns = kx == -1;
  g.NE = static_cast<std::int32_t>(columns ? rows : cols);
  g.NV = static_cast<std::int32_t>(columns ? cols : rows);
  g.DE = columns ? 5.0 : 2.0;
  g.DV = columns ? 2.0 : 5.0;
  g.X0 = 300.0;
  g.Y0 = -40.0;
  g.ZBASE = 100.0;
  g.ZMULT = 4.0;
  for (std::int32_t v = 0; v < g.NV; ++v) {
    for (std::int32_t k = 0; k < g.NE; ++k) {
      const auto c = static_cast<std::uint32_t>(columns ? v : k);
      const auto r = static_cast<std::uint32_t>(columns ? k : v);
      testing::Append(g.data, e.store(Stored(c, r), IsBlankNode(c, r)));
    }
  }
  g.compressed = compressed;
  g.vectorsPerBlock = 2;  // blocks of 2 vectors, the last one short when NV is odd
  return g;
}

std::string Variant(const ElementCase& e, std::int32_t kx, bool compressed) {
  return std::string(e.name) + ", KX " + std::to_string(kx) + (compressed ? ", compressed" : "");
}

std::unique_ptr<IGridSource> Open(const std::vector<std::uint8_t>& bytes, IMessages& messages) {
  return OpenGridBytes(MakeSpanSource(bytes), "mem.grd", messages);
}

// $TMPDIR set to a folder while the object lives.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& folder) {
    const char* before = std::getenv("TMPDIR");
    if (before != nullptr) {
      saved_ = before;
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The Geosoft read limits, restored however the test ends.
class ScopedLimits {
 public:
  ScopedLimits() : saved_(GeosoftLimits()) {}
  ~ScopedLimits() { GeosoftLimits() = saved_; }
  ScopedLimits(const ScopedLimits&) = delete;
  ScopedLimits& operator=(const ScopedLimits&) = delete;

 private:
  GeosoftReadLimits saved_;
};

class GeosoftSourceTest : public ::testing::Test {
 protected:
  RecordedMessages messages;
};

TEST_F(GeosoftSourceTest, EveryElementTypeOrderAndCompressionGivesTheSameNodes) {
  for (const ElementCase& e : kElements) {
    for (const std::int32_t kx : {1, -1}) {
      for (const bool compressed : {false, true}) {
        SCOPED_TRACE(Variant(e, kx, compressed));
        const auto bytes = testing::GeosoftBytes(MakeGrid(e, kx, compressed));
        std::uint8_t code = 0;
        const auto source = OpenGridBytes(MakeSpanSource(bytes), "mem.grd", messages, {}, &code);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(code, 2);
        const GridGeometry& g = source->Geometry();
        EXPECT_EQ(g.ncol, kCols);
        EXPECT_EQ(g.nrow, kRows);
        EXPECT_EQ(g.xmin, 300.0);
        EXPECT_EQ(g.ymin, -40.0);
        EXPECT_EQ(g.dx, 2.0);
        EXPECT_EQ(g.dy, 5.0);
        EXPECT_EQ(g.rotation, 0.0);
        EXPECT_EQ(g.formatName, std::string("Geosoft grid, ") + e.name +
                                    (compressed ? ", compressed" : ""));

        std::vector<float> band(kCols * kRows);
        BandStatistics stats;
        ASSERT_EQ(source->ReadRows(0, kRows, {}, band, &stats), BandRead::kComplete);
        for (std::uint32_t r = 0; r < kRows; ++r) {
          for (std::uint32_t c = 0; c < kCols; ++c) {
            EXPECT_EQ(Bits(band[r * kCols + c]), Bits(Height(c, r))) << c << "," << r;
          }
        }
        EXPECT_EQ(stats.nblank, 1);
        EXPECT_EQ(stats.zmin, 100.25);
        EXPECT_EQ(stats.zmax, 106.0);

        // Each row alone, through a window of columns 1 and 2.
        for (std::uint32_t r = kRows; r-- > 0;) {
          std::vector<float> part(2);
          ASSERT_EQ(source->ReadRows(r, 1, {1, 2}, part, nullptr), BandRead::kComplete);
          EXPECT_EQ(Bits(part[0]), Bits(Height(1, r))) << r;
          EXPECT_EQ(Bits(part[1]), Bits(Height(2, r))) << r;
        }
      }
    }
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(GeosoftSourceTest, RotationIsCarriedInTheGeometry) {
  GeosoftGrid g = MakeGrid(kFloat32, -1, true);
  g.ROT = -30.0;
  const auto bytes = testing::GeosoftBytes(g);
  const auto source = Open(bytes, messages);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Geometry().rotation, -30.0);
  // Spacings are the unrotated ones, along a row and across rows.
  EXPECT_EQ(source->Geometry().dx, 2.0);
  EXPECT_EQ(source->Geometry().dy, 5.0);
}

// Column grids are read in tiles of a few rows of every column, the columns a group of
// 16 at a time. Made tiny here, so that bands cross tile edges, start inside tiles and go
// backwards; compressed column grids inflate into memory, or into a temporary file that
// no one sees; a file cut short in the second group of columns blanks the columns after.
TEST_F(GeosoftSourceTest, ColumnGridsReadThroughTilesGiveEveryBand) {
  constexpr std::uint32_t cols = 37;
  constexpr std::uint32_t rows = 11;
  struct Band {
    std::uint32_t firstRow, rows;
    ColumnSpan columns;
  };
  const Band bands[] = {
      {0, rows, {}},      {2, 4, {}},      {9, 2, {}},      {3, 1, {}},     {0, 3, {}},
      {4, 6, {1, 3}},     {10, 1, {36, 0}}, {1, 9, {0, 1}}, {6, 5, {2, 0}}, {5, 3, {15, 18}},
  };
  struct Case {
    const char* what;
    bool compressed;
    std::uint64_t inMemoryBytes;
    std::uint32_t columnsHeld;  // whole columns in the file
  };
  const Case cases[] = {
      {"plain", false, 0, cols},
      {"compressed, in memory", true, 1 << 20, cols},
      {"compressed, in a temporary file", true, 0, cols},
      {"plain, cut short in column 20", false, 0, 20},
  };
  testing::TempDir tmp;
  const ScopedTmpdir tmpdir(tmp.Path());
  const ScopedLimits limits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three rows of every column of 4-byte floats a tile.
    GeosoftLimits() = {cols * 3 * 4, c.inMemoryBytes};
    auto bytes = testing::GeosoftBytes(MakeGrid(kFloat32, -1, c.compressed, cols, rows));
    if (c.columnsHeld < cols) {
      bytes.resize(512 + c.columnsHeld * rows * 4 + 6);
    }
    RecordedMessages seen;
    const auto source = Open(bytes, seen);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->BlockRows(), 3u);
    for (const Band& b : bands) {
      SCOPED_TRACE("rows " + std::to_string(b.firstRow) + "+" + std::to_string(b.rows) +
                   ", columns " + std::to_string(b.columns.first) + "+" +
                   std::to_string(b.columns.count));
      const std::uint32_t count = b.columns.count == 0 ? cols - b.columns.first : b.columns.count;
      std::vector<float> band(b.rows * count + 1, -1.0f);
      BandStatistics stats;
      const BandRead read = source->ReadRows(b.firstRow, b.rows, b.columns,
                                             std::span(band).first(band.size() - 1), &stats);
      EXPECT_EQ(read, b.columns.first + count <= c.columnsHeld ? BandRead::kComplete
                                                               : BandRead::kShort);
      std::int64_t blanks = 0;
      for (std::uint32_t k = 0; k < b.rows; ++k) {
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t col = b.columns.first + i;
          const std::uint32_t row = b.firstRow + k;
          const bool held = col < c.columnsHeld;
          blanks += held && IsBlankNode(col, row) ? 1 : 0;
          ASSERT_EQ(Bits(band[k * count + i]), Bits(held ? Height(col, row) : kBlankValue))
              << col << "," << row;
        }
      }
      EXPECT_EQ(band.back(), -1.0f);
      EXPECT_EQ(stats.nblank, blanks);
    }
    EXPECT_EQ(tmp.Listing(), "");
    EXPECT_EQ(seen.texts, c.columnsHeld < cols ? std::vector<std::string>{"Error by reading grid"}
                                              : std::vector<std::string>{});
  }
}

TEST_F(GeosoftSourceTest, HeadersThatAreRefusedOrNotTakenForGeosoft) {
  const std::string headerError = "Error by reading header of grid mem.grd";
  const std::string unknown = kUnknownGridFormat;
  struct Case {
    const char* what;
    std::function<void(GeosoftGrid&)> change;
    std::string message;
    std::size_t cutAt = 0;  // bytes kept, when not 0
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"colour grid", [](auto& g) { g.SF = 3; }, headerError},
      {"8-byte integers", [](auto& g) { g.ES = 8; g.SF = 1; }, headerError},
      {"1-byte floats", [](auto& g) { g.ES = 1; }, headerError},
      {"KX 2", [](auto& g) { g.KX = 2; }, headerError},
      {"KX -4", [](auto& g) { g.KX = -4; }, headerError},
      {"compressed 2-byte grid of KX 2",
       [](auto& g) { g.ES = 2; g.SF = 1; g.KX = 2; g.compressed = true; }, headerError},
      {"rotation no number", [](auto& g) { g.ROT = nan; }, headerError},
      {"2-byte grid, rotation no number", [](auto& g) { g.ES = 2; g.ROT = nan; }, headerError},
      {"no elements", [](auto& g) { g.NE = 0; }, headerError},
      {"negative vectors", [](auto& g) { g.NV = -1; }, headerError},
      {"KX 0", [](auto& g) { g.KX = 0; }, unknown},
      {"KX 5", [](auto& g) { g.KX = 5; }, unknown},
      {"SF 4", [](auto& g) { g.SF = 4; }, unknown},
      {"spacing 0", [](auto& g) { g.DE = 0.0; }, unknown},
      {"spacing infinite", [](auto& g) { g.DV = std::numeric_limits<double>::infinity(); },
       unknown},
      {"3-byte elements", [](auto& g) { g.ES = 3; }, unknown},
      {"header cut short", [](auto&) {}, unknown, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeosoftGrid g = MakeGrid(kFloat32, 1, false);
    c.change(g);
    auto bytes = testing::GeosoftBytes(g);
    if (c.cutAt != 0) {
      bytes.resize(c.cutAt);
    }
    RecordedMessages seen;
    std::uint8_t code = 0;
    EXPECT_EQ(OpenGridBytes(MakeSpanSource(bytes), "mem.grd", seen, {}, &code), nullptr);
    EXPECT_EQ(seen.texts, std::vector<std::string>{c.message});
    EXPECT_EQ(code, 3);
  }
}

// A compressed grid whose directory cannot be trusted is refused at once; a block found
// bad while the rows stream is told once, and its vectors and all later ones are blank.
TEST_F(GeosoftSourceTest, CompressedGridsCutShortOrCorrupted) {
  const auto valid = testing::GeosoftBytes(MakeGrid(kFloat32, 1, true));
  const std::size_t nb = 2;  // 3 rows, 2 a block
  const auto firstBlock = static_cast<std::size_t>(
      LoadLE<std::int64_t>(valid, testing::GeosoftBlockOffsetAt(0)));
  const auto secondBlock = static_cast<std::size_t>(
      LoadLE<std::int64_t>(valid, testing::GeosoftBlockOffsetAt(1)));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool opens;
    std::uint32_t rowsRead;  // rows of values before the blank ones, when it opens
  };
  const Case cases[] = {
      {"cut at the directory", [](auto& f) { f.resize(512); }, false, 0},
      {"cut inside the offsets", [](auto& f) { f.resize(530); }, false, 0},
      {"cut inside the first block", [&](auto& f) { f.resize(firstBlock + 20); }, false, 0},
      {"cut by one byte", [](auto& f) { f.pop_back(); }, false, 0},
      {"signature", [](auto& f) { f[512] = 0; }, false, 0},
      {"block count", [](auto& f) { f[520] = 7; }, false, 0},
      {"offset of the second block",
       [&](auto& f) { f[testing::GeosoftBlockOffsetAt(1) + 4] = 1; }, false, 0},
      {"size of the first block", [&](auto& f) { f[testing::GeosoftBlockSizeAt(nb, 0) + 3] = 0x80; },
       false, 0},
      {"a byte of the second block's stream", [&](auto& f) { f[secondBlock + 16 + 5] ^= 0xFF; },
       true, 2},
      {"the first block's stream", [&](auto& f) { f[firstBlock + 16] = 0; }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = valid;
    c.change(bytes);
    RecordedMessages seen;
    const auto source = Open(bytes, seen);
    if (!c.opens) {
      EXPECT_EQ(source, nullptr);
      EXPECT_EQ(seen.texts, std::vector<std::string>{"Error by reading header of grid mem.grd"});
      continue;
    }
    ASSERT_NE(source, nullptr);
    // Row by row, and the rows before the bad block again after it.
    for (const std::uint32_t r : {0u, 1u, 2u, 0u, 1u}) {
      std::vector<float> row(kCols);
      const BandRead read = source->ReadRows(r, 1, {}, row, nullptr);
      EXPECT_EQ(read, r < c.rowsRead ? BandRead::kComplete : BandRead::kShort) << r;
      for (std::uint32_t i = 0; i < kCols; ++i) {
        EXPECT_EQ(Bits(row[i]), Bits(r < c.rowsRead ? Height(i, r) : kBlankValue)) << i << "," << r;
      }
    }
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Error by reading grid"});
  }
}

// In a column grid a bad block takes its columns away from every row.
TEST_F(GeosoftSourceTest, ABadBlockOfAColumnGridBlanksItsColumnsAndTheLaterOnes) {
  auto bytes = testing::GeosoftBytes(MakeGrid(kFloat64, -1, true));  // 4 columns, 2 a block
  const auto second = static_cast<std::size_t>(
      LoadLE<std::int64_t>(bytes, testing::GeosoftBlockOffsetAt(1)));
  bytes[second + 16 + 3] ^= 0xFF;
  const auto source = Open(bytes, messages);
  ASSERT_NE(source, nullptr);
  for (std::uint32_t r = 0; r < kRows; ++r) {
    std::vector<float> row(kCols);
    EXPECT_EQ(source->ReadRows(r, 1, {}, row, nullptr), BandRead::kShort);
    for (std::uint32_t c = 0; c < kCols; ++c) {
      EXPECT_EQ(Bits(row[c]), Bits(c < 2 ? Height(c, r) : kBlankValue)) << c << "," << r;
    }
  }
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Error by reading grid"});
}

// A compressed block that cannot be held is refused at the open, with the memory
// message, before a run writes anything; not read as a grid of blanks.
TEST_F(GeosoftSourceTest, CompressedBlocksBeyondTheMemoryAreRefusedAtTheOpen) {
  for (const std::int32_t kx : {1, -1}) {
    SCOPED_TRACE(kx);
    const auto bytes = testing::GeosoftBytes(MakeGrid(kFloat64, kx, true));
    for (const bool small : {true, false}) {
      SCOPED_TRACE(small);
      const ScopedMemoryProbe probe(small ? +[]() -> std::uint64_t { return 16; }
                                          : +[]() -> std::uint64_t { return 1u << 30; });
      RecordedMessages seen;
      const auto source = Open(bytes, seen);
      EXPECT_EQ(source == nullptr, small);
      if (small) {
        ASSERT_EQ(seen.texts.size(), 1u);
        EXPECT_TRUE(seen.texts[0].starts_with(std::string(kGridTooBig) + " mem.grd "))
            << seen.texts[0];
      } else {
        EXPECT_TRUE(seen.texts.empty());
      }
    }
  }
}

// Every Geosoft file of the shared real grids, through the detection: accepted ones give
// the nodes of their reference dumps, positions (rotated ones too), heights and blanks;
// declined ones are refused with a message.
TEST(GeosoftRealFilesTest, FilesOfTheFormatsTableGiveTheirReferences) {
  if (!testing::FormatsTablePresent()) {
    GTEST_SKIP() << "no shared grid files at " << testing::kSharedGrids;
  }
  int checked = 0;
  for (const testing::FormatsEntry& entry : testing::ReadFormatsTable()) {
    if (!entry.format.starts_with("geosoft")) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    const std::string name = (testing::kSharedGrids / entry.file).string();
    RecordedMessages messages;
    const auto source = OpenGridSource(name, messages);
    if (entry.Decline()) {
      // Either refused at once, or found short while reading (data cut short).
      if (source != nullptr) {
        const GridGeometry& g = source->Geometry();
        std::vector<float> band(g.ncol);
        BandRead last = BandRead::kComplete;
        for (std::uint32_t r = 0; r < g.nrow; ++r) {
          last = source->ReadRows(r, 1, {}, band, nullptr);
        }
        EXPECT_EQ(last, BandRead::kShort);
        EXPECT_EQ(messages.texts, std::vector<std::string>{"Error by reading grid"});
      } else {
        EXPECT_EQ(messages.texts,
                  std::vector<std::string>{"Error by reading header of grid " + name});
      }
      ++checked;
      continue;
    }
    ASSERT_TRUE(entry.Accept());
    ASSERT_NE(source, nullptr);
    const GridGeometry& g = source->Geometry();
    EXPECT_EQ(g.ncol, std::stoul(entry.ncol));
    EXPECT_EQ(g.nrow, std::stoul(entry.nrow));
    EXPECT_EQ(g.rotation, entry.rotation);
    EXPECT_TRUE(g.formatName.starts_with("Geosoft grid, "));
    EXPECT_EQ(g.formatName.ends_with(", compressed"),
              entry.format.starts_with("geosoft-compressed"));

    const std::vector<testing::ReferenceNode> reference =
        testing::ReadReferenceDump(testing::kSharedGrids / entry.reference);
    ASSERT_EQ(reference.size(), g.Nodes());
    // Bands of 7 rows, so that bands end inside blocks and tiles.
    const std::uint32_t bandRows = 7;
    std::vector<float> band(std::size_t{bandRows} * g.ncol);
    BandStatistics stats;
    int mismatches = 0;
    for (std::uint32_t first = 0; first < g.nrow; first += bandRows) {
      const std::uint32_t rows = std::min(bandRows, g.nrow - first);
      ASSERT_EQ(source->ReadRows(first, rows, {}, band, &stats), BandRead::kComplete);
      for (std::uint32_t k = 0; k < rows; ++k) {
        for (std::uint32_t i = 0; i < g.ncol; ++i) {
          const std::uint32_t j = first + k;
          const testing::ReferenceNode& want = reference[std::size_t{j} * g.ncol + i];
          const float value = band[std::size_t{k} * g.ncol + i];
          const NodePosition at = NodeAt(g, i, j);
          const auto near = [](double a, double b) {
            return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
          };
          bool same = near(at.x, want.x) && near(at.y, want.y);
          if (!want.z) {
            same = same && Bits(value) == Bits(kBlankValue);
          } else {
            // Heights are single precision; the dumps of 8-byte grids are doubles.
            same = same && std::fabs(value - *want.z) <= 1e-6 * std::max(1.0, std::fabs(*want.z));
          }
          if (!same && ++mismatches <= 5) {
            ADD_FAILURE() << "node " << i << "," << j << ": " << want.x << " " << want.y << " "
                          << (want.z ? std::to_string(*want.z) : "blank") << " vs " << at.x << " "
                          << at.y << " " << value;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(stats.nblank, std::stol(entry.blank));
    // Extremes from the doubles before narrowing, as the table gives them.
    EXPECT_NEAR(stats.zmin, std::stod(entry.zmin), 1e-8 * std::fabs(std::stod(entry.zmin)));
    EXPECT_NEAR(stats.zmax, std::stod(entry.zmax), 1e-8 * std::fabs(std::stod(entry.zmax)));
    EXPECT_TRUE(messages.texts.empty());
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace palvick
