"""make install puts the package in Debian's site folder under the prefix, DESTDIR
respected, and the installed package imports and finds the core's libraries."""

import os
import shutil
import subprocess
import sys

import pytest


def test_installed_package_imports(tmp_path):
    build = os.environ.get("PALVICK_BUILD")
    if not build or shutil.which("cmake") is None:
        pytest.skip("PALVICK_BUILD names no build tree")
    stage = tmp_path / "stage"
    done = subprocess.run(["cmake", "--install", build, "--prefix", "/usr/local"],
                          env={**os.environ, "DESTDIR": str(stage)}, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    site = stage / "usr/local/lib" / version / "dist-packages"
    assert (site / "palvick" / "__init__.pyi").exists()
    script = (
        "import numpy as np, xarray as xr, palvick, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "assert palvick.__file__.startswith(%r)\n"
        "h = xr.DataArray(np.full((8, 8), 1000.0), dims=('northing', 'easting'),\n"
        "                 coords={'northing': np.arange(8) * 1e3, 'easting': np.arange(8) * 1e3})\n"
        "root = palvick.flexure(h, te=10e3)\n"
        "palvick.write_grid(root, %r)\n"
        "print(float(palvick.read_grid(%r).mean()))\n"
    ) % (str(site), str(tmp_path / "root.grd"), str(tmp_path / "root.grd"))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert abs(float(run.stdout) - 1000 * 2670 / 340) < 1
