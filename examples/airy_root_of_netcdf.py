"""The Airy root of a netCDF relief: read it, compute, write the root beside it."""

import sys
import warnings

import numpy as np
import xarray as xr

import palvick


def main(folder):
    # A relief to start from: a plateau and a basin, written as netCDF by Palvick.
    y = np.arange(0, 200e3, 2e3)
    x = np.arange(0, 300e3, 2e3)
    X, Y = np.meshgrid(x, y)
    relief = 3000 * np.exp(-((X - 200e3) ** 2 + (Y - 100e3) ** 2) / 40e3**2) - 2000 * np.exp(
        -((X - 70e3) ** 2 + (Y - 90e3) ** 2) / 30e3**2)
    palvick.write_grid(xr.DataArray(relief, coords={"northing": y, "easting": x},
                                    dims=("northing", "easting"), attrs={"units": "m"}),
                       f"{folder}/relief.nc")

    topography = palvick.read_grid(f"{folder}/relief.nc")
    root = palvick.airy_root(topography, density_crust=2670, density_contrast=400)
    print(root.attrs["long_name"], root.attrs["units"], float(root.max()), float(root.min()))
    palvick.write_grid(root, f"{folder}/relief_airy_root.nc")
    return root


if __name__ == "__main__":
    warnings.simplefilter("ignore", palvick.Note)
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
