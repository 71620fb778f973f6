// The node loops of the global operators, on threads as the transforms are (OpenMP): a
// grid's rows shared among the team, each row's sums kept apart and added in row order
// afterwards, so that a result does not depend on the number of threads.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>

namespace palvick::global {

// The team for rows rows: threads (0: every core), at most one thread for 32 rows, so
// that a small grid is not shared among threads that cost more than its rows.
inline int Team(int threads, std::size_t rows) {
  const int wanted = threads > 0 ? threads : omp_get_max_threads();
  const auto byRows = static_cast<int>(std::max<std::size_t>(1, rows / 32));
  return std::min(wanted, byRows);
}

// f(j) for j = 0 .. rows - 1; f must not throw.
template <typename F>
void ForEachRow(std::size_t rows, int threads, F f) {
  const auto count = static_cast<long long>(rows);
#pragma omp parallel for schedule(static) num_threads(Team(threads, rows))
  for (long long j = 0; j < count; ++j) {
    f(static_cast<std::size_t>(j));
  }
}

// f(k) for k = 0 .. count - 1, items of some cost each (a station's synthesis), one a
// thread at a time; f must not throw.
template <typename F>
void ForEachItem(std::size_t count, int threads, F f) {
  const auto items = static_cast<long long>(count);
  const int team = std::min(threads > 0 ? threads : omp_get_max_threads(),
                            static_cast<int>(std::max<std::size_t>(1, count)));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
  for (long long k = 0; k < items; ++k) {
    f(static_cast<std::size_t>(k));
  }
}

}  // namespace palvick::global
