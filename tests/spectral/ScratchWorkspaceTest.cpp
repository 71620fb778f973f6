// The workspace out of core gives the passes in memory: a forward pass with a take, a pass
// that only adds into the accumulator, and one that transforms the accumulator back,
// with the columns limited or not, rows filled and taken on one worker or several, at
// budgets that cut the spectrum into one row a band and one column a block, into bands
// and blocks with a partial last one, and into few of them. And the scratch file's
// gathered and scattered pieces: every byte in order, or an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/files/OutputFile.h"
#include "platform/files/ScratchIo.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::spectral {
namespace {

struct Cut {
  std::size_t nx;
  std::size_t ny;
  std::uint64_t budget;   // bytes
  std::size_t limit;      // columns of the half spectrum the passes need (0: all)
  std::size_t workers;    // fill and take workers
  const char* what;
};

double Value(std::size_t i, std::size_t j, double phase) {
  return std::sin(0.37 * static_cast<double>(i) + phase) * std::cos(0.23 * static_cast<double>(j)) +
         0.01 * static_cast<double>(i) - 0.02 * static_cast<double>(j * j % 7);
}

// The grids the three passes take, one after the other.
std::vector<double> ThreePasses(const Cut& cut, const TransformRoom& room, bool& outOfCore) {
  RecordedMessages messages;
  const auto workspace = MakeWorkspace(cut.nx, cut.ny, true, room, messages);
  outOfCore = workspace->OutOfCore();
  workspace->ExpectPasses(3);
  if (cut.limit > 0) {
    workspace->LimitColumns(cut.limit);
  }
  workspace->FillOnWorkers(cut.workers);
  workspace->TakeOnWorkers(cut.workers);
  const std::size_t needed = cut.limit > 0 ? cut.limit : cut.nx / 2 + 1;
  std::vector<double> taken(3 * cut.nx * cut.ny, -1.0);
  std::size_t pass = 0;
  const auto fill = [&](std::size_t j, std::span<double> row) {
    for (std::size_t i = 0; i < cut.nx; ++i) {
      row[i] = Value(i, j, static_cast<double>(pass));
    }
  };
  const auto take = [&](std::size_t j, std::span<const double> row) {
    std::copy(row.begin(), row.end(), taken.begin() + static_cast<std::ptrdiff_t>((pass * cut.ny + j) * cut.nx));
  };
  // Visits that depend on the column and row, as filters do, and touch only the columns
  // needed.
  const auto each = [&](SpectrumBlock& block, auto f) {
    for (std::size_t j = 0; j < block.rows; ++j) {
      for (std::size_t i = block.firstColumn; i < std::min(block.firstColumn + block.columns, needed); ++i) {
        f(block.Index(i, j), i, j);
      }
    }
  };
  const auto filterAndAdd = [&](SpectrumBlock& block) {
    each(block, [&](std::size_t k, std::size_t i, std::size_t j) {
      block.values[k] *= 1.0 / (1.0 + 0.1 * static_cast<double>(i + j));
      block.accumulated[k] += (1.0 + 0.5 * static_cast<double>(pass)) * block.values[k];
    });
  };
  const auto pull = [&](SpectrumBlock& block) {
    each(block, [&](std::size_t k, std::size_t i, std::size_t) {
      block.values[k] = block.accumulated[k] * std::complex<double>(1.0, 0.01 * static_cast<double>(i));
    });
  };
  EXPECT_TRUE(workspace->Pass(fill, filterAndAdd, take));
  pass = 1;
  EXPECT_TRUE(workspace->Pass(fill, filterAndAdd, {}));
  pass = 2;
  EXPECT_TRUE(workspace->Pass({}, pull, take));
  // The second pass took nothing.
  std::fill(taken.begin() + static_cast<std::ptrdiff_t>(cut.nx * cut.ny),
            taken.begin() + static_cast<std::ptrdiff_t>(2 * cut.nx * cut.ny), 0.0);
  return taken;
}

TEST(ScratchWorkspace, PassesEqualInMemoryOnEveryCut) {
  // 37 x 23: half spectrum rows of 304 bytes, columns of 736 bytes with the accumulator.
  const Cut cuts[] = {
      {37, 23, 1, 0, 1, "one row a band, one column a block"},
      {37, 23, 1, 5, 3, "one row a band, one column a block, five columns needed"},
      {37, 23, 1333, 0, 4, "bands of three rows, blocks of one column, a partial last band"},
      {37, 23, 2667, 0, 1, "bands of six rows and blocks of two columns, both partial at the end"},
      {37, 23, 2667, 7, 4, "partial bands and blocks, seven columns needed: the last block beyond them"},
      {36, 40, 6000, 0, 2, "even sizes, a few bands and blocks"},
      {64, 9, 9000, 3, 5, "a few rows, blocks wider than the columns needed"},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    ScratchFile scratch;
    ASSERT_TRUE(scratch.Open(""));
    bool inMemory = true;
    bool outOfCore = false;
    const std::vector<double> expected = ThreePasses(cut, TransformRoom{}, inMemory);
    const std::vector<double> actual = ThreePasses(cut, TransformRoom{cut.budget, scratch.Descriptor()}, outOfCore);
    ASSERT_FALSE(inMemory);
    ASSERT_TRUE(outOfCore);
    double largest = 0.0;
    double difference = 0.0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      largest = std::max(largest, std::fabs(expected[k]));
      difference = std::max(difference, std::fabs(expected[k] - actual[k]));
    }
    EXPECT_LE(difference, 1e-12 * largest);
  }
}

// A fill or a take that throws out of core, on several workers, ends the pass with its
// error.
TEST(ScratchWorkspace, AnErrorOfARowEndsThePass) {
  RecordedMessages messages;
  for (const bool inTake : {false, true}) {
    ScratchFile scratch;
    ASSERT_TRUE(scratch.Open(""));
    const auto workspace = MakeWorkspace(40, 30, false, TransformRoom{2000, scratch.Descriptor()}, messages);
    ASSERT_TRUE(workspace->OutOfCore());
    workspace->FillOnWorkers(4);
    workspace->TakeOnWorkers(4);
    const auto fill = [&](std::size_t j, std::span<double> row) {
      if (!inTake && j == 27) {
        throw std::runtime_error("layer unreadable");
      }
      std::fill(row.begin(), row.begin() + 40, 1.0);
    };
    const auto take = [&](std::size_t j, std::span<const double>) {
      if (inTake && j == 5) {
        throw std::runtime_error("result unwritable");
      }
    };
    EXPECT_THROW(workspace->Pass(fill, [](SpectrumBlock&) {}, take), std::runtime_error)
        << (inTake ? "take" : "fill");
  }
}

TEST(ScratchPieces, GatherAndScatterEveryByteInOrder) {
  ScratchFile scratch;
  ASSERT_TRUE(scratch.Open(""));
  // More pieces than one system call takes, of uneven sizes, some empty.
  std::vector<std::vector<char>> from(3000);
  std::vector<char> whole;
  for (std::size_t p = 0; p < from.size(); ++p) {
    from[p].resize(p % 5 == 0 ? 0 : 1 + p % 37);
    for (char& c : from[p]) {
      c = static_cast<char>(whole.size() * 7 + p);
      whole.push_back(c);
    }
  }
  std::vector<ScratchPiece> pieces;
  for (std::vector<char>& piece : from) {
    pieces.push_back({piece.data(), piece.size()});
  }
  constexpr std::uint64_t kOffset = 1000;
  WriteScratchPieces(scratch.Descriptor(), pieces, kOffset);
  std::vector<char> read(whole.size());
  ReadScratch(scratch.Descriptor(), read.data(), read.size(), kOffset);
  EXPECT_EQ(read, whole);

  std::vector<std::vector<char>> to(from.size());
  std::vector<ScratchPiece> into;
  for (std::size_t p = 0; p < to.size(); ++p) {
    to[p].resize(from[p].size());
    into.push_back({to[p].data(), to[p].size()});
  }
  ReadScratchPieces(scratch.Descriptor(), into, kOffset);
  EXPECT_EQ(to, from);

  // Beyond the end of what was written: a short read is an error, never zeros.
  std::vector<char> beyond(64);
  const ScratchPiece past[] = {{beyond.data(), 32}, {beyond.data() + 32, 32}};
  EXPECT_THROW(ReadScratchPieces(scratch.Descriptor(), past, kOffset + whole.size() - 16), ScratchError);
  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  EXPECT_THROW(WriteScratchPieces(readOnly, pieces, 0), ScratchError);
  ::close(readOnly);
}

}  // namespace
}  // namespace palvick::spectral
