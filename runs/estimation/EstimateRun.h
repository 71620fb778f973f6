// The elastic thickness run: the estimate of Te from a grid of rock-equivalent topography
// and a grid of the Bouguer anomaly on the same nodes, for the whole grid (a line, and the
// coherence curve as a table) or in moving windows (a grid of Te, its uncertainty or F).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/GridSource.h"
#include "formats/GridWriter.h"
#include "models/estimation/TwoLoads.h"
#include "models/local/AiryModel.h"
#include "platform/Messages.h"
#include "spectral/PlanarGrid.h"

namespace palvick::estimation {

// The grid of a source as a plane in metres. Refused with the reason told (nullopt): a
// grid in degrees (the estimate works on a projected plane), a rotated grid, a blank
// node (the tapers need every node), a short read.
std::optional<spectral::PlanarGrid> ReadPlane(IGridSource& source, const std::string& what,
                                              IMessages& messages);

// The plain model's rock-equivalent topography of heights (m), in place: the height on
// land, h (rho - rho_w) / rho under the sea (every height at or below 0), rho the crust's
// density and rho_w the sea's; as the local models take the load
// (models/local/ColumnModel.h).
void ToRockEquivalent(spectral::PlanarGrid& heights, double crust, double seaWater = rhoWater);

// The whole-grid estimate of the heights' rock-equivalent topography (ToRockEquivalent)
// and the Bouguer anomaly (mGal; a source opened with GridOpenOptions::lengths false);
// nullopt after a message (grids on other nodes, a setting out of
// range). Notes the fitted band and the transition against the window, and warns beyond a
// quarter of it or when Te ran to an end of the range the window resolves.
std::optional<TeEstimate> EstimateFromSources(IGridSource& topography, IGridSource& bouguer,
                                              const EstimateSettings& settings,
                                              IMessages& messages, double seaWater = rhoWater);

// "Te 24.8 km ± 1.2 km, load ratio F 0.48"; for a Te at an end of its range, what the
// window allows instead ("Te at least 180 km (the most a 2048 km window resolves), ...").
std::string EstimateLine(const TeEstimate& estimate);

// The coherence curve, a header line and one line per annulus from the longest
// wavelength: wavelength (km), observed gamma^2, predicted, the observed's jackknife
// error, and whether the annulus is in the fitted band.
std::string CoherenceTable(const TeEstimate& estimate);

// The map of moving windows as a grid of the source's coordinates: nodes at the windows'
// centres, blank where the window could not vouch for Te. Notes how many windows were
// blanked and how many had their transition beyond a quarter of the window. Progress and
// cancellation through messages; nullopt when cancelled or after a message.
struct MapGrid {
  GridGeometry geometry;
  std::vector<float> values;  // row by row from the smallest y, NaN blank
};
std::optional<MapGrid> TeMapFromSources(IGridSource& topography, IGridSource& bouguer,
                                        const TeMapSettings& windows, MapQuantity quantity,
                                        const EstimateSettings& settings, IMessages& messages,
                                        double seaWater = rhoWater);

// Writes a map grid in a result format; false after a message. made describes what made
// it (settings, origin, the netCDF variable, the coordinate system, overviews); its
// quantity and units are the map quantity's.
bool WriteMapGrid(const MapGrid& map, GridFormat format, const std::string& fileName,
                  MapQuantity quantity, const ResultDescription& made, IMessages& messages);
bool WriteMapGrid(const MapGrid& map, GridFormat format, const std::string& fileName,
                  MapQuantity quantity, IMessages& messages);

}  // namespace palvick::estimation
