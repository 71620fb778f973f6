#include "models/regional/Prisms.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "models/regional/GravityConstants.h"
#include "platform/UsableCpus.h"

namespace palvick::regional {

namespace {

// log(a + r) with r = sqrt(a^2 + b^2 + c^2), without the cancellation of a + r when a is
// negative and large against b and c: there it equals log((b^2 + c^2) / (r - a)).
double LogOfSumWithDistance(double a, double b, double c, double r) {
  if (a >= 0.0) {
    return std::log(a + r);
  }
  return std::log((b * b + c * c) / (r - a));
}

// The primitive of the vertical attraction at one corner (u, v east and north of the
// station, w below it). A product with a vanishing factor is left out: its limit is 0,
// which is what makes the form hold on the faces and edges of the prism.
double CornerTerm(double u, double v, double w) {
  const double r = std::sqrt(u * u + v * v + w * w);
  if (r == 0.0) {
    return 0.0;
  }
  double term = 0.0;
  if (u != 0.0) {
    term += u * LogOfSumWithDistance(v, u, w, r);
  }
  if (v != 0.0) {
    term += v * LogOfSumWithDistance(u, v, w, r);
  }
  if (w != 0.0) {
    term -= w * std::atan(u * v / (w * r));
  }
  return term;
}

// The vertical pull, in m/s2 per kg/m3 and per G, of a prism whose corners are given
// relative to the station (w down).
double PrismKernel(double u1, double u2, double v1, double v2, double w1, double w2) {
  const double us[2] = {u1, u2};
  const double vs[2] = {v1, v2};
  const double ws[2] = {w1, w2};
  double sum = 0.0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) {
        const double sign = ((i + j + k) % 2 == 0) ? 1.0 : -1.0;
        sum += sign * CornerTerm(us[i], vs[j], ws[k]);
      }
    }
  }
  return sum;
}

constexpr double kMilligalPerGramPerCubicCentimetre =
    kGravitationalConstant * kKilogramsPerCubicMetre * kMilligalPerMetrePerSecondSquared;

// The pull of columns [first, last) of the layer at one station, in mGal; a blank column
// is the mean column, as the series takes it.
double ColumnsGravity(const MassLayer& layer, const LayerMeans& means, std::size_t first,
                      std::size_t last, const Station& station) {
  const double halfX = 0.5 * layer.dx;
  const double halfY = 0.5 * layer.dy;
  double sum = 0.0;
  for (std::size_t node = first; node < last; ++node) {
    const bool blank = layer.Blank(node);
    if (blank && means.columns == 0) {
      continue;  // no column to stand for it
    }
    const double upper = blank ? means.upper : layer.upper.At(node);
    const double lower = blank ? means.lower : layer.lower.At(node);
    const double density = blank ? means.contrast : layer.contrast.At(node);
    if (upper == lower || density == 0.0) {
      continue;
    }
    // A column whose upper surface runs below its lower one holds mass of the other sign.
    const double sign = upper > lower ? 1.0 : -1.0;
    const double top = std::max(upper, lower);
    const double bottom = std::min(upper, lower);
    const std::size_t i = node % layer.nx;
    const std::size_t j = node / layer.nx;
    const double u = layer.X(i) - station.x;
    const double v = layer.Y(j) - station.y;
    sum += sign * density *
           PrismKernel(u - halfX, u + halfX, v - halfY, v + halfY, station.z - top,
                       station.z - bottom);
  }
  return sum * kMilligalPerGramPerCubicCentimetre;
}

}  // namespace

double PrismGravity(const Prism& prism, const Station& station) {
  return prism.density * kMilligalPerGramPerCubicCentimetre *
         PrismKernel(prism.west - station.x, prism.east - station.x, prism.south - station.y,
                     prism.north - station.y, station.z - prism.top, station.z - prism.bottom);
}

std::optional<std::vector<double>> LayerGravityByPrisms(const MassLayer& layer,
                                                        std::span<const Station> stations,
                                                        IMessages& messages) {
  CheckLayer(layer);
  std::vector<double> gravity(stations.size(), 0.0);
  if (stations.empty()) {
    return gravity;
  }
  const LayerMeans means = MeansOf(layer);
  const std::size_t nodes = layer.Nodes();
  // Work comes in pieces of one station and a block of rows, so that one station over a
  // large grid keeps every core busy as well as many stations over a small one.
  const std::size_t rowsPerPiece = std::max<std::size_t>(1, (std::size_t{1} << 16) / layer.nx);
  const std::size_t piecesPerStation = (layer.ny + rowsPerPiece - 1) / rowsPerPiece;
  const std::size_t pieces = stations.size() * piecesPerStation;
  const unsigned threads =
      std::max(1U, std::min<unsigned>(UsableCpus(),
                                      static_cast<unsigned>(std::min<std::size_t>(pieces, 64))));
  std::vector<double> partial(pieces, 0.0);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (std::size_t piece = next++; piece < pieces && !stop; piece = next++) {
      const std::size_t station = piece / piecesPerStation;
      const std::size_t firstRow = (piece % piecesPerStation) * rowsPerPiece;
      const std::size_t lastRow = std::min(layer.ny, firstRow + rowsPerPiece);
      partial[piece] =
          ColumnsGravity(layer, means, firstRow * layer.nx, lastRow * layer.nx, stations[station]);
      done += (lastRow - firstRow) * layer.nx;
    }
  };
  // The workers sum; this thread reports progress and listens for a cancel meanwhile.
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back(work);
  }
  const std::uint64_t total = static_cast<std::uint64_t>(nodes) * stations.size();
  while (next < pieces && !stop) {
    messages.ReportProgress(done, total);
    if (messages.CancelRequested()) {
      stop = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (stop) {
    return std::nullopt;
  }
  messages.ReportProgress(total, total);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    gravity[piece / piecesPerStation] += partial[piece];
  }
  return gravity;
}

}  // namespace palvick::regional
