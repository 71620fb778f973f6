// A workspace's passes with their rows filled and taken on several workers: every row once,
// the same grid as on one worker, and an error of a row carried out of the pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "platform/Messages.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::spectral {
namespace {

constexpr std::size_t kNx = 96;
constexpr std::size_t kNy = 150;

double Value(std::size_t i, std::size_t j) {
  return std::sin(0.21 * static_cast<double>(i)) * std::cos(0.13 * static_cast<double>(j)) +
         0.001 * static_cast<double>(i + j);
}

// The grid after a forward and back pass (halved in x beyond the first column's), filled
// and taken on workers, and how often each row was taken.
std::vector<double> RoundTrip(std::size_t workers, std::vector<int>& taken) {
  RecordedMessages messages;
  const auto workspace = MakeWorkspace(kNx, kNy, false, TransformRoom{}, messages);
  workspace->FillOnWorkers(workers);
  workspace->TakeOnWorkers(workers);
  std::vector<double> out(kNx * kNy);
  std::vector<std::atomic<int>> counts(kNy);
  const auto fill = [](std::size_t j, std::span<double> row) {
    for (std::size_t i = 0; i < kNx; ++i) {
      row[i] = Value(i, j);
    }
  };
  const auto visit = [](SpectrumBlock& block) {
    for (std::size_t j = 0; j < block.rows; ++j) {
      for (std::size_t i = std::max<std::size_t>(block.firstColumn, 1); i < block.firstColumn + block.columns; ++i) {
        block.values[block.Index(i, j)] *= 0.5;
      }
    }
  };
  const auto take = [&](std::size_t j, std::span<const double> row) {
    ++counts[j];
    for (std::size_t i = 0; i < kNx; ++i) {
      out[j * kNx + i] = row[i];
    }
  };
  EXPECT_TRUE(workspace->Pass(fill, visit, take));
  taken.assign(kNy, 0);
  for (std::size_t j = 0; j < kNy; ++j) {
    taken[j] = counts[j];
  }
  return out;
}

TEST(WorkspaceWorkers, TakeEveryRowOnceAsOneWorkerDoes) {
  std::vector<int> once;
  const std::vector<double> expected = RoundTrip(1, once);
  for (const std::size_t workers : {2u, 7u}) {
    std::vector<int> taken;
    EXPECT_EQ(RoundTrip(workers, taken), expected) << workers << " workers";
    EXPECT_EQ(taken, std::vector<int>(kNy, 1)) << workers << " workers";
  }
}

TEST(WorkspaceWorkers, AnErrorOfARowEndsThePass) {
  RecordedMessages messages;
  for (const bool inTake : {false, true}) {
    const auto workspace = MakeWorkspace(kNx, kNy, false, TransformRoom{}, messages);
    workspace->FillOnWorkers(4);
    workspace->TakeOnWorkers(4);
    const auto fill = [&](std::size_t j, std::span<double> row) {
      if (!inTake && j == kNy - 3) {
        throw std::runtime_error("scratch unreadable");
      }
      std::fill(row.begin(), row.begin() + kNx, 1.0);
    };
    const auto take = [&](std::size_t j, std::span<const double>) {
      if (inTake && j == 5) {
        throw std::runtime_error("scratch unwritable");
      }
    };
    EXPECT_THROW(workspace->Pass(fill, [](SpectrumBlock&) {}, take), std::runtime_error)
        << (inTake ? "take" : "fill");
  }
}

}  // namespace
}  // namespace palvick::spectral
