// The coherence curve as a picture: the observed coherence of every annulus with its
// jackknife error, the fit's prediction, the transition wavelength and the annuli beyond
// the fitted band, as a PNG.
//
// x is the wavelength on a logarithmic axis, the longest at the left, with a tick and its
// value in km at every decade; y is gamma^2 from 0 to 1 with lines at 0.25, 0.5 and 0.75.
// Observed: blue squares with error bars; predicted: a red line; the transition: a green
// dashed line; beyond the fitted band: grey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/estimation/TwoLoads.h"
#include "platform/Messages.h"

namespace palvick::estimation {

// An RGB picture, row by row from the top.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};

Picture PlotCoherence(const TeEstimate& estimate);

// The picture as PNG bytes (8-bit RGB, no interlace, deflate).
std::vector<std::uint8_t> EncodePng(const Picture& picture);

// Writes the plot of estimate to fileName, committed as every result file is; false after
// a message.
bool WriteCoherencePlot(const TeEstimate& estimate, const std::string& fileName,
                        IMessages& messages);

}  // namespace palvick::estimation
