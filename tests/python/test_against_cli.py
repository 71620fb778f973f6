"""Every function gives the command line's numbers on the same grid, to the single
precision the command line's grids hold."""

import numpy as np
import pytest
import xarray as xr

import palvick
from conftest import relief

# (name, the module's call, the command line's options); layers are files the test writes.
CASES = [
    ("airy root", lambda t, L: palvick.airy_root(t), []),
    ("airy depth", lambda t, L: palvick.airy_root(t, quantity="depth"), ["--quantity", "depth"]),
    ("airy settings", lambda t, L: palvick.airy_root(
        t, density_crust=2800, density_contrast=450, compensation_depth=35e3,
        water_density=1030), ["--rho", "2.8", "--delrho", "0.45", "--depth", "-35000",
                              "--water-density", "1.03"]),
    ("airy layers and mask", lambda t, L: palvick.airy_root(
        t, ice=L["ice"], sediments=L["sed"], sediment_density=2300, mask=L["mask"],
        quantity="ret"), ["--ice", "ice", "--sediments", "sed", "--sediment-density", "2.3",
                          "--mask", "mask", "--quantity", "ret"]),
    ("airy constant ice", lambda t, L: palvick.airy_root(t, ice=300.0), ["--ice", "300"]),
    ("pratt density", lambda t, L: palvick.pratt(t), ["--model", "pratt"]),
    ("pratt contrast", lambda t, L: palvick.pratt(t, quantity="density_contrast", mask=L["mask"]),
     ["--model", "pratt", "--quantity", "density-contrast", "--mask", "mask"]),
    ("flexure root", lambda t, L: palvick.flexure(t, te=20e3),
     ["--model", "flexure", "--te", "20"]),
    ("flexure depth, padding", lambda t, L: palvick.flexure(
        t, te=5e3, quantity="depth", padding="mirror", young=8e10, poisson=0.3),
     ["--model", "flexure", "--te", "5", "--quantity", "depth", "--padding", "mirror",
      "--young", "8e10", "--poisson", "0.3"]),
    ("correction airy", lambda t, L: palvick.isostatic_correction(t),
     ["--quantity", "correction"]),
    ("correction pratt", lambda t, L: palvick.isostatic_correction(t, model="pratt", terms=6),
     ["--model", "pratt", "--quantity", "correction", "--terms", "6"]),
    ("correction flexure, above", lambda t, L: palvick.isostatic_correction(
        t, model="flexure", te=20e3, observation_height=1000),
     ["--model", "flexure", "--te", "20", "--quantity", "correction",
      "--observation-height", "1000"]),
    ("correction prisms", lambda t, L: palvick.isostatic_correction(t, method="prisms"),
     ["--quantity", "correction", "--method", "prisms"]),
    ("residual", lambda t, L: palvick.isostatic_residual(t, L["bouguer"]),
     ["--quantity", "residual", "--bouguer", "bouguer"]),
]


@pytest.fixture
def layers():
    t = relief()
    ny, nx = t.shape
    rng = np.random.default_rng(30)
    like = lambda values: xr.DataArray(values.astype(np.float32), coords=t.coords, dims=t.dims)
    return t, {
        "ice": like(np.where(t > 1500, 200.0, 0.0)),
        "sed": like(rng.uniform(0, 400, (ny, nx))),
        "mask": like((t > 200).astype(np.float32)),
        "bouguer": like(-0.1 * t.values + rng.normal(0, 2, (ny, nx))),
    }


@pytest.mark.parametrize("name,call,options", CASES, ids=[c[0] for c in CASES])
def test_agrees_with_the_command_line(name, call, options, layers, cli, grid_file):
    topography, grids = layers
    files = {key: grid_file(grid, key + ".grd") for key, grid in grids.items()}
    options = [str(files[o]) if o in files else o for o in options]
    ours = call(topography, grids)
    gravity = "correction" in name or "residual" in name
    theirs = cli(grid_file(topography), *options, lengths=not gravity)
    assert isinstance(ours, xr.DataArray) and ours.dtype == np.float64
    np.testing.assert_array_equal(ours.values.astype(np.float32), theirs)


def test_plain_arrays_in_and_out(cli, grid_file):
    topography = relief()
    root = palvick.flexure(topography.values, te=20e3, spacing=1000.0)
    assert isinstance(root, np.ndarray)
    theirs = cli(grid_file(topography), "--model", "flexure", "--te", "20")
    np.testing.assert_array_equal(root.astype(np.float32), theirs)
    # (dy, dx): the same grid at other spacings along each axis is another load.
    other = palvick.flexure(topography.values, te=20e3, spacing=(1000.0, 2000.0))
    assert not np.allclose(other, root)


def test_float32_and_float64_give_the_same_numbers():
    topography = relief()
    single = palvick.isostatic_correction(topography)
    double = palvick.isostatic_correction(topography.astype(np.float64))
    strided = palvick.isostatic_correction(topography.astype(np.float64).values[:, ::1].T.T,
                                           spacing=1000.0)
    np.testing.assert_array_equal(single.values, double.values)
    np.testing.assert_array_equal(single.values, strided)


def test_layers_on_other_nodes_resampled_as_the_command_line_does(cli, grid_file):
    topography = relief()
    # Ice on a coarser grid that does not reach the last columns.
    y = np.arange(0, topography.northing[-1] + 3001, 3000.0) - 500.0
    x = np.arange(0, 50e3, 2500.0) - 250.0
    X, Y = np.meshgrid(x, y)
    ice = xr.DataArray((300 + 0.01 * X - 0.004 * Y).astype(np.float32),
                       coords={"northing": y, "easting": x}, dims=("northing", "easting"))
    with pytest.raises(ValueError, match="resample=True"):
        palvick.flexure(topography, te=10e3, ice=ice)
    ours = palvick.flexure(topography, te=10e3, ice=ice, resample=True)
    theirs = cli(grid_file(topography), "--model", "flexure", "--te", "10", "--ice",
                 grid_file(ice, "ice.grd"), "--resample")
    np.testing.assert_array_equal(ours.values.astype(np.float32), theirs)
    assert np.isnan(ours.values[:, -1]).all() and np.isfinite(ours.values[:, 0]).all()
