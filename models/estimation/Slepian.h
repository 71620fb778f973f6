// Discrete prolate spheroidal sequences (Slepian tapers): of all sequences of n samples,
// the ones whose spectra hold the largest fraction of their energy inside |f| <= W
// (cycles per sample). The time-bandwidth product NW = n * W sets the bandwidth; the first
// 2 NW - 1 or so sequences concentrate nearly all their energy there and are the tapers of
// multitaper spectral estimates (Thomson 1982; Percival & Walden 1993, ch. 8).
#pragma once

#include <cstddef>
#include <vector>

namespace palvick::estimation {

// The first `count` sequences of n samples, each of unit energy (sum of squares 1), in
// the order of their concentration (the best first). They are the eigenvectors of the
// symmetric tridiagonal matrix that commutes with the concentration operator (Percival &
// Walden 1993, eq. 378), found by bisection for the eigenvalue and inverse iteration for
// the vector: O(n) each, so tapers of thousands of samples cost nothing. Throws
// std::invalid_argument for n < 2, NW outside (0, n / 2) or count outside 1 .. n.
std::vector<std::vector<double>> SlepianSequences(std::size_t n, double timeBandwidth,
                                                  std::size_t count);

}  // namespace palvick::estimation
