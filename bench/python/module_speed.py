"""The module's speed on a 4096 x 4096 DataArray against numpy's formula and the command
line's in-memory compute.

  PYTHONPATH=build/python /usr/bin/python3 bench/python/module_speed.py [n] [repeats]

airy_root against numpy's h * rho / drho with the sea rule; flexure and
isostatic_correction against the command line's compute: its whole run on an
uncompressed Surfer 6 grid less the run that only reads and writes the same grid (the
plain Airy root, a pass of arithmetic), so that file I/O is taken out. Each figure is
the median of the repeats with its spread (min..max); the peak is this process's
resident high-water mark of a fresh process that makes the grid and runs the call once,
against the input and output arrays and the command line's own peak on the same grid.
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import xarray as xr

import palvick


def relief(n):
    """A rough relief of n x n nodes in one array (float64), about a kilometre high."""
    rng = np.random.default_rng(4096)
    h = rng.standard_normal((n, n))
    np.cumsum(h, axis=0, out=h)
    np.cumsum(h, axis=1, out=h)
    h *= 50 / n
    return h


def timed(call, repeats):
    call()  # the first call pays for the pages and the plans
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times), min(times), max(times)


def show(name, figures, against=None):
    median, low, high = figures
    text = f"{name:38s} {median:8.3f} s  ({low:.3f}..{high:.3f})"
    if against is not None:
        text += f"  ratio {median / against[0]:.2f} ({low / against[2]:.2f}..{high / against[1]:.2f})"
    print(text, flush=True)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 4096
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    warnings.simplefilter("ignore", palvick.Note)
    y = np.arange(n) * 1000.0
    x = np.arange(n) * 1000.0
    rng = np.random.default_rng(4096)
    h = relief(n)
    da = xr.DataArray(h, coords={"northing": y, "easting": x}, dims=("northing", "easting"))
    rho, drho, rhow = 2.67, 0.34, 1.027

    def numpy_airy():
        return np.where(h > 0, h * rho, h * (rho - rhow)) / drho

    print(f"{n} x {n} nodes, {os.cpu_count()} cores")
    base = timed(numpy_airy, repeats)
    show("numpy h * rho / drho, sea rule", base)
    show("palvick.airy_root", timed(lambda: palvick.airy_root(da), repeats), base)
    print(f"input and output arrays {2 * h.nbytes / 2**20:.0f} MiB")

    program = os.environ.get("PALVICK_CLI", "build/bin/palvick-cli")
    with tempfile.TemporaryDirectory() as folder:
        grid = f"{folder}/relief.grd"
        palvick.write_grid(da, grid, format="surfer6")
        single = palvick.read_grid(grid)  # the command line's heights, float32

        def cli(*options):
            def run():
                subprocess.run([program, "--grid", grid, "--out", f"{folder}/out.grd",
                                "--format", "surfer6", "--quiet", *options], check=True,
                               stderr=subprocess.DEVNULL)
            return run

        io = timed(cli(), repeats)
        show("command line, read and write only", io)
        for name, options, call in [
            ("flexure Te 20 km", ["--model", "flexure", "--te", "20"],
             lambda: palvick.flexure(single, te=20e3)),
            ("isostatic_correction", ["--quantity", "correction"],
             lambda: palvick.isostatic_correction(single)),
        ]:
            whole = timed(cli(*options), repeats)
            compute = tuple(w - io[0] for w in whole)
            show(f"command line {name}, compute", compute)
            show(f"palvick {name}", timed(call, repeats), compute)
        for name, options, call in [
            ("airy_root", [], "palvick.airy_root(da)"),
            ("flexure", ["--model", "flexure", "--te", "20"], "palvick.flexure(da, te=20e3)"),
            ("isostatic_correction", ["--quantity", "correction"],
             "palvick.isostatic_correction(da)"),
        ]:
            print(f"peak {name:22s} module {peak(n, call):6.0f} MiB (the process with the grid "
                  f"alone {peak(n, 'None'):.0f}), command line "
                  f"{cli_peak(program, grid, folder, options):6.0f} MiB", flush=True)


def peak(n, call):
    """The resident peak, MiB, of a process that makes the 4096 grid and runs call."""
    script = (
        "import numpy as np, xarray as xr, palvick, warnings\n"
        "warnings.simplefilter('ignore')\n"
        f"n = {n}\n"
        "rng = np.random.default_rng(4096)\n"
        "h = rng.standard_normal((n, n))\n"
        "np.cumsum(h, axis=0, out=h); np.cumsum(h, axis=1, out=h); h *= 50 / n\n"
        "da = xr.DataArray(h, coords={'northing': np.arange(n) * 1e3, 'easting': np.arange(n) * 1e3},"
        " dims=('northing', 'easting'))\n"
        "del rng\n"
        f"result = {call}\n"
    )
    # GNU time's, not the child's own: Linux keeps a forked process's peak across exec.
    done = subprocess.run(["/usr/bin/time", "-f", "%M", sys.executable, "-c", script],
                          capture_output=True, text=True, check=True)
    return int(done.stderr.split()[-1]) / 1024


def cli_peak(program, grid, folder, options):
    """The command line's resident peak, MiB, by GNU time."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M", program, "--grid", grid, "--out",
                           f"{folder}/peak.grd", "--format", "surfer6", "--quiet", *options],
                          check=True, capture_output=True, text=True)
    return int(done.stderr.split()[-1]) / 1024


if __name__ == "__main__":
    main()
