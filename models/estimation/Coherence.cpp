/*
 * Turns a window of two grids on the same nodes into power and cross spectra summed over annuli of
 * wavenumber, and those sums into a squared coherence with its error. MakeTapers and
 * MakeAnnulusLayout prepare what depends on sizes, spacings and settings but not on the data, so
 * one result can serve many windows. MeasureWindow checks that the two fit together, then per
 * taper removes the fitted planes, multiplies, transforms in place and adds up five products per
 * annulus. MeasureFanWavelet fills the same WindowSpectra with directions in the place of tapers,
 * so Coherence and Bins work on either.
 */
#include "models/estimation/Coherence.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "models/estimation/Slepian.h"
#include "models/regional/GravityConstants.h"
#include "spectral/Fft2d.h"
#include "platform/UsableCpus.h"

namespace palvick::estimation {

namespace {

// Windows of at least this many nodes share their transforms and passes among the cores;
// smaller ones (a map's) run each on one thread, the map running many at once.
constexpr std::size_t kSharedPassNodes = std::size_t{1} << 20;

}  // namespace

void CheckTapers(const TaperSettings& s, std::size_t nx, std::size_t ny) {
  const std::size_t shorter = std::min(nx, ny);
  if (shorter < 8) {
    throw std::invalid_argument("a window needs at least 8 nodes along each side");
  }
  // The comparisons are negated so that a NaN, which fails both of them, is refused as well. With
  // 64 nodes on the shorter side the product must stay below 16.
  if (!(s.timeBandwidth >= 0.5) || !(s.timeBandwidth < static_cast<double>(shorter) / 4.0)) {
    throw std::invalid_argument(
        "the time-bandwidth product must lie between 0.5 and a quarter of the window's nodes");
  }
  // Beyond 2 NW - 1 tapers per direction the sequences leak outside the band.
  if (s.perDirection < 1 ||
      static_cast<double>(s.perDirection) > 2.0 * s.timeBandwidth - 1.0 + 1e-9) {
    // At a product of 3 the limit is 5 tapers, so 6 ends here; the 1e-9 forgives rounding when the
    // product was itself computed.
    throw std::invalid_argument("the number of tapers per direction must lie between 1 and 2 NW - 1");
  }
  if (!(s.annuliPerDecade >= 1.0 && s.annuliPerDecade <= 200.0)) {
    throw std::invalid_argument("the annuli per decade must lie between 1 and 200");
  }
}

// The spectra are summed over the tapers before the division, since the ratio has to come from the
// pooled sums and not from a mean of one-taper ratios. The annulus a must be below Annuli().
double WindowSpectra::Coherence(std::size_t a, std::size_t leftOut) const {
  double tt = 0.0, gg = 0.0, tg = 0.0;
  const std::size_t annuli = Annuli();
  for (std::size_t t = 0; t < tapers; ++t) {
    if (t == leftOut) continue;
    tt += topography[t * annuli + a];
    gg += gravity[t * annuli + a];
    tg += cross[t * annuli + a];
  }
  // Sums of 4, 9 and a cross term of 3 give 9 / 36 = 0.25. The ratio cannot exceed 1 except by
  // rounding, which the minimum cuts off, and an annulus without power in one of the fields gives
  // 0 instead of 0 / 0.
  return tt > 0.0 && gg > 0.0 ? std::min(1.0, tg * tg / (tt * gg)) : 0.0;
}

std::vector<CoherenceBin> WindowSpectra::Bins() const {
  std::vector<CoherenceBin> bins(Annuli());
  for (std::size_t a = 0; a < Annuli(); ++a) {
    CoherenceBin& bin = bins[a];
    bin.wavenumber = wavenumber[a];
    // MakeAnnulusLayout drops the zero wavenumber and the empty annuli, so the mean wavenumber
    // divided by here is positive.
    bin.wavelength = 2.0 * std::numbers::pi / wavenumber[a];
    bin.coherence = Coherence(a, tapers);
    bin.values = values[a];
    // With a single taper nothing would remain after leaving it out, so the error keeps its
    // default of 0, which then means "not estimated".
    if (tapers > 1) {
      double mean = 0.0;
      std::vector<double> left(tapers);
      for (std::size_t t = 0; t < tapers; ++t) {
        left[t] = Coherence(a, t);
        mean += left[t];
      }
      mean /= static_cast<double>(tapers);
      double spread = 0.0;
      for (const double c : left) spread += (c - mean) * (c - mean);
      // The jackknife variance is (K - 1) / K times the summed squares, not their mean, because
      // the leave-one-out values share most of their data and scatter little. Two tapers giving
      // 0.4 and 0.6 have a spread of 0.02, a variance of 0.01 and an error of 0.1.
      bin.error = std::sqrt(spread * static_cast<double>(tapers - 1) / static_cast<double>(tapers));
    }
  }
  return bins;
}

// The settings are checked before any sequence is computed. The result does not depend on the node
// spacing, and copies of it share one transform through the pointer.
WindowTapers MakeTapers(std::size_t nx, std::size_t ny, const TaperSettings& settings) {
  CheckTapers(settings, nx, ny);
  WindowTapers tapers;
  tapers.nx = nx;
  tapers.ny = ny;
  tapers.alongX = SlepianSequences(nx, settings.timeBandwidth, settings.perDirection);
  tapers.alongY = SlepianSequences(ny, settings.timeBandwidth, settings.perDirection);
  // Small windows (those of a map, run on threads of their own) transform on one thread.
  tapers.transform = std::make_shared<const spectral::RealFft2d>(nx, ny, nx * ny < kSharedPassNodes ? 1 : 0);
  return tapers;
}

namespace {

// The mean and the plane of least squares of a window: value ~ mean + bx x + by y, x and y
// the node indices less their centres (orthogonal to each other and to the constant on a
// full rectangle, so the three coefficients come apart).
struct Plane {
  double mean = 0.0;
  double bx = 0.0;
  double by = 0.0;
  // The centre in node indices counted from the window's first node, so 3.5 for 8 nodes; At()
  // takes indices counted the same way, not those of the grid.
  double cx = 0.0;
  double cy = 0.0;
  double At(std::size_t i, std::size_t j) const {
    return mean + bx * (static_cast<double>(i) - cx) + by * (static_cast<double>(j) - cy);
  }
};

Plane PlaneOf(const spectral::PlanarGrid& grid, std::size_t i0, std::size_t j0, std::size_t nx,
              std::size_t ny) {
  Plane plane;
  plane.cx = (static_cast<double>(nx) - 1.0) / 2.0;
  plane.cy = (static_cast<double>(ny) - 1.0) / 2.0;
  // Because the centred x and y are orthogonal, each slope is its own sum of products over its own
  // sum of squares, with no system to solve. One row of 2, 4, 6 has x = -1, 0, 1, so sx = 4, xx =
  // 2, bx = 2 and the mean is 4.
  double sum = 0.0, sx = 0.0, sy = 0.0, xx = 0.0, yy = 0.0;
  for (std::size_t j = 0; j < ny; ++j) {
    const double* row = grid.values.data() + (j0 + j) * grid.nx + i0;
    const double y = static_cast<double>(j) - plane.cy;
    double rowSum = 0.0, rowX = 0.0;
    bool finite = true;
    for (std::size_t i = 0; i < nx; ++i) {
      finite = finite && std::isfinite(row[i]);
      rowSum += row[i];
      rowX += (static_cast<double>(i) - plane.cx) * row[i];
    }
    // One NaN or infinity would spread through the sums into the plane and from there into the
    // whole spectrum, so the window is refused. The test comes once per row, after the inner loop
    // has gathered the flag.
    if (!finite) {
      throw std::invalid_argument("the window holds blank nodes");
    }
    sum += rowSum;
    sx += rowX;
    sy += y * rowSum;
    yy += y * y * static_cast<double>(nx);
  }
  for (std::size_t i = 0; i < nx; ++i) {
    const double x = static_cast<double>(i) - plane.cx;
    xx += x * x * static_cast<double>(ny);
  }
  plane.mean = sum / static_cast<double>(nx * ny);
  // A side of a single node has no spread about its centre; its slope is then 0 instead of 0 / 0.
  plane.bx = xx > 0.0 ? sx / xx : 0.0;
  plane.by = yy > 0.0 ? sy / yy : 0.0;
  return plane;
}

// Rows 0 .. rows - 1 in `chunks` consecutive pieces, each on a thread of its own (the
// first on the caller's): f(chunk, first, end).
template <typename F>
void ForRowChunks(std::size_t rows, std::size_t chunks, F f) {
  if (chunks <= 1) {
    f(std::size_t{0}, std::size_t{0}, rows);
    return;
  }
  std::vector<std::thread> threads;
  for (std::size_t c = 1; c < chunks; ++c) {
    // c is captured by value because the loop changes it while earlier threads may still be
    // starting. The bounds of neighbours come from the same formula, so pieces meet without gap or
    // overlap: 10 rows in 4 pieces are 0-2, 2-5, 5-7 and 7-10, with the end excluded.
    threads.emplace_back([&, c] { f(c, rows * c / chunks, rows * (c + 1) / chunks); });
  }
  f(std::size_t{0}, std::size_t{0}, rows / chunks);
  // The threads hold references to this function's arguments and to the caller's buffers, so they
  // must be finished before it returns; the caller reads the results straight afterwards.
  for (std::thread& t : threads) t.join();
}

}  // namespace

namespace {

// The annuli's outer edges, radians per metre, from the fundamental k0 to kMax.
std::vector<double> AnnulusEdges(double k0, double kMax, double perDecade) {
  std::vector<double> edges;
  const double ratio = std::pow(10.0, 1.0 / perDecade);
  double edge = 1.5 * k0;  // the first annulus holds the fundamental
  while (edge < kMax) {
    edges.push_back(edge);
    // The larger step wins: one k0 at first, then the constant ratio. At 20 per decade the ratio
    // is about 1.122, so the edges run 1.5, 2.5, ... 8.5 times k0 and then about 9.54. Adding at
    // least k0 also guarantees that the loop ends.
    edge = std::max(edge + k0, edge * ratio);
  }
  // The last edge is exactly kMax, so a wavenumber up to kMax finds an annulus; if the first edge
  // already reaches kMax, one annulus holds them all.
  edges.push_back(kMax);
  return edges;
}

}  // namespace

AnnulusLayout MakeAnnulusLayout(std::size_t nx, std::size_t ny, double dx, double dy,
                                const TaperSettings& settings, const MohoSettings& moho) {
  if (!(moho.depth > 0.0) || !std::isfinite(moho.depth) || !(moho.contrast > 0.0) ||
      !std::isfinite(moho.contrast)) {
    throw std::invalid_argument("the Moho's depth and density contrast must be positive");
  }
  if (!(dx > 0.0) || !(dy > 0.0)) {
    throw std::invalid_argument("node spacings must be positive");
  }
  // The lengths are nodes times spacing, the period of the discrete transform, not the distance
  // from the first node to the last.
  const double lengthX = static_cast<double>(nx) * dx, lengthY = static_cast<double>(ny) * dy;
  const double k0 = 2.0 * std::numbers::pi / std::min(lengthX, lengthY);
  // The lower of the two Nyquist wavenumbers, so that no annulus runs past the edge of the
  // spectrum along one axis and is filled from some directions only.
  const double kMax = std::min(std::numbers::pi / dx, std::numbers::pi / dy);
  const std::vector<double> edges = AnnulusEdges(k0, kMax, settings.annuliPerDecade);
  const std::size_t annuli = edges.size();
  // The indices are stored in 16 bits and the top value marks "in no annulus", so the count must
  // stay below it.
  if (annuli >= AnnulusLayout::kOutside) {
    throw std::invalid_argument("too many annuli");
  }
  AnnulusLayout layout;
  layout.nx = nx;
  layout.ny = ny;
  layout.dx = dx;
  layout.dy = dy;
  // The transform of real data is stored as nx / 2 + 1 columns, 5 for 8 nodes; the other columns
  // are conjugates of these.
  const std::size_t half = nx / 2 + 1;
  layout.annulusOf.assign(half * ny, AnnulusLayout::kOutside);
  layout.reliefPerBouguer.assign(half * ny, 0.0F);
  // The attraction in mGal of one metre of relief at the given contrast, before its decay with
  // height: about 0.021 at 0.5 g/cm3.
  const double slab = 2.0 * std::numbers::pi * regional::kGravitationalConstant *
                      moho.contrast * regional::kKilogramsPerCubicMetre *
                      regional::kMilligalPerMetrePerSecondSquared;
  layout.wavenumber.assign(annuli, 0.0);
  layout.values.assign(annuli, 0);
  std::vector<double> weightOfAnnulus(annuli, 0.0);
  std::vector<double> kx(half);
  for (std::size_t i = 0; i < half; ++i) kx[i] = spectral::Wavenumber(i, nx, dx);
  for (std::size_t j = 0; j < ny; ++j) {
    const double ky = spectral::Wavenumber(j, ny, dy);
    for (std::size_t i = 0; i < half; ++i) {
      const double k = std::sqrt(kx[i] * kx[i] + ky * ky);
      // This drops the zero wavenumber, and on a long window also those waves along the longer
      // side that are under half the fundamental of the shorter one.
      if (k < 0.5 * k0 || k > kMax) continue;
      // The first edge not below k is taken, so a value lying on an edge belongs to the inner
      // annulus: with edges 1.5 and 2.5, k = 1.5 falls in annulus 0 and 1.6 in annulus 1.
      const std::size_t a = static_cast<std::size_t>(
          std::lower_bound(edges.begin(), edges.end(), k) - edges.begin());
      if (a >= annuli) continue;
      layout.annulusOf[j * half + i] = static_cast<std::uint16_t>(a);
      // Beyond |k| z_m = kReliefDepthDecay the relief is never used, and e^(|k| z_m)
      // would only overflow a float.
      if (k * moho.depth <= kReliefDepthDecay) {
        // The exponent is positive because the anomaly weakens on its way up from the Moho and is
        // restored here. At a depth of 35 km the limit of 12 is met at a wavelength of about 18.3
        // km; shorter waves keep the factor 0.
        layout.reliefPerBouguer[j * half + i] = static_cast<float>(-std::exp(k * moho.depth) / slab);
      }
      const double m = layout.Multiplicity(i);
      // Until the compaction below, this holds the weighted sum of the wavenumbers, not their
      // mean.
      layout.wavenumber[a] += m * k;
      weightOfAnnulus[a] += m;
      layout.values[a] += static_cast<std::size_t>(m);
    }
  }
  // Annuli that hold no value (narrow ones at the long wavelengths of a long window) go.
  std::vector<std::uint16_t> kept(annuli, AnnulusLayout::kOutside);
  std::size_t keptCount = 0;
  // The arrays are compacted in place, which works because keptCount is at most a and so no unread
  // entry is overwritten. If the second of four annuli is empty, the old indices 0, 2, 3 become 0,
  // 1, 2.
  for (std::size_t a = 0; a < annuli; ++a) {
    if (weightOfAnnulus[a] > 0.0) {
      kept[a] = static_cast<std::uint16_t>(keptCount);
      layout.wavenumber[keptCount] = layout.wavenumber[a] / weightOfAnnulus[a];
      layout.values[keptCount] = layout.values[a];
      ++keptCount;
    }
  }
  layout.wavenumber.resize(keptCount);
  layout.values.resize(keptCount);
  // The map still holds the old indices and has to follow the compaction, or values would be added
  // to the wrong annulus or past the end of the sums.
  for (std::uint16_t& a : layout.annulusOf) {
    if (a != AnnulusLayout::kOutside) a = kept[a];
  }
  return layout;
}

// Lays the annuli out afresh on each call; for many windows of one size, make the layout once and
// use the other overload.
WindowSpectra MeasureWindow(const spectral::PlanarGrid& topography,
                            const spectral::PlanarGrid& bouguer, std::size_t i0, std::size_t j0,
                            const WindowTapers& tapers, const TaperSettings& settings,
                            const MohoSettings& moho) {
  return MeasureWindow(topography, bouguer, i0, j0, tapers,
                       MakeAnnulusLayout(tapers.nx, tapers.ny, topography.dx, topography.dy, settings, moho));
}

WindowSpectra MeasureWindow(const spectral::PlanarGrid& topography,
                            const spectral::PlanarGrid& bouguer, std::size_t i0, std::size_t j0,
                            const WindowTapers& tapers, const AnnulusLayout& layout) {
  if (topography.nx != bouguer.nx || topography.ny != bouguer.ny ||
      topography.dx != bouguer.dx || topography.dy != bouguer.dy) {
    throw std::invalid_argument("the topography and the Bouguer anomaly are not on the same nodes");
  }
  const std::size_t nx = tapers.nx, ny = tapers.ny;
  if (i0 + nx > topography.nx || j0 + ny > topography.ny) {
    throw std::invalid_argument("the window reaches beyond the grid");
  }
  // The annulus indices and relief factors depend on the spacings as well as on the size, so a
  // layout from a grid with other spacings would put values at the wrong wavenumbers.
  if (layout.nx != nx || layout.ny != ny || layout.dx != topography.dx || layout.dy != topography.dy) {
    throw std::invalid_argument("the annuli were laid out for another window");
  }
  const std::size_t half = nx / 2 + 1;
  const std::vector<std::uint16_t>& annulusOf = layout.annulusOf;
  const std::vector<float>& reliefPerBouguer = layout.reliefPerBouguer;
  constexpr std::uint16_t kOutside = AnnulusLayout::kOutside;
  const auto multiplicity = [&layout](std::size_t i) { return layout.Multiplicity(i); };
  WindowSpectra spectra;
  spectra.tapers = tapers.alongX.size() * tapers.alongY.size();
  spectra.wavenumber = layout.wavenumber;
  spectra.values = layout.values;
  const std::size_t keptCount = layout.wavenumber.size();
  constexpr std::size_t kSums = 5;  // tt, gg, tg, ww, tw
  // The five sums of an annulus lie side by side, ordered by taper, then annulus, then kind, so
  // the inner loop writes to one small stretch of memory; unpack() separates them at the end.
  std::vector<double> sums(spectra.tapers * keptCount * kSums, 0.0);

  const Plane planeT = PlaneOf(topography, i0, j0, nx, ny);
  const Plane planeG = PlaneOf(bouguer, i0, j0, nx, ny);
  const spectral::RealFft2d& fft = *tapers.transform;
  // One pair of buffers serves all the tapers: the transform overwrites them, so each taper fills
  // them again from the grids.
  spectral::InPlaceGrid gridT(nx, ny), gridG(nx, ny);
  // Large windows (a whole grid) share their passes over the nodes among the cores; the
  // windows of a map are shared among them already.
  const std::size_t chunks =
      nx * ny < kSharedPassNodes ? 1 : std::min(16U, UsableCpus());
  // One block of sums per chunk lets the threads add without locks.
  std::vector<double> chunkSums(chunks * keptCount * kSums);
  std::size_t taper = 0;
  for (const std::vector<double>& ty : tapers.alongY) {
    for (const std::vector<double>& tx : tapers.alongX) {
      ForRowChunks(ny, chunks, [&](std::size_t, std::size_t first, std::size_t end) {
        for (std::size_t j = first; j < end; ++j) {
          const double* t = topography.values.data() + (j0 + j) * topography.nx + i0;
          const double* g = bouguer.values.data() + (j0 + j) * bouguer.nx + i0;
          double* rowT = gridT.Row(j);
          double* rowG = gridG.Row(j);
          const double tT = planeT.mean + planeT.by * (static_cast<double>(j) - planeT.cy);
          const double tG = planeG.mean + planeG.by * (static_cast<double>(j) - planeG.cy);
          for (std::size_t i = 0; i < nx; ++i) {
            // The centre of the topography's plane serves both fields, as both planes were fitted
            // over a window of the same size.
            const double x = static_cast<double>(i) - planeT.cx;
            const double w = tx[i] * ty[j];
            rowT[i] = (t[i] - tT - planeT.bx * x) * w;
            rowG[i] = (g[i] - tG - planeG.bx * x) * w;
          }
        }
      });
      fft.Forward(gridT);
      fft.Forward(gridG);
      const std::complex<double>* st = gridT.Spectrum().data();
      const std::complex<double>* sg = gridG.Spectrum().data();
      // The blocks are reused from taper to taper, so without this the sums of earlier tapers
      // would be counted again.
      std::fill(chunkSums.begin(), chunkSums.end(), 0.0);
      ForRowChunks(ny, chunks, [&](std::size_t chunk, std::size_t first, std::size_t end) {
        double* local = chunkSums.data() + chunk * keptCount * kSums;
        for (std::size_t j = first; j < end; ++j) {
          for (std::size_t i = 0; i < half; ++i) {
            const std::size_t n = j * half + i;
            const std::uint16_t a = annulusOf[n];
            if (a == kOutside) continue;
            const double m = multiplicity(i);
            // The real part of st times the conjugate of sg: 1 + 2i and 3 + 4i give 3 + 8 = 11. A
            // value and its conjugate partner share this real part, which is why the multiplicity
            // can simply scale it.
            const double cross = st[n].real() * sg[n].real() + st[n].imag() * sg[n].imag();
            const double gravity = std::norm(sg[n]);
            const double toRelief = reliefPerBouguer[n];
            double* sum = local + a * kSums;
            sum[0] += m * std::norm(st[n]);
            sum[1] += m * gravity;
            sum[2] += m * cross;
            // The factor to the relief is real, so it enters squared in the relief's power and
            // once in its cross term with the topography. Beyond the depth limit it is 0 and adds
            // nothing to either.
            sum[3] += m * toRelief * toRelief * gravity;
            sum[4] += m * toRelief * cross;
          }
        }
      });
      double* out = sums.data() + taper * keptCount * kSums;
      // The chunks are added in index order after the threads have ended, so the rounding does not
      // depend on which of them finished first.
      for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t v = 0; v < keptCount * kSums; ++v) out[v] += chunkSums[c * keptCount * kSums + v];
      }
      // Counts the products with x running fastest: with 3 per direction, taper 4 is the second
      // along y with the second along x.
      ++taper;
    }
  }
  const auto unpack = [&](std::size_t which) {
    std::vector<double> values(spectra.tapers * keptCount);
    for (std::size_t t = 0; t < spectra.tapers; ++t) {
      for (std::size_t a = 0; a < keptCount; ++a) {
        values[t * keptCount + a] = sums[(t * keptCount + a) * kSums + which];
      }
    }
    return values;
  };
  spectra.topography = unpack(0);
  spectra.gravity = unpack(1);
  spectra.cross = unpack(2);
  spectra.relief = unpack(3);
  spectra.reliefCross = unpack(4);
  return spectra;
}

WindowSpectra MeasureFanWavelet(const spectral::PlanarGrid& topography,
                                const spectral::PlanarGrid& bouguer, std::size_t azimuths,
                                const TaperSettings& annuli, const MohoSettings& moho) {
  if (azimuths < 2) {
    throw std::invalid_argument("the fan needs at least 2 directions");
  }
  // The annuli's mean wavenumbers, from a one-taper measurement of the same grid's shape.
  TaperSettings one = annuli;
  // The smallest product that CheckTapers accepts with one taper, as 2 NW - 1 is then 1.
  one.timeBandwidth = 1.0;
  one.perDirection = 1;
  const WindowTapers shapeOnly = MakeTapers(topography.nx, topography.ny, one);
  // Only the wavenumbers and counts of this measurement are used, but the call also verifies that
  // the grids share their nodes and hold no blank ones, on which the loops below rely.
  const WindowSpectra layout = MeasureWindow(topography, bouguer, 0, 0, shapeOnly, one, moho);
  const std::size_t scales = layout.Annuli();
  const std::size_t nx = topography.nx, ny = topography.ny;
  const Plane planeT = PlaneOf(topography, 0, 0, nx, ny);
  const Plane planeG = PlaneOf(bouguer, 0, 0, nx, ny);
  const spectral::RealFft2d fft(nx, ny);
  spectral::InPlaceGrid gridT(nx, ny), gridG(nx, ny);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      gridT.At(i, j) = topography.At(i, j) - planeT.At(i, j);
      gridG.At(i, j) = bouguer.At(i, j) - planeG.At(i, j);
    }
  }
  fft.Forward(gridT);
  fft.Forward(gridG);
  const std::complex<double>* st = gridT.Spectrum().data();
  const std::complex<double>* sg = gridG.Spectrum().data();
  const double slab = 2.0 * std::numbers::pi * regional::kGravitationalConstant * moho.contrast *
                      regional::kKilogramsPerCubicMetre * regional::kMilligalPerMetrePerSecondSquared;
  constexpr double kCentral = 5.336;  // |k0|: the Morlet wavelet's admissible central wavenumber
  WindowSpectra spectra;
  spectra.tapers = azimuths;
  spectra.wavenumber = layout.wavenumber;
  spectra.values = layout.values;
  for (std::vector<double>* v : {&spectra.topography, &spectra.gravity, &spectra.cross, &spectra.relief,
                                 &spectra.reliefCross}) {
    v->assign(azimuths * scales, 0.0);
  }
  const std::size_t half = nx / 2 + 1;
  const double dx = topography.dx, dy = topography.dy;
  for (std::size_t j = 0; j < ny; ++j) {
    const double ky = spectral::Wavenumber(j, ny, dy);
    for (std::size_t i = 0; i < half; ++i) {
      const double kx = spectral::Wavenumber(i, nx, dx);
      const double k = std::sqrt(kx * kx + ky * ky);
      // The mean has been removed and carries no direction. The corners of the spectrum beyond the
      // last annulus are not skipped here, since a wavelet's band can reach into them.
      if (k == 0.0) continue;
      const bool pair = !(i == 0 || (nx % 2 == 0 && i == nx / 2));  // its conjugate at -k too
      const std::size_t n = j * half + i;
      const double tt = std::norm(st[n]), gg = std::norm(sg[n]);
      const double tg = st[n].real() * sg[n].real() + st[n].imag() * sg[n].imag();
      const double toRelief = k * moho.depth <= kReliefDepthDecay ? -std::exp(k * moho.depth) / slab : 0.0;
      for (std::size_t a = 0; a < scales; ++a) {
        // The scale that places the wavelet's peak on the annulus's mean wavenumber: there s times
        // k equals kCentral.
        const double s = kCentral / spectra.wavenumber[a];
        const double sk = s * k;
        // The distance from the scaled wavenumber to the wavelet's centre is at least this
        // difference whatever the azimuth, so one test spares the whole loop over directions.
        if (std::abs(sk - kCentral) > 6.0) continue;  // |psi|^2 below e^-36
        for (std::size_t m = 0; m < azimuths; ++m) {
          // The directions sit at the middles of equal sectors of a half turn: 4 of them lie at
          // -67.5, -22.5, 22.5 and 67.5 degrees.
          const double theta = -std::numbers::pi / 2.0 + std::numbers::pi * (static_cast<double>(m) + 0.5) /
                                                             static_cast<double>(azimuths);
          const double cx = kCentral * std::cos(theta), cy = kCentral * std::sin(theta);
          const auto power = [&](double px, double py) {
            return std::exp(-((px - cx) * (px - cx) + (py - cy) * (py - cy)));
          };
          // The wavelet responds to one side of the plane, so a stored value and its unstored
          // conjugate at -k get different weights. Their powers and real cross terms are equal, so
          // adding the weights is enough; columns that hold both partners already must not add the
          // second.
          const double w = power(s * kx, s * ky) + (pair ? power(-s * kx, -s * ky) : 0.0);
          const std::size_t at = m * scales + a;
          spectra.topography[at] += w * tt;
          spectra.gravity[at] += w * gg;
          spectra.cross[at] += w * tg;
          spectra.relief[at] += w * toRelief * toRelief * gg;
          spectra.reliefCross[at] += w * toRelief * tg;
        }
      }
    }
  }
  return spectra;
}

}  // namespace palvick::estimation
