// The node loops of the global operators, on threads as the transforms are (OpenMP): a
// grid's rows shared among the team, each row's sums kept apart and added in row order
// afterwards, so that a result does not depend on the number of threads.
#pragma once

#include <omp.h>

#include <cstddef>

namespace palvick::global {

inline int Team(int threads) { return threads > 0 ? threads : omp_get_max_threads(); }

// f(j) for j = 0 .. rows - 1; f must not throw.
template <typename F>
void ForEachRow(std::size_t rows, int threads, F f) {
  const auto count = static_cast<long long>(rows);
#pragma omp parallel for schedule(static) num_threads(Team(threads))
  for (long long j = 0; j < count; ++j) {
    f(static_cast<std::size_t>(j));
  }
}

}  // namespace palvick::global
