#include "spectral/Padding.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace palvick::spectral {

namespace {

constexpr std::array<std::string_view, 6> kNames{"none", "zero", "mean", "edge", "mirror", "symmetric"};

// The index, in 0 .. n - 1, of offset k (any integer) reflected about the first and last
// nodes without repeating them: period 2 (n - 1).
std::size_t Reflect(long long k, std::size_t n) {
  if (n == 1) {
    return 0;
  }
  const long long period = 2 * (static_cast<long long>(n) - 1);
  long long r = k % period;
  if (r < 0) {
    r += period;
  }
  return static_cast<std::size_t>(r < static_cast<long long>(n) ? r : period - r);
}

// Half-cosine weight of a margin node d (1 .. margin) from the edge: near 1 at the edge,
// near 0 at the margin's far end, where the two sides' margins meet.
double Taper(std::size_t d, std::size_t margin) {
  return 0.5 * (1.0 + std::cos(std::numbers::pi * static_cast<double>(d) / static_cast<double>(margin + 1)));
}

// The value of margin node d (1 .. margin) outside an edge, from the edge node and the
// inner node mirrored to it (d nodes inside the edge).
double Extend(Padding padding, double edge, double inner, double mean, std::size_t d, std::size_t margin) {
  switch (padding) {
    case Padding::kNone:
    case Padding::kZero:
      return 0.0;
    case Padding::kMean:
      return mean;
    case Padding::kEdge:
      return edge;
    case Padding::kMirror:
      return inner;
    case Padding::kSymmetric:
      return mean + (2.0 * edge - inner - mean) * Taper(d, margin);
  }
  return 0.0;
}

// Fills the margins of one line of n values at offset first in a line of total values
// (stride apart), from the line itself.
void ExtendLine(double* line, std::size_t stride, std::size_t first, std::size_t n, std::size_t total,
                Padding padding, double mean) {
  const auto at = [&](std::size_t k) -> double& { return line[k * stride]; };
  const std::size_t left = first;
  const std::size_t right = total - n - first;
  const double leftEdge = at(first);
  const double rightEdge = at(first + n - 1);
  for (std::size_t d = 1; d <= left; ++d) {
    const double inner = at(first + Reflect(static_cast<long long>(d), n));
    at(first - d) = Extend(padding, leftEdge, inner, mean, d, left);
  }
  for (std::size_t d = 1; d <= right; ++d) {
    const double inner = at(first + Reflect(static_cast<long long>(n - 1 + d), n));
    at(first + n - 1 + d) = Extend(padding, rightEdge, inner, mean, d, right);
  }
}

// The y margin, whole padded rows at a time: row target from the edge row and the
// mirrored inner row.
void ExtendRows(InPlaceGrid& g, std::size_t first, std::size_t n, Padding padding, double mean) {
  const std::size_t width = g.Nx();
  const std::size_t left = first;
  const std::size_t right = g.Ny() - n - first;
  const auto fill = [&](std::size_t target, std::size_t edgeRow, std::size_t innerRow, std::size_t d,
                        std::size_t margin) {
    const double* edge = g.Row(edgeRow);
    const double* inner = g.Row(innerRow);
    double* out = g.Row(target);
    for (std::size_t i = 0; i < width; ++i) {
      out[i] = Extend(padding, edge[i], inner[i], mean, d, margin);
    }
  };
  for (std::size_t d = 1; d <= left; ++d) {
    fill(first - d, first, first + Reflect(static_cast<long long>(d), n), d, left);
  }
  for (std::size_t d = 1; d <= right; ++d) {
    fill(first + n - 1 + d, first + n - 1, first + Reflect(static_cast<long long>(n - 1 + d), n), d, right);
  }
}

}  // namespace

std::string_view PaddingName(Padding padding) { return kNames.at(static_cast<std::size_t>(padding)); }

std::optional<Padding> PaddingFromName(std::string_view name) {
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    if (kNames[k] == name) {
      return kPaddings[k];
    }
  }
  return std::nullopt;
}

std::string PaddingNames() {
  std::string names;
  for (const std::string_view name : kNames) {
    if (!names.empty()) {
      names += '|';
    }
    names += name;
  }
  return names;
}

std::size_t MarginNodes(double metres, double spacing) {
  if (!(metres > 0.0) || !(spacing > 0.0)) {
    return 0;
  }
  const double nodes = std::ceil(metres / spacing);
  // A margin wider than any grid we could hold is a setting's mistake, not a size.
  if (!(nodes < 1e9)) {
    throw std::invalid_argument("padding margin too wide for the grid spacing");
  }
  return static_cast<std::size_t>(nodes);
}

PaddedGrid Pad(const PlanarGrid& grid, Padding padding, double marginMetres) {
  return Pad(grid, padding, MarginNodes(marginMetres, grid.dx), MarginNodes(marginMetres, grid.dy));
}

PaddedGrid Pad(const PlanarGrid& grid, Padding padding, std::size_t marginX, std::size_t marginY) {
  if (grid.nx == 0 || grid.ny == 0 || grid.values.size() != grid.nx * grid.ny) {
    throw std::invalid_argument("empty or inconsistent grid");
  }
  const bool periodic = padding == Padding::kNone;
  const std::size_t nx = periodic ? grid.nx : GoodFftSize(grid.nx + 2 * marginX);
  const std::size_t ny = periodic ? grid.ny : GoodFftSize(grid.ny + 2 * marginY);

  double sum = 0.0;
  std::size_t valid = 0;
  for (const double v : grid.values) {
    if (!std::isnan(v)) {
      sum += v;
      ++valid;
    }
  }
  PaddedGrid padded{InPlaceGrid(nx, ny), (nx - grid.nx) / 2, (ny - grid.ny) / 2, grid.nx, grid.ny,
                    valid > 0 ? sum / static_cast<double>(valid) : 0.0};
  InPlaceGrid& g = padded.grid;
  for (std::size_t j = 0; j < grid.ny; ++j) {
    double* row = g.Row(padded.y0 + j);
    const double* from = &grid.values[j * grid.nx];
    for (std::size_t i = 0; i < grid.nx; ++i) {
      row[padded.x0 + i] = std::isnan(from[i]) ? padded.fill : from[i];
    }
    if (!periodic) {
      ExtendLine(row, 1, padded.x0, grid.nx, nx, padding, padded.fill);
    }
  }
  if (!periodic) {
    ExtendRows(g, padded.y0, grid.ny, padding, padded.fill);
  }
  return padded;
}

PlanarGrid Crop(const PaddedGrid& padded, const PlanarGrid& source) {
  if (source.nx != padded.nx || source.ny != padded.ny || source.values.size() != source.nx * source.ny) {
    throw std::invalid_argument("crop to a grid of another size");
  }
  PlanarGrid out(source.nx, source.ny, source.dx, source.dy);
  for (std::size_t j = 0; j < source.ny; ++j) {
    const double* row = padded.grid.Row(padded.y0 + j) + padded.x0;
    const double* from = &source.values[j * source.nx];
    double* to = &out.values[j * source.nx];
    for (std::size_t i = 0; i < source.nx; ++i) {
      to[i] = std::isnan(from[i]) ? from[i] : row[i];
    }
  }
  return out;
}

}  // namespace palvick::spectral
