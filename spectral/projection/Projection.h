// Grids in degrees for the models that need metres: a thin elastic plate and Parker's
// series work on a flat grid with one spacing in metres, which a grid in degrees is not.
//
// ProjectToPlane puts a degree grid onto a local plane, azimuthal equidistant or Lambert
// azimuthal equal-area, centred on the grid, on the grid's own ellipsoid (WGS 84 unless the
// grid names its geographic coordinate system); SampleAtDegreeNodes brings a grid on that
// plane back to the degree grid's nodes. Both sample bilinearly. The projection itself is
// PROJ's, through GDAL, in a library of its own that is loaded the first time a grid is
// projected (platform/files/ModuleLoader.h); this header and its unit link no GDAL.
//
// FlatEarth is the cheap alternative: the degree grid taken as flat, with one east-west
// scale at its middle latitude, and the worst error that scale makes.
//
// Refusals and failures are told through IMessages; a projection stopped because the user
// asked (CancelRequested) tells nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Messages.h"
#include "spectral/PlanarGrid.h"

namespace palvick::spectral {

// Mean radius of the Earth (IUGG R1), metres: the sphere of the flat-earth scale.
inline constexpr double kMeanEarthRadius = 6371008.8;

// The largest extent, in degrees of latitude or of longitude, of a grid a flat plate is
// computed on: beyond it a local plane stretches distances near its edges by more than
// 5 % (an azimuthal plane's scale 30° from its centre), and the plate's wavelengths with
// them.
inline constexpr double kMaxFlatPlateExtentDegrees = 60.0;

// The most nodes a local plane may have for each node of its grid. The plane takes the
// finest spacing of the grid (a step of longitude nearest the pole), so a grid near a pole
// stretches into a plane hundreds of times its size, whose transforms and prisms take
// hours; 64 still takes a grid to within a degree of a pole (1 / cos 89.1° = 64, less the
// share of the plane's bounds its footprint leaves out).
inline constexpr double kMostPlaneNodesPerGridNode = 64.0;

// A grid in degrees: nodes at lon0 + i * dlon, lat0 + j * dlat, values row by row from the
// smallest latitude, each row from the smallest longitude, NaN for blank.
struct DegreeGrid {
  std::size_t nlon = 0;  // nodes along a parallel
  std::size_t nlat = 0;  // nodes along a meridian
  double lon0 = 0.0;     // the origin node, degrees
  double lat0 = 0.0;
  // Node spacings, degrees, both > 0.
  double dlon = 0.0;
  double dlat = 0.0;
  // Degrees counter-clockwise about the origin node; a rotated grid is refused.
  double rotation = 0.0;
  // The geographic coordinate system as WKT or a PROJ string; empty for WGS 84.
  std::string geographicCrs;

  std::size_t Nodes() const { return nlon * nlat; }
};

enum class LocalProjection {
  kEquidistant,  // azimuthal equidistant: distances from the centre kept
  kEqualArea,    // Lambert azimuthal equal-area: areas kept
};

// Where a plane lies: what SampleAtDegreeNodes needs to find the degree grid's nodes on it.
struct LocalPlane {
  LocalProjection projection = LocalProjection::kEquidistant;
  // Node (0, 0) of the planar grid, metres east and north of the centre of the projection
  // (the middle of the degree grid's extent).
  double x0 = 0.0;
  double y0 = 0.0;
  DegreeGrid degrees;  // the grid the plane was made for
};

struct ProjectedGrid {
  PlanarGrid grid;
  LocalPlane plane;
};

// Whether a flat plate may be computed on the grid: a valid geometry of at least 2 x 2
// nodes between the poles (neither reached), not rotated, at most kMaxFlatPlateExtentDegrees in
// each direction. When not, tells why and returns false. For the flat-earth scale too.
bool FitsFlatPlate(const DegreeGrid& degrees, IMessages& messages);

// The degree grid's values (degrees.Nodes() of them) on a local plane centred on it, at
// its finest spacing: x the spacing of a node step along the parallel nearest a pole, y
// the spacing of a node step along the meridian where it is shortest (nearest the
// equator). The plane covers the grid's footprint; a plane node takes its value bilinearly
// from the four degree nodes around it, and is blank when one of them is blank or when it
// lies outside the footprint; but a plane node just outside (no farther than its neighbours
// lie from it) takes the value of the edge cell extended linearly (by at most one node
// spacing), so that every node of the grid can be sampled back.
// Memory: 8 bytes a plane node, about 1.0 plane node a grid node near the equator, 1.6 at
// 40-60° (1 / cos of the poleward latitude, times the footprint's share of its bounds).
// Rows are shared out to a thread per core. Refused when the plane would have more than
// kMostPlaneNodesPerGridNode nodes for each of the grid's, or need more than budgetBytes
// (the run's memory budget; 0: none of its own) or the memory available. Empty when
// refused, failed (told) or cancelled (not told).
std::optional<ProjectedGrid> ProjectToPlane(const DegreeGrid& degrees,
                                            std::span<const double> values,
                                            LocalProjection projection, IMessages& messages,
                                            std::uint64_t budgetBytes = 0);

// The planar grid (on plane, as ProjectToPlane made it) sampled bilinearly at the degree
// grid's nodes into values (plane.degrees.Nodes() of them, row by row from the smallest
// latitude); a node is blank when one of the four plane nodes around it is. False when
// failed (told) or cancelled (not told).
bool SampleAtDegreeNodes(const PlanarGrid& planar, const LocalPlane& plane,
                         std::span<double> values, IMessages& messages);

// The flat-earth alternative: one east-west scale, that of the middle latitude, for the
// whole grid, on the sphere of kMeanEarthRadius.
struct FlatEarthScale {
  double latitude = 0.0;  // degrees, the middle of the grid's latitudes
  double dx = 0.0;        // metres: dlon * R * pi / 180 * cos(latitude)
  double dy = 0.0;        // metres: dlat * R * pi / 180
  // The largest relative error of east-west distances over the grid's latitudes,
  // |cos(latitude) / cos(lat) - 1|; north-south distances are exact. Infinite when the
  // grid reaches a pole.
  double worstScaleError = 0.0;
};
FlatEarthScale FlatEarth(const DegreeGrid& degrees);

}  // namespace palvick::spectral
