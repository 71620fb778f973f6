"""SI units, grids in and out, threads, cancel and errors."""

import _thread
import sys
import threading
import warnings

import numpy as np
import pytest
import xarray as xr

import palvick
from conftest import relief


def test_si_units_are_the_core_units(cli, grid_file):
    topography = relief()
    ours = palvick.airy_root(topography, density_crust=2900, density_contrast=500,
                             compensation_depth=25e3)
    theirs = cli(grid_file(topography), "--rho", "2.9", "--delrho", "0.5", "--depth", "-25000",
                 "--quantity", "depth")
    np.testing.assert_array_equal(
        palvick.airy_root(topography, density_crust=2900, density_contrast=500,
                          compensation_depth=25e3, quantity="depth").values.astype(np.float32),
        theirs)
    # The root in metres: h * rho / drho on land.
    land = topography.values > 0
    np.testing.assert_allclose(ours.values[land],
                               topography.values[land].astype(np.float64) * 2900 / 500)


@pytest.mark.parametrize("option", ["density_crust", "density_contrast", "water_density",
                                    "ice_density"])
def test_a_density_in_grams_per_cubic_centimetre_is_refused(option):
    with pytest.raises(palvick.Error, match=f"{option} 2.67 kg/m³ looks like g/cm³"):
        palvick.airy_root(relief(), **{option: 2.67})


def test_dataarray_coordinates_and_attributes():
    topography = relief()
    # North to south rows, as rasters have them, and rioxarray's coordinate system.
    north_down = topography.isel(northing=slice(None, None, -1)).rename(
        northing="y", easting="x")
    north_down = north_down.assign_coords(
        spatial_ref=xr.Variable((), 0, {"crs_wkt": "LOCAL_CS[\"test\"]"}))
    root = palvick.flexure(north_down, te=10e3)
    assert root.dims == ("y", "x")
    np.testing.assert_array_equal(root.y, north_down.y)
    np.testing.assert_array_equal(root.x, north_down.x)
    assert "spatial_ref" in root.coords and root.attrs["grid_mapping"] == "spatial_ref"
    assert root.attrs["long_name"] == "Flexural root" and root.attrs["units"] == "m"
    assert root.attrs["te"] == 10e3 and root.attrs["model"] == "flexure"
    same = palvick.flexure(topography, te=10e3)
    np.testing.assert_array_equal(root.values[::-1], same.values)
    gravity = palvick.isostatic_correction(topography)
    assert gravity.attrs["units"] == "mGal" and gravity.attrs["method"] == "series"
    pratt = palvick.pratt(topography)
    assert pratt.attrs["units"] == "g/cm3" and "density_contrast" not in pratt.attrs


def test_geotiff_round_trip_keeps_the_coordinate_system(tmp_path):
    wkt = ('PROJCS["WGS 84 / UTM zone 32N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",'
           '6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],'
           'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],'
           'PARAMETER["central_meridian",9],PARAMETER["scale_factor",0.9996],'
           'PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1],'
           'AUTHORITY["EPSG","32632"]]')
    topography = relief().assign_coords(spatial_ref=xr.Variable((), 0, {"crs_wkt": wkt}))
    topography = topography.assign_coords(easting=topography.easting + 4e5,
                                          northing=topography.northing + 5e6)
    root = palvick.flexure(topography, te=20e3)
    path = tmp_path / "root.tif"
    try:
        palvick.write_grid(root, path)
    except palvick.Error as error:
        pytest.skip(f"no GeoTIFF writer in this build: {error}")
    back = palvick.read_grid(path)
    assert back.dims == ("northing", "easting")
    np.testing.assert_allclose(back.easting, topography.easting)
    np.testing.assert_allclose(back.northing, topography.northing)
    assert "32632" in back.spatial_ref.attrs["crs_wkt"]
    np.testing.assert_array_equal(back.values, root.values.astype(np.float32))
    try:
        import rioxarray  # noqa: F401
    except ImportError:
        return
    assert back.rio.crs.to_epsg() == 32632


@pytest.mark.parametrize("flat_earth", [False, True], ids=["projected", "flat earth"])
@pytest.mark.parametrize("model", ["flexure", "pratt"])
def test_a_grid_in_degrees_as_the_command_line_computes_it(flat_earth, model, cli, tmp_path):
    topography = relief(40, 50).rename(northing="latitude", easting="longitude")
    topography = topography.assign_coords(latitude=40 + topography.latitude / 1e5,
                                          longitude=10 + topography.longitude / 1e5)
    path = tmp_path / "degrees.tif"
    try:
        palvick.write_grid(topography, path)
    except palvick.Error as error:
        pytest.skip(f"no GeoTIFF writer in this build: {error}")
    read = palvick.read_grid(path)
    assert read.dims == ("latitude", "longitude")
    note = "Flat earth at latitude" if flat_earth else "azimuthal equidistant plane"
    options = ["--model", model, "--quantity", "correction"] + (
        ["--te", "10"] if model == "flexure" else []) + (["--flat-earth"] if flat_earth else [])
    with pytest.warns(palvick.Note, match=note):
        ours = palvick.isostatic_correction(read, model=model, flat_earth=flat_earth,
                                            te=10e3 if model == "flexure" else None)
    theirs = cli(path, *options, lengths=False)
    np.testing.assert_array_equal(ours.values.astype(np.float32), theirs)
    # Local models need no plane.
    assert palvick.airy_root(read).shape == read.shape


def test_notes_are_warnings():
    with pytest.warns(palvick.Note, match=r"Parker's series, .* terms? \(chosen\)"):
        chosen = palvick.isostatic_correction(relief())


def test_terms_are_chosen_unless_given():
    assert palvick.defaults["terms"] == "auto"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", palvick.Note)
        chosen = palvick.isostatic_correction(relief())
        auto = palvick.isostatic_correction(relief(), terms="auto")
    np.testing.assert_array_equal(chosen.values, auto.values)
    with pytest.warns(palvick.Note, match=r"Parker's series, .* of 4 terms[: ]"):
        palvick.isostatic_correction(relief(), terms=4)


def test_the_gil_is_released_two_threads_overlap():
    # Both threads log their progress events in one list, in the order they happen. The
    # interpreter is told never to take the GIL from a thread that holds it, so a thread
    # lets the other run only where it gives the GIL up itself: a call that kept it while
    # computing would run whole before the other made any progress. Each making progress
    # inside the other's span of events needs both to compute at once.
    topography = relief(2048, 2048)
    log = []
    barrier = threading.Barrier(2)

    def run(name):
        barrier.wait()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", palvick.Note)
            palvick.isostatic_correction(topography, model="flexure", te=10e3,
                                         progress=lambda done, total: log.append(name))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        threads = [threading.Thread(target=run, args=(name,)) for name in "ab"]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)

    def inside(name, other):
        span = [i for i, owner in enumerate(log) if owner == other]
        return any(span[0] < i < span[-1] for i, owner in enumerate(log) if owner == name)

    assert inside("a", "b") and inside("b", "a"), "".join(log)


def test_progress_and_ctrl_c_cancels():
    topography = relief(1024, 1024)
    calls = []

    def progress(done, total):
        calls.append((done, total))
        if len(calls) == 2:
            _thread.interrupt_main()  # what Ctrl-C does

    with pytest.raises(KeyboardInterrupt):
        palvick.flexure(topography, te=20e3, progress=progress)
    # The module is as it was: the next call runs.
    assert np.isfinite(palvick.flexure(topography, te=20e3)).any()
    # A progress callback's own exception stops the run too.
    def failing(done, total):
        raise ValueError("stop here")

    with pytest.raises(ValueError, match="stop here"):
        palvick.isostatic_correction(topography, progress=failing)


@pytest.mark.parametrize("call,error,text", [
    (lambda t: palvick.airy_root(t, sediments=100.0), palvick.Error, "needs its density"),
    (lambda t: palvick.flexure(t, te=-5e3), palvick.Error, ""),
    (lambda t: palvick.flexure(t, te=5e3, padding="wrap"), palvick.Error, "padding must be one of"),
    (lambda t: palvick.isostatic_correction(t, terms=11), palvick.Error,
     "terms must be auto or a whole number from 1 to 10"),
    (lambda t: palvick.isostatic_correction(t, method="fast"), ValueError, "series or prisms"),
    (lambda t: palvick.isostatic_correction(t, model="airy", te=1e3), ValueError, "flexure"),
    (lambda t: palvick.isostatic_correction(t, observation_height=-40e3), palvick.Error, ""),
    (lambda t: palvick.airy_root(t, ice=np.zeros((3, 3))), ValueError, "nodes"),
    (lambda t: palvick.flexure(t.values, te=1e3), ValueError, "spacing"),
    (lambda t: palvick.airy_root(t, quantity="density"), ValueError, "no density"),
])
def test_errors(call, error, text):
    with pytest.raises(error, match=text):
        call(relief())


def test_file_errors(tmp_path):
    (tmp_path / "junk.grd").write_bytes(b"DSBB\x01")
    with pytest.raises(palvick.Error, match="junk.grd"):
        palvick.read_grid(tmp_path / "junk.grd")
    with pytest.raises(palvick.Error, match="none of"):
        palvick.write_grid(relief(), tmp_path / "out.grd", format="png")
    with pytest.raises(palvick.Error, match="chooses no grid format"):
        palvick.write_grid(relief(), tmp_path / "out.xyz")
    # A write that fails leaves the earlier file as it was.
    target = tmp_path / "kept.grd"
    target.write_bytes(b"earlier")
    huge = relief().astype(np.float64) * 1e300
    with pytest.raises(palvick.Error):
        palvick.write_grid(huge, target, format="surfer6")
    assert target.read_bytes() == b"earlier"


class Bar:
    """What the module uses of a tqdm bar."""

    def __init__(self):
        self.n = 0
        self.total = None
        self.steps = []

    def update(self, step):
        self.steps.append(step)
        self.n += step


@pytest.mark.parametrize("call", [
    lambda t, p: palvick.flexure(t, te=20e3, progress=p),
    lambda t, p: palvick.isostatic_correction(t, model="flexure", te=20e3, progress=p),
    lambda t, p: palvick.isostatic_correction(t, model="pratt", method="prisms", progress=p),
], ids=["flexure", "correction of flexure", "pratt by prisms"])
def test_progress_rises_once_to_the_end(call):
    topography = relief(64, 64)
    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", palvick.Note)
        call(topography, lambda done, total: seen.append((done, total)))
        bar = Bar()
        call(topography, bar)
    assert len({total for _, total in seen}) == 1
    done = [d for d, _ in seen]
    assert done == sorted(done) and done[-1] == seen[-1][1]
    assert bar.n == bar.total and all(step >= 0 for step in bar.steps)
