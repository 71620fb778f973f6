"""A flexure at Te 20 km, plotted with matplotlib when it is installed."""

import sys

import numpy as np
import xarray as xr

import palvick


def main(folder):
    y = np.arange(0, 400e3, 2e3)
    x = np.arange(0, 400e3, 2e3)
    X, Y = np.meshgrid(x, y)
    topography = xr.DataArray(
        2500 * np.exp(-((X - 200e3) ** 2 + (Y - 200e3) ** 2) / 25e3**2),
        coords={"northing": y, "easting": x}, dims=("northing", "easting"))
    root = palvick.flexure(topography, te=20e3)
    airy = palvick.airy_root(topography)
    print(f"flexural root {float(root.max()):.0f} m under the load, Airy {float(airy.max()):.0f} m")
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot")
        return root
    figure, axes = plt.subplots(figsize=(6, 4))
    (-root).plot(ax=axes, cbar_kwargs={"label": "root, m (down)"})
    axes.set_title("Flexural root, Te 20 km")
    figure.savefig(f"{folder}/flexure_te20.png", dpi=100)
    return root


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
