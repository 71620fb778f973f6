"""Grids in and out: xarray DataArrays or plain arrays with their spacing.

A DataArray is taken with dims northing/easting, y/x or latitude/longitude (lat/lon), as
Harmonica, Verde and rioxarray make them. Its rows may run either way along y: the core
computes from the smallest y up, so a north-to-south grid is flipped for it (one copy of
the array) and its results flipped back. A coordinate system is kept from rioxarray's
``spatial_ref`` coordinate (CF grid mapping) whether rioxarray is installed or not.
"""

import os
import sys
import warnings

import numpy as np

try:
    import xarray as xr
except ImportError:  # pragma: no cover - xarray is a dependency of the package
    xr = None

from . import _core

_DIM_PAIRS = (
    ("northing", "easting", False),
    ("y", "x", False),
    ("latitude", "longitude", True),
    ("lat", "lon", True),
)


class Grid:
    """The nodes of a call's topography: values as the core takes them, and how to give
    results back in the form they came."""

    def __init__(self, values, dx, dy, degrees, template, flipped, x0, y0):
        self.values = values
        self.dx = dx
        self.dy = dy
        self.degrees = degrees
        self.template = template
        self.flipped = flipped
        self.x0 = x0
        self.y0 = y0

    @property
    def shape(self):
        return self.values.shape

    def layer(self, layer, name, resample=False):
        """A layer or mask of the same nodes as the core takes it: None, a number, or an
        array; a DataArray on other nodes is refused, or with resample read at the
        topography's nodes as the command line's --resample reads a layer's grid."""
        if layer is None or isinstance(layer, (int, float)):
            return layer
        if xr is not None and isinstance(layer, xr.DataArray):
            if self.template is not None:
                ydim, xdim = self.template.dims
                if set(layer.dims) != {ydim, xdim}:
                    raise ValueError(f"{name} must have the topography's dims {ydim}/{xdim}")
                layer = layer.transpose(ydim, xdim)
                same = all(
                    layer[dim].size == self.template[dim].size
                    and np.allclose(layer[dim].values, self.template[dim].values,
                                    rtol=0, atol=1e-6 * (self.dx if dim == xdim else self.dy))
                    for dim in (ydim, xdim))
                if not same:
                    if not resample:
                        raise ValueError(
                            f"{name} is not on the topography's nodes: give resample=True to "
                            "read it at the topography's nodes")
                    return self._resampled(layer, name)
            values = np.asarray(layer.values)
        else:
            values = np.asarray(layer)
        if values.shape != self.values.shape:
            raise ValueError(
                f"{name} must have the topography's {self.values.shape} nodes, not {values.shape}"
            )
        return _prepared(values[::-1] if self.flipped else values)

    def _resampled(self, layer, name):
        values, geometry = to_file(layer)
        ny, nx = self.values.shape
        source = (values.shape[1], values.shape[0], geometry["xmin"], geometry["ymin"],
                  geometry["dx"], geometry["dy"])
        target = (nx, ny, self.x0, self.y0, self.dx, self.dy)
        return _core.resample(values, source, target)

    def result(self, values, long_name, units, settings):
        """values (float64, rows from the smallest y) in the form the topography came."""
        if self.flipped:
            values = values[::-1]
        attrs = {"long_name": long_name, "units": units, **settings}
        if self.template is None:
            return values
        template = self.template
        da = xr.DataArray(values, coords=template.coords, dims=template.dims, attrs=attrs)
        if "grid_mapping" in template.attrs:
            da.attrs["grid_mapping"] = template.attrs["grid_mapping"]
        elif "spatial_ref" in template.coords:
            da.attrs["grid_mapping"] = "spatial_ref"
        return da


def _prepared(values):
    """float32 and float64 C-contiguous arrays as they are (no copy); others as float64."""
    if values.dtype in (np.float32, np.float64) and values.flags.c_contiguous:
        return values
    return np.ascontiguousarray(values, dtype=np.float64)


def _spacing_of(coordinate, dim):
    values = np.asarray(coordinate, dtype=np.float64)
    if values.size < 2:
        raise ValueError(f"{dim} needs at least two nodes to give a spacing")
    steps = np.diff(values)
    step = (values[-1] - values[0]) / (values.size - 1)
    if not np.all(np.abs(steps - step) <= 1e-6 * abs(step)):
        raise ValueError(f"the {dim} coordinates are not evenly spaced")
    return step


def dims_of(da):
    """(y dim, x dim, in degrees) of a DataArray."""
    dims = set(da.dims)
    for ydim, xdim, degrees in _DIM_PAIRS:
        if {ydim, xdim} == dims:
            return ydim, xdim, degrees
    raise ValueError(
        "a grid's dims must be northing/easting, y/x or latitude/longitude, not "
        + "/".join(map(str, da.dims))
    )


def as_grid(topography, spacing=None, name="topography"):
    """The topography of a call as a Grid."""
    if xr is not None and isinstance(topography, xr.DataArray):
        if topography.ndim != 2:
            raise ValueError(f"{name} must be a 2-D grid")
        ydim, xdim, degrees = dims_of(topography)
        if topography.dims != (ydim, xdim):
            topography = topography.transpose(ydim, xdim)
        if spacing is not None:
            raise ValueError("spacing is taken from a DataArray's coordinates: give none")
        dy = _spacing_of(topography[ydim].values, ydim)
        dx = _spacing_of(topography[xdim].values, xdim)
        if dx < 0:
            raise ValueError(f"the {xdim} coordinates must increase")
        flipped = dy < 0
        values = np.asarray(topography.values)
        if flipped:
            values = values[::-1]
        x0 = float(topography[xdim].values[0])
        y0 = float(topography[ydim].values[-1 if flipped else 0])
        return Grid(_prepared(values), abs(dx), abs(dy), degrees, topography, flipped, x0, y0)
    values = np.asarray(topography)
    if values.ndim != 2:
        raise ValueError(f"{name} must be a 2-D array")
    dx = dy = None
    if spacing is not None:
        if np.ndim(spacing) == 0:
            dx = dy = float(spacing)
        else:
            dy, dx = (float(s) for s in spacing)
        if not (dx > 0 and dy > 0):
            raise ValueError("spacing must be above 0, in metres: a number or (dy, dx)")
    return Grid(_prepared(values), dx, dy, False, None, False, 0.0, 0.0)


def plane_spacing(grid, flat_earth):
    """(dx, dy, degrees) the regional operators take: spacings in metres, and for a grid in
    degrees they project, (lon0, lat0, dlon, dlat, crs_wkt)."""
    if grid.dx is None:
        raise ValueError("a plain array needs its spacing in metres: spacing=(dy, dx) or a number")
    if not grid.degrees:
        if flat_earth:
            raise ValueError("flat_earth is for grids in degrees; this grid is in metres")
        return grid.dx, grid.dy, None
    crs = crs_wkt(grid.template) or ""
    if not flat_earth:
        return grid.dx, grid.dy, (grid.x0, grid.y0, grid.dx, grid.dy, crs)
    dx, dy = _core.flat_earth(
        grid.values.shape[1], grid.values.shape[0], grid.x0, grid.y0, grid.dx, grid.dy, crs
    )
    return dx, dy, None


def pixel_registered(grid):
    """Whether a grid in degrees is pixel-registered: its attrs say so (as read_grid
    writes them), or its cells tile the meridian from pole to pole (the rows' centres half
    a spacing from each pole)."""
    if grid.template is not None:
        registration = grid.template.attrs.get("registration")
        if registration in ("pixel", "gridline"):
            return registration == "pixel"
    ny = grid.values.shape[0]
    south = grid.y0 - grid.dy / 2.0
    north = south + grid.dy * ny
    tol = 1e-9 * max(1.0, grid.dy)
    return abs(south + 90.0) <= tol and abs(north - 90.0) <= tol


def crs_wkt(da):
    """The WKT of a DataArray's coordinate system, empty when it names none."""
    if da is None:
        return ""
    mapping = da.attrs.get("grid_mapping", "spatial_ref")
    if mapping in da.coords:
        attrs = da.coords[mapping].attrs
        for key in ("crs_wkt", "spatial_ref"):
            if attrs.get(key):
                return str(attrs[key])
    return str(da.attrs.get("crs_wkt", ""))


def from_file(values, geometry, path):
    """A DataArray of the values and geometry _core.read_grid gives."""
    if geometry["rotation"] != 0.0:
        raise _core.Error(
            f"Grid {path} is rotated by {geometry['rotation']:g} degrees: a DataArray holds "
            "north-up grids (the command line writes a north-up copy with --north-up)"
        )
    ny, nx = values.shape
    degrees = geometry["xy_unit"] == "degrees"
    ydim, xdim = ("latitude", "longitude") if degrees else ("northing", "easting")
    x = geometry["xmin"] + geometry["dx"] * np.arange(nx)
    y = geometry["ymin"] + geometry["dy"] * np.arange(ny)
    attrs = {
        "source_format": geometry["format"],
        "registration": "pixel" if geometry["pixel_registered"] else "gridline",
    }
    if geometry["xy_unit"]:
        attrs["xy_unit"] = geometry["xy_unit"]
    coords = {ydim: y, xdim: x}
    da = xr.DataArray(values, coords=coords, dims=(ydim, xdim), attrs=attrs)
    if geometry["crs_wkt"]:
        # rioxarray's form of a CF grid mapping: read by rioxarray when it is installed.
        da = da.assign_coords(
            spatial_ref=xr.Variable(
                (), 0, {"crs_wkt": geometry["crs_wkt"], "spatial_ref": geometry["crs_wkt"]}
            )
        )
        da.attrs["grid_mapping"] = "spatial_ref"
    return da


def to_file(da):
    """(values rows from the smallest y, geometry keywords) of a DataArray for the writers."""
    if da.ndim != 2:
        raise ValueError("a grid to write must be 2-D")
    ydim, xdim, degrees = dims_of(da)
    if da.dims != (ydim, xdim):
        da = da.transpose(ydim, xdim)
    dy = _spacing_of(da[ydim].values, ydim)
    dx = _spacing_of(da[xdim].values, xdim)
    if dx < 0:
        raise ValueError(f"the {xdim} coordinates must increase")
    values = np.asarray(da.values)
    y0 = float(da[ydim].values[0])
    if dy < 0:
        values = values[::-1]
        y0 = float(da[ydim].values[-1])
    geometry = {
        "xmin": float(da[xdim].values[0]),
        "ymin": y0,
        "dx": float(dx),
        "dy": float(abs(dy)),
        "pixel_registered": da.attrs.get("registration") == "pixel",
        "crs_wkt": crs_wkt(da),
        "xy_unit": "degrees" if degrees else str(da.attrs.get("xy_unit", "")),
    }
    return _prepared(values), geometry


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def warn_notes(notes, category):
    """The core's notes as warnings, each at the first line outside this package."""
    level = 1
    frame = sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _PACKAGE:
        frame = frame.f_back
        level += 1
    for note in notes:
        warnings.warn(note, category, stacklevel=level + 1)
