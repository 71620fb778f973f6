#include "models/estimation/Coherence.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "models/estimation/Slepian.h"
#include "models/regional/GravityConstants.h"
#include "spectral/Fft2d.h"

namespace palvick::estimation {

void CheckTapers(const TaperSettings& s, std::size_t nx, std::size_t ny) {
  const std::size_t shorter = std::min(nx, ny);
  if (shorter < 8) {
    throw std::invalid_argument("a window needs at least 8 nodes along each side");
  }
  if (!(s.timeBandwidth >= 0.5) || !(s.timeBandwidth < static_cast<double>(shorter) / 4.0)) {
    throw std::invalid_argument(
        "the time-bandwidth product must lie between 0.5 and a quarter of the window's nodes");
  }
  // Beyond 2 NW - 1 tapers per direction the sequences leak outside the band.
  if (s.perDirection < 1 ||
      static_cast<double>(s.perDirection) > 2.0 * s.timeBandwidth - 1.0 + 1e-9) {
    throw std::invalid_argument("the number of tapers per direction must lie between 1 and 2 NW - 1");
  }
  if (!(s.annuliPerDecade >= 1.0 && s.annuliPerDecade <= 200.0)) {
    throw std::invalid_argument("the annuli per decade must lie between 1 and 200");
  }
}

double WindowSpectra::Coherence(std::size_t a, std::size_t leftOut) const {
  double tt = 0.0, gg = 0.0, tg = 0.0;
  const std::size_t annuli = Annuli();
  for (std::size_t t = 0; t < tapers; ++t) {
    if (t == leftOut) continue;
    tt += topography[t * annuli + a];
    gg += gravity[t * annuli + a];
    tg += cross[t * annuli + a];
  }
  return tt > 0.0 && gg > 0.0 ? std::min(1.0, tg * tg / (tt * gg)) : 0.0;
}

std::vector<CoherenceBin> WindowSpectra::Bins() const {
  std::vector<CoherenceBin> bins(Annuli());
  for (std::size_t a = 0; a < Annuli(); ++a) {
    CoherenceBin& bin = bins[a];
    bin.wavenumber = wavenumber[a];
    bin.wavelength = 2.0 * std::numbers::pi / wavenumber[a];
    bin.coherence = Coherence(a, tapers);
    bin.values = values[a];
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
      bin.error = std::sqrt(spread * static_cast<double>(tapers - 1) / static_cast<double>(tapers));
    }
  }
  return bins;
}

WindowTapers MakeTapers(std::size_t nx, std::size_t ny, const TaperSettings& settings) {
  CheckTapers(settings, nx, ny);
  WindowTapers tapers;
  tapers.nx = nx;
  tapers.ny = ny;
  tapers.alongX = SlepianSequences(nx, settings.timeBandwidth, settings.perDirection);
  tapers.alongY = SlepianSequences(ny, settings.timeBandwidth, settings.perDirection);
  return tapers;
}

std::vector<double> Detrended(const spectral::PlanarGrid& grid, std::size_t i0, std::size_t j0,
                              std::size_t nx, std::size_t ny) {
  std::vector<double> v(nx * ny);
  // Centred node coordinates are orthogonal to each other and to the constant on a full
  // rectangle, so the plane's three coefficients come apart.
  const double cx = (static_cast<double>(nx) - 1.0) / 2.0;
  const double cy = (static_cast<double>(ny) - 1.0) / 2.0;
  double sum = 0.0, sx = 0.0, sy = 0.0, xx = 0.0, yy = 0.0;
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      const double value = grid.At(i0 + i, j0 + j);
      if (!std::isfinite(value)) {
        throw std::invalid_argument("the window holds blank nodes");
      }
      v[j * nx + i] = value;
      const double x = static_cast<double>(i) - cx, y = static_cast<double>(j) - cy;
      sum += value;
      sx += x * value;
      sy += y * value;
      xx += x * x;
      yy += y * y;
    }
  }
  const double mean = sum / static_cast<double>(nx * ny);
  const double bx = xx > 0.0 ? sx / xx : 0.0;
  const double by = yy > 0.0 ? sy / yy : 0.0;
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      v[j * nx + i] -= mean + bx * (static_cast<double>(i) - cx) + by * (static_cast<double>(j) - cy);
    }
  }
  return v;
}

namespace {

// The annuli's outer edges, radians per metre, from the fundamental k0 to kMax.
std::vector<double> AnnulusEdges(double k0, double kMax, double perDecade) {
  std::vector<double> edges;
  const double ratio = std::pow(10.0, 1.0 / perDecade);
  double edge = 1.5 * k0;  // the first annulus holds the fundamental
  while (edge < kMax) {
    edges.push_back(edge);
    edge = std::max(edge + k0, edge * ratio);
  }
  edges.push_back(kMax);
  return edges;
}

}  // namespace

WindowSpectra MeasureWindow(const spectral::PlanarGrid& topography,
                            const spectral::PlanarGrid& bouguer, std::size_t i0, std::size_t j0,
                            const WindowTapers& tapers, const TaperSettings& settings,
                            const MohoSettings& moho) {
  if (!(moho.depth > 0.0) || !std::isfinite(moho.depth) || !(moho.contrast > 0.0) ||
      !std::isfinite(moho.contrast)) {
    throw std::invalid_argument("the Moho's depth and density contrast must be positive");
  }
  if (topography.nx != bouguer.nx || topography.ny != bouguer.ny ||
      topography.dx != bouguer.dx || topography.dy != bouguer.dy) {
    throw std::invalid_argument("the topography and the Bouguer anomaly are not on the same nodes");
  }
  const std::size_t nx = tapers.nx, ny = tapers.ny;
  if (i0 + nx > topography.nx || j0 + ny > topography.ny) {
    throw std::invalid_argument("the window reaches beyond the grid");
  }
  const double dx = topography.dx, dy = topography.dy;
  const double lengthX = static_cast<double>(nx) * dx, lengthY = static_cast<double>(ny) * dy;
  const double k0 = 2.0 * std::numbers::pi / std::min(lengthX, lengthY);
  const double kMax = std::min(std::numbers::pi / dx, std::numbers::pi / dy);
  const std::vector<double> edges = AnnulusEdges(k0, kMax, settings.annuliPerDecade);
  const std::size_t annuli = edges.size();

  // Annulus of each value of the half spectrum (annuli: outside), and its multiplicity.
  const std::size_t half = nx / 2 + 1;
  std::vector<std::size_t> annulusOf(half * ny, annuli);
  std::vector<double> weight(half * ny, 0.0);
  std::vector<double> reliefPerBouguer(half * ny, 0.0);  // m per mGal
  const double slab = 2.0 * std::numbers::pi * regional::kGravitationalConstant *
                      moho.contrast * regional::kKilogramsPerCubicMetre *
                      regional::kMilligalPerMetrePerSecondSquared;
  WindowSpectra spectra;
  spectra.tapers = tapers.alongX.size() * tapers.alongY.size();
  spectra.wavenumber.assign(annuli, 0.0);
  spectra.values.assign(annuli, 0);
  std::vector<double> weightOfAnnulus(annuli, 0.0);
  for (std::size_t j = 0; j < ny; ++j) {
    const double ky = spectral::Wavenumber(j, ny, dy);
    for (std::size_t i = 0; i < half; ++i) {
      const double kx = spectral::Wavenumber(i, nx, dx);
      const double k = std::hypot(kx, ky);
      if (k < 0.5 * k0 || k > kMax) continue;
      const std::size_t a = static_cast<std::size_t>(
          std::lower_bound(edges.begin(), edges.end(), k) - edges.begin());
      if (a >= annuli) continue;
      const double multiplicity = (i == 0 || (nx % 2 == 0 && i == nx / 2)) ? 1.0 : 2.0;
      annulusOf[j * half + i] = a;
      weight[j * half + i] = multiplicity;
      reliefPerBouguer[j * half + i] = -std::exp(k * moho.depth) / slab;
      spectra.wavenumber[a] += multiplicity * k;
      weightOfAnnulus[a] += multiplicity;
      spectra.values[a] += static_cast<std::size_t>(multiplicity);
    }
  }
  // Annuli that hold no value (narrow ones at the long wavelengths of a long window) go.
  std::vector<std::size_t> kept(annuli, annuli);
  std::size_t keptCount = 0;
  for (std::size_t a = 0; a < annuli; ++a) {
    if (weightOfAnnulus[a] > 0.0) {
      kept[a] = keptCount;
      spectra.wavenumber[keptCount] = spectra.wavenumber[a] / weightOfAnnulus[a];
      spectra.values[keptCount] = spectra.values[a];
      ++keptCount;
    }
  }
  spectra.wavenumber.resize(keptCount);
  spectra.values.resize(keptCount);
  for (std::size_t& a : annulusOf) {
    a = a < annuli ? kept[a] : keptCount;
  }
  spectra.topography.assign(spectra.tapers * keptCount, 0.0);
  spectra.gravity.assign(spectra.tapers * keptCount, 0.0);
  spectra.cross.assign(spectra.tapers * keptCount, 0.0);
  spectra.relief.assign(spectra.tapers * keptCount, 0.0);
  spectra.reliefCross.assign(spectra.tapers * keptCount, 0.0);

  const std::vector<double> t = Detrended(topography, i0, j0, nx, ny);
  const std::vector<double> g = Detrended(bouguer, i0, j0, nx, ny);
  const spectral::RealFft2d fft(nx, ny);
  std::vector<double> tapered(nx * ny);
  std::vector<std::complex<double>> spectrumT(fft.SpectrumSize()), spectrumG(fft.SpectrumSize());
  std::size_t taper = 0;
  for (const std::vector<double>& ty : tapers.alongY) {
    for (const std::vector<double>& tx : tapers.alongX) {
      for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) tapered[j * nx + i] = t[j * nx + i] * tx[i] * ty[j];
      }
      fft.Forward(tapered, spectrumT);
      for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) tapered[j * nx + i] = g[j * nx + i] * tx[i] * ty[j];
      }
      fft.Forward(tapered, spectrumG);
      double* tt = spectra.topography.data() + taper * keptCount;
      double* gg = spectra.gravity.data() + taper * keptCount;
      double* tg = spectra.cross.data() + taper * keptCount;
      double* ww = spectra.relief.data() + taper * keptCount;
      double* tw = spectra.reliefCross.data() + taper * keptCount;
      for (std::size_t n = 0; n < annulusOf.size(); ++n) {
        const std::size_t a = annulusOf[n];
        if (a >= keptCount) continue;
        const std::complex<double> st = spectrumT[n], sg = spectrumG[n];
        tt[a] += weight[n] * std::norm(st);
        gg[a] += weight[n] * std::norm(sg);
        const double cross = st.real() * sg.real() + st.imag() * sg.imag();
        tg[a] += weight[n] * cross;
        const double toRelief = reliefPerBouguer[n];
        ww[a] += weight[n] * toRelief * toRelief * std::norm(sg);
        tw[a] += weight[n] * toRelief * cross;
      }
      ++taper;
    }
  }
  return spectra;
}

}  // namespace palvick::estimation
