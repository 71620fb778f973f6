"""The examples run as scripts do, each in a folder of its own."""

import warnings

import numpy as np
import pytest

pytest.importorskip("palvick")

import airy_root_of_netcdf  # noqa: E402
import flexure_plot  # noqa: E402
import residual_of_bouguer  # noqa: E402


def test_airy_root_of_netcdf(tmp_path):
    try:
        root = airy_root_of_netcdf.main(tmp_path)
    except Exception as error:  # netCDF is written through GDAL
        if "netcdf" in str(error).lower() or "gdal" in str(error).lower():
            pytest.skip(f"no netCDF writer here: {error}")
        raise
    assert (tmp_path / "relief_airy_root.nc").exists()
    assert root.attrs["units"] == "m" and float(root.max()) > 0


def test_flexure_plot(tmp_path):
    root = flexure_plot.main(tmp_path)
    assert 0 < float(root.max()) < 2500 * 2670 / 340


def test_residual_of_bouguer(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        residual, body = residual_of_bouguer.main(tmp_path)
    # The residual is the body, to the single precision of the Bouguer grid's file.
    np.testing.assert_allclose(residual.values, body, atol=1e-3)
