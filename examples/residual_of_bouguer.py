"""The isostatic residual of a Bouguer grid: the Bouguer anomaly less the pull of the
Airy roots of the relief."""

import sys
import warnings

import numpy as np
import xarray as xr

import palvick


def main(folder):
    y = np.arange(0, 200e3, 2e3)
    x = np.arange(0, 200e3, 2e3)
    X, Y = np.meshgrid(x, y)
    coords = {"northing": y, "easting": x}
    dims = ("northing", "easting")
    relief = xr.DataArray(2000 * np.exp(-((X - 100e3) ** 2 + (Y - 100e3) ** 2) / 30e3**2),
                          coords=coords, dims=dims)
    # A Bouguer grid as a survey would give it: the roots' pull plus a local body.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", palvick.Note)
        roots = palvick.isostatic_correction(relief)
    body = 15 * np.exp(-((X - 60e3) ** 2 + (Y - 140e3) ** 2) / 10e3**2)
    palvick.write_grid(xr.DataArray(roots.values + body, coords=coords, dims=dims,
                                    attrs={"units": "mGal"}), f"{folder}/bouguer.grd",
                       format="surfer7")

    bouguer = palvick.read_grid(f"{folder}/bouguer.grd", lengths=False)
    residual = palvick.isostatic_residual(relief, bouguer)
    print(residual.attrs["long_name"], residual.attrs["units"],
          f"{float(residual.max()):.2f} over the body")
    return residual, body


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
