"""The module's suite: the functions against the command line on grids the tests write."""

import os
import subprocess

import numpy as np
import pytest
import xarray as xr

palvick = pytest.importorskip("palvick")

SPACING = 1000.0


def relief(ny=48, nx=64, spacing=SPACING):
    """A mountain beside a sea basin, heights single-precision numbers in metres."""
    y = np.arange(ny) * spacing
    x = np.arange(nx) * spacing
    X, Y = np.meshgrid(x, y)
    h = 2500.0 * np.exp(-((X - 0.6 * x[-1]) ** 2 + (Y - 0.5 * y[-1]) ** 2) / (8 * spacing) ** 2)
    h -= 1500.0 * np.exp(-((X - 0.2 * x[-1]) ** 2 + (Y - 0.4 * y[-1]) ** 2) / (6 * spacing) ** 2)
    h = h.astype(np.float32)
    return xr.DataArray(h, coords={"northing": y, "easting": x}, dims=("northing", "easting"))


@pytest.fixture
def cli(tmp_path):
    """run(grid_file, *options, lengths=True) -> the command line's result grid, read back."""
    program = os.environ.get("PALVICK_CLI")
    if not program or not os.path.exists(program):
        pytest.skip("PALVICK_CLI names no command line")

    def run(grid, *options, lengths=True):
        out = tmp_path / "cli-result.grd"
        done = subprocess.run(
            [program, "--grid", str(grid), "--out", str(out), "--format", "surfer6", "--quiet",
             *map(str, options)],
            capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return palvick.read_grid(out, lengths=lengths).values

    return run


@pytest.fixture
def grid_file(tmp_path):
    """write(da, name) -> the path of da written as a Surfer 6 grid."""

    def write(da, name="grid.grd"):
        path = tmp_path / name
        palvick.write_grid(da, path, format="surfer6")
        return path

    return write
