"""The models on the sphere: the closed forms of a uniform globe, the spherical balance,
the shell's Te 0, the geometry rule and its refusals, and the command line's result."""

import subprocess
import warnings

import numpy as np
import pytest
import xarray as xr

palvick = pytest.importorskip("palvick")

# The reference crust of the sphere's cases: R 6378137 m, depth 35 km, rho 2.8, delrho 0.5,
# water 1.03 (g/cm3), in the module's SI units.
CRUST = dict(density_crust=2800, density_contrast=500, compensation_depth=35e3,
             water_density=1030, radius=6378137)


def degree_grid(values_of, spacing=2.0, registration="node", lon=(-180.0, 180.0),
                lat=(-90.0, 90.0)):
    """A grid in degrees over lon x lat with values_of(LAT, LON) in metres; node grids
    include their edges, pixel grids hold the cells' centres."""
    half = spacing / 2.0 if registration == "pixel" else 0.0
    lats = np.arange(lat[0] + half, lat[1] - half + spacing / 2, spacing)
    lons = np.arange(lon[0] + half, lon[1] - half + spacing / 2, spacing)
    LON, LAT = np.meshgrid(lons, lats)
    return xr.DataArray(values_of(LAT, LON).astype(np.float64),
                        coords={"latitude": lats, "longitude": lons},
                        dims=("latitude", "longitude"))


def uniform(height):
    return lambda LAT, LON: np.full(LAT.shape, height)


def relief(LAT, LON):
    """Mountains and basins of a few hundred kilometres, land and sea."""
    return 3000.0 * np.cos(np.radians(LAT)) ** 2 * np.sin(np.radians(3 * LON)) - 500.0


def notes_of(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught if issubclass(w.category, palvick.Note)]


@pytest.mark.parametrize("registration", ["node", "pixel"])
@pytest.mark.parametrize("height, expected", [
    (0.0, -232.065534),
    (10e3, -231.339551),
    (400e3, -205.483827),
])
def test_uniform_globe_pulls_as_its_root_shell(registration, height, expected):
    topography = degree_grid(uniform(1000.0), registration=registration)
    correction, notes = notes_of(lambda: palvick.isostatic_correction(
        topography, observation_height=height, **CRUST))
    np.testing.assert_allclose(correction.values, expected, rtol=0, atol=1e-6)
    assert correction.attrs["geometry"] == "sphere"
    assert correction.attrs["radius"] == 6378137.0
    assert correction.attrs["units"] == "mGal"
    assert any("degree 0" in note for note in notes), notes
    assert not any("window" in note for note in notes), notes


@pytest.mark.parametrize("height, expected", [
    (1000.0, 5667.920),
    (5000.0, 28459.544),
    (-4000.0, -14275.566),
])
def test_spherical_balance(height, expected):
    topography = degree_grid(uniform(height))
    root = palvick.airy_root(topography, balance="sphere", **CRUST)
    np.testing.assert_allclose(root.values, expected, rtol=0, atol=1e-3)
    assert root.attrs["balance"] == "sphere"
    assert root.attrs["geometry"] == "sphere"
    flat = palvick.airy_root(topography, **{k: v for k, v in CRUST.items() if k != "radius"})
    assert flat.attrs["balance"] == "flat"
    depth = palvick.airy_root(topography, balance="sphere", quantity="depth", **CRUST)
    np.testing.assert_allclose(depth.values, -35e3 - root.values, rtol=0, atol=1e-9)


def test_spherical_balance_in_the_correction():
    topography = degree_grid(uniform(1000.0))
    flat = palvick.isostatic_correction(topography, **CRUST)
    cone = palvick.isostatic_correction(topography, balance="sphere", **CRUST)
    # The root shell of 5667.920 m pulls more than that of 5600 m, in the same proportion
    # to first order.
    ratio = float(cone.values.mean() / flat.values.mean())
    assert ratio == pytest.approx(5667.920 / 5600.0, rel=2e-3)
    assert cone.attrs["balance"] == "sphere"


@pytest.mark.parametrize("registration", ["node", "pixel"])
def test_te_zero_is_airy_on_every_node(registration):
    topography = degree_grid(relief, registration=registration)
    crust = dict(CRUST)
    airy = palvick.airy_root(topography, **{k: v for k, v in crust.items() if k != "radius"},
                             geometry="sphere")
    shell = palvick.flexure(topography, 0.0, **crust)
    # The shell's root is the load's rock-equivalent height times rho / delrho, the column's
    # Airy root by another order of the same products: equal to the last bits.
    np.testing.assert_allclose(shell.values, airy.values, rtol=1e-14, atol=0)
    assert shell.attrs["geometry"] == "sphere"
    stiff = palvick.flexure(topography, 30e3, **crust)
    # A stiff shell spreads the root: smaller than Airy's at the peaks.
    assert np.nanmax(stiff.values) < np.nanmax(airy.values)
    # The correction of the flexure model at Te 0 is Airy's.
    a = palvick.isostatic_correction(topography, **crust)
    f = palvick.isostatic_correction(topography, model="flexure", te=0.0, **crust)
    np.testing.assert_allclose(f.values, a.values, rtol=0, atol=1e-9)


def test_residual_on_the_sphere():
    topography = degree_grid(relief)
    bouguer = degree_grid(lambda LAT, LON: -0.05 * relief(LAT, LON))
    correction = palvick.isostatic_correction(topography, **CRUST)
    residual = palvick.isostatic_residual(topography, bouguer, **CRUST)
    np.testing.assert_allclose(residual.values, bouguer.values - correction.values, atol=1e-9)
    assert residual.attrs["geometry"] == "sphere"


def test_pratt_correction_on_the_sphere_is_finite_and_opposes_relief():
    topography = degree_grid(relief)
    correction = palvick.isostatic_correction(
        topography, model="pratt", density_crust=2800, compensation_depth=100e3,
        water_density=1030)
    assert np.all(np.isfinite(correction.values))
    high = topography.values > 2000
    low = topography.values < -2000
    assert correction.values[high].mean() < correction.values[low].mean()


def test_window_is_placed_in_the_globe_with_a_normal_crust():
    window = degree_grid(relief, lon=(-40.0, 40.0), lat=(-30.0, 40.0))
    correction, notes = notes_of(lambda: palvick.isostatic_correction(window, **CRUST))
    assert correction.attrs["geometry"] == "sphere"  # 80 degrees wide: the sphere under auto
    assert any("window placed in the globe" in note for note in notes), notes
    # The same masses inside a global grid, a normal crust (no root) outside: the same pull.
    inside = lambda LAT, LON: np.where(
        (LON >= -40) & (LON <= 40) & (LAT >= -30) & (LAT <= 40), relief(LAT, LON), 0.0)
    globe = palvick.isostatic_correction(degree_grid(inside), **CRUST)
    at_window = globe.sel(latitude=window.latitude, longitude=window.longitude)
    np.testing.assert_allclose(correction.values, at_window.values, rtol=0, atol=1e-6)


@pytest.mark.parametrize("lon, lat, geometry, expected", [
    ((-180.0, 180.0), (-90.0, 90.0), "auto", "sphere"),   # the globe
    ((0.0, 70.0), (10.0, 40.0), "auto", "sphere"),        # more than 60 degrees wide
    ((0.0, 20.0), (70.0, 90.0), "auto", "sphere"),        # reaches a pole
    ((0.0, 20.0), (10.0, 30.0), "auto", "plane"),         # a regional grid stays on the plane
    ((0.0, 20.0), (10.0, 30.0), "sphere", "sphere"),
    ((-180.0, 180.0), (-90.0, 90.0), "plane", "plane"),
])
def test_geometry_rule(lon, lat, geometry, expected):
    topography = degree_grid(relief, lon=lon, lat=lat)
    if expected == "plane" and geometry == "plane":
        with pytest.raises(palvick.Error, match="flat plate"):
            palvick.flexure(topography, 10e3, geometry=geometry)
        return
    root = palvick.flexure(topography, 10e3, geometry=geometry)
    assert root.attrs["geometry"] == expected
    assert ("radius" in root.attrs) == (expected == "sphere")


def test_a_budget_that_holds_the_run_changes_nothing():
    topography = degree_grid(relief)
    np.testing.assert_array_equal(
        palvick.isostatic_correction(topography, memory="1G", **CRUST).values,
        palvick.isostatic_correction(topography, **CRUST).values)


def test_default_radius_is_the_ellipsoids_mean():
    root = palvick.flexure(degree_grid(relief), 10e3)
    assert root.attrs["radius"] == pytest.approx(6371008.8, abs=1e-6)
    assert "WGS 84" in root.attrs["radius_source"]


def test_pixel_registration_from_the_cells():
    # Cells tiling the meridian: read as pixel-registered, whose rings the sphere's
    # quadrature takes; the same grid taken as nodes would not reach the poles.
    from palvick import _grids
    pixel = _grids.as_grid(degree_grid(relief, registration="pixel"))
    node = _grids.as_grid(degree_grid(relief))
    assert _grids.pixel_registered(pixel) and not _grids.pixel_registered(node)


def plane_grid():
    y = np.arange(32) * 1000.0
    return xr.DataArray(np.full((32, 32), 1000.0), coords={"northing": y, "easting": y},
                        dims=("northing", "easting"))


@pytest.mark.parametrize("call, error, match", [
    (lambda: palvick.flexure(plane_grid(), 1e4, geometry="sphere"), palvick.Error, "plane only"),
    (lambda: palvick.flexure(plane_grid(), 1e4, radius=6371e3), ValueError, "radius is the sphere"),
    (lambda: palvick.airy_root(plane_grid(), balance="sphere"), ValueError, "on the plane"),
    (lambda: palvick.flexure(degree_grid(relief), 1e4, balance="sphere"), ValueError, "Airy's"),
    (lambda: palvick.isostatic_correction(degree_grid(relief), model="pratt", balance="sphere"),
     ValueError, "Airy's"),
    (lambda: palvick.isostatic_correction(degree_grid(relief), method="prisms"), ValueError,
     "plane's"),
    (lambda: palvick.flexure(degree_grid(relief), 1e4, padding="zero"), ValueError, "plane's"),
    # The table's own checks and doubts, as the command line reads --radius and the rest.
    (lambda: palvick.flexure(degree_grid(relief), 1e4, radius=6371.0), palvick.Error,
     "looks like kilometres"),
    (lambda: palvick.flexure(degree_grid(relief), 1e4, radius=-1.0), palvick.Error, "more than 0"),
    (lambda: palvick.flexure(degree_grid(relief), 1e4, geometry="globe"), palvick.Error,
     "geometry must be plane, sphere or auto"),
    (lambda: palvick.airy_root(degree_grid(relief), balance="cone"), palvick.Error,
     "balance must be flat or sphere"),
    (lambda: palvick.airy_root(degree_grid(relief), radius=6371e3), ValueError,
     "balance='sphere'"),
    (lambda: palvick.flexure(plane_grid(), 1e4, memory="1G"), ValueError, "on the plane"),
    (lambda: palvick.flexure(degree_grid(relief), 1e4, memory="lots"), palvick.Error,
     "must be a size"),
    # A 2-degree globe's correction needs some MiB: a budget of 64K refuses it with the figure.
    (lambda: palvick.isostatic_correction(degree_grid(relief), memory="64K"), palvick.Error,
     "needs about .* GiB of memory, beyond the"),
    (lambda: palvick.flexure(degree_grid(relief, 7.0, lon=(0.0, 70.0), lat=(0.0, 35.0)), 1e4),
     palvick.Error, "does not divide the globe"),
    (lambda: palvick.flexure(degree_grid(relief, lon=(0.0, 100.0), lat=(0.5, 30.5)), 1e4),
     palvick.Error, "latitudes of a global grid"),
])
def test_refusals(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_another_ellipsoid_needs_its_radius():
    topography = degree_grid(relief)
    topography = topography.assign_coords(spatial_ref=xr.Variable(
        (), 0, {"crs_wkt": 'GEOGCS["Mars 2000",DATUM["D_Mars_2000",SPHEROID["Mars_2000_IAU_IAG",'
                           '3396190.0,169.894447223612]],PRIMEM["Greenwich",0],UNIT["Degree",'
                           '0.0174532925199433]]'}))
    with pytest.raises(ValueError, match="radius="):
        palvick.flexure(topography, 1e4)
    assert palvick.flexure(topography, 1e4, radius=3389.5e3).attrs["radius"] == 3389.5e3


WGS84 = ('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],'
         'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]]')


def cli_takes_the_sphere(program):
    done = subprocess.run([program, "--help"], capture_output=True, text=True)
    return "--geometry" in done.stdout + done.stderr


@pytest.mark.parametrize("model, options, call", [
    ("airy", ["--model", "airy", "--quantity", "correction"],
     lambda t: palvick.isostatic_correction(t, **CRUST)),
    ("flexure", ["--model", "flexure", "--te", "20", "--quantity", "root"],
     lambda t: palvick.flexure(t, 20e3, **CRUST)),
    ("airy", ["--model", "airy", "--balance", "sphere", "--quantity", "root"],
     lambda t: palvick.airy_root(t, balance="sphere", **CRUST)),
    ("flexure", ["--model", "flexure", "--te", "20", "--quantity", "correction", "--terms", "3"],
     lambda t: palvick.isostatic_correction(t, model="flexure", te=20e3, terms=3, **CRUST)),
    # Below the top of the masses: both raise the level to it.
    ("pratt", ["--model", "pratt", "--quantity", "correction", "--observation-height", "1000"],
     lambda t: palvick.isostatic_correction(t, model="pratt", observation_height=1000,
                                            **{k: v for k, v in CRUST.items()
                                               if k != "density_contrast"})),
])
def test_against_the_command_line(cli, tmp_path, model, options, call):
    import os
    if not cli_takes_the_sphere(os.environ["PALVICK_CLI"]):
        pytest.skip("the command line has no --geometry yet")
    topography = degree_grid(relief, spacing=4.0).astype(np.float32)
    # In degrees on WGS 84, as the command line knows a grid for the sphere.
    topography = topography.assign_coords(spatial_ref=xr.Variable((), 0, {"crs_wkt": WGS84}))
    topography.attrs["grid_mapping"] = "spatial_ref"
    path = tmp_path / "globe.tif"
    palvick.write_grid(topography, path, format="geotiff")
    topography = palvick.read_grid(path)
    expected = cli(path, "--rho", 2.8, "--delrho", 0.5, "--depth", -35000, "--water-density",
                   1.03, "--radius", 6378137, *options)
    # The command line writes single precision; the module keeps double.
    got = call(topography)
    assert got.attrs["geometry"] == "sphere"
    np.testing.assert_allclose(got.values, expected, rtol=2e-7, atol=1e-5)


def test_longitudes_from_zero_give_the_same_nodes():
    west = palvick.isostatic_correction(degree_grid(relief), **CRUST)
    east = palvick.isostatic_correction(degree_grid(relief, lon=(0.0, 360.0)), **CRUST)
    shifted = east.assign_coords(longitude=((east.longitude + 180.0) % 360.0) - 180.0)
    shifted = shifted.isel(longitude=slice(0, -1)).sortby("longitude")
    np.testing.assert_allclose(shifted.values, west.isel(longitude=slice(0, -1)).values,
                               rtol=0, atol=1e-9)
