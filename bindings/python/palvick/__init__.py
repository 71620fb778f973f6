"""Palvick in Python: isostatic compensation (Airy with water, ice and sediment loads and a
land-sea mask, Pratt, flexure of an elastic plate) and the gravity of the compensating
masses (isostatic correction and residual anomaly), computed by Palvick's core.

Every function takes SI units (densities in kg/m3, lengths in metres, the compensation
depth in metres below sea level, Te in metres) and an ``xarray.DataArray`` (dims
northing/easting, y/x or latitude/longitude) or a plain 2-D array with its spacing, and
returns the same kind, with ``long_name``, ``units`` and the model's settings in
``attrs``. Arrays that are C-contiguous float64 or float32 are read without a copy (a
float32 array is read as it is, each value widened when used); any other array is copied
to float64 once. Results are new float64 arrays. The computing releases the GIL, so that
threads run side by side; ``progress`` is called as ``progress(done, total)`` now and then,
rising once from 0 to total over the call (or is a tqdm bar, moved to the work done), Ctrl-C cancels between bands with KeyboardInterrupt, the core's
notes become warnings of class ``palvick.Note`` and its messages ``palvick.Error``.
Defaults are the core's (``palvick.defaults``).
"""

from . import _core
from . import _grids

Error = _core.Error
Note = _core.Note
__version__ = _core.version

# The core's table of options, by name: each parameter's default and check comes from
# its row.
_options = {row["name"]: row for row in _core.options()}

# The module's parameters and the core's options they stand for.
_PARAMETERS = {
    "density_crust": "--rho",
    "density_contrast": "--delrho",
    "compensation_depth": "--depth",
    "water_density": "--water-density",
    "ice_density": "--ice-density",
    "sediment_density": "--sediment-density",
    "te": "--te",
    "young": "--young",
    "poisson": "--poisson",
    "gravity": "--gravity-acceleration",
    "padding": "--padding",
    "terms": "--terms",
    "observation_height": "--observation-height",
    "geometry": "--geometry",
    "radius": "--radius",
    "balance": "--balance",
    "memory": "--memory",
}


def _si_default(parameter):
    """The option's default in the module's SI units: g/cm3 and km times 1000 (rounded so
    that converting back gives the core's number to the bit), the compensation depth as a
    depth below sea level rather than a level."""
    row = _options[_PARAMETERS[parameter]]
    if row["default"] is None:
        return row["default_text"] or None
    if row["unit"] in ("g/cm³", "km"):
        return round(row["default"] * 1000.0, 9)
    if parameter == "compensation_depth":
        return -row["default"]
    return row["default"]


defaults = {parameter: _si_default(parameter) for parameter in _PARAMETERS}


def _terms_text(terms):
    """terms as the table reads it: a count, or the text of the chosen terms ("auto")."""
    return terms if isinstance(terms, str) else str(int(terms))
_D = defaults

__all__ = [
    "Error",
    "Note",
    "airy_root",
    "pratt",
    "flexure",
    "isostatic_correction",
    "isostatic_residual",
    "read_grid",
    "write_grid",
    "defaults",
]


def _core_model(
    density_crust, density_contrast, compensation_depth, water_density, ice_density,
    sediment_density,
):
    """The model's settings in the core's units, each density checked by its option's row."""

    def density(parameter, value):
        return _core.from_si(_PARAMETERS[parameter], parameter, float(value))

    return {
        "depth_comp": -float(compensation_depth),
        "rho": density("density_crust", density_crust),
        "delrho": density("density_contrast", density_contrast),
        "water_density": density("water_density", water_density),
        "ice_density": density("ice_density", ice_density),
        "sediment_density": None
        if sediment_density is None
        else density("sediment_density", sediment_density),
    }


def _progress(progress):
    """The callback the core calls: progress itself, or for a tqdm bar (anything with
    update and total) one that moves the bar to the work done."""
    if progress is None or not (hasattr(progress, "update") and hasattr(progress, "total")):
        return progress
    bar = progress

    def report(done, total):
        if bar.total != total:
            bar.total = total
        bar.update(done - bar.n)

    return report


def _settings_attrs(model, **given):
    attrs = {"model": model}
    for key, value in given.items():
        if value is None:
            continue
        if hasattr(value, "shape"):
            value = "grid"
        attrs[key] = value
    return attrs


_COMMON_DOC = f"""
    topography : xarray.DataArray or 2-D array
        Heights of the solid surface, m above sea level (the sea floor negative).
    density_crust : float
        Density above the Moho, kg/m3 (default {_D['density_crust']:g}).
    density_contrast : float
        Density contrast under minus above the Moho, kg/m3 (default
        {_D['density_contrast']:g}).
    compensation_depth : float
        Depth of compensation under height 0, m below sea level (default
        {_D['compensation_depth']:g}).
    water_density : float
        Sea water, kg/m3 (default {_D['water_density']:g}).
    ice : float, array or DataArray, optional
        Ice thickness, m, on the topography's nodes (or one for all).
    ice_density : float
        kg/m3 (default {_D['ice_density']:g}).
    sediments : float, array or DataArray, optional
        Sediment thickness below the surface height, m; needs sediment_density.
    sediment_density : float, optional
        kg/m3 (no default).
    mask : array or DataArray, optional
        Land-sea mask: 0 is sea, any other value land (without it, heights at or below 0
        are sea).
    resample : bool
        Layers, mask (and a Bouguer grid) given as DataArrays on other nodes are read at
        the topography's nodes, bilinearly, blank where they do not reach (default False:
        they must be on its nodes).
    progress : callable or tqdm bar, optional
        progress(done, total), called now and then while the core computes; a tqdm bar
        is moved to the work done.
"""

_REGIONAL_DOC = f"""
    spacing : float or (dy, dx), optional
        Node spacing in metres, for a plain array (a DataArray gives its own).
    flat_earth : bool
        A grid in degrees computed on one plane at the flat-earth scale of its middle
        latitude (default False: on an azimuthal equidistant plane centred on the grid and
        sampled back at its nodes, as the command line does).
    te : float
        Elastic thickness of the plate, m (default {_D['te']:g}; 0 gives Airy).
    young : float
        Young's modulus, Pa (default {_D['young']:g}).
    poisson : float
        Poisson's ratio (default {_D['poisson']:g}).
    gravity : float
        m/s2 (default {_D['gravity']}).
    padding : str
        {_options['--padding']['help']} (default {_D['padding']}).
"""


_SPHERE_DOC = """
    geometry : str
        "auto" (default): a grid in degrees spanning more than 60 degrees, reaching a pole
        or global is computed on the sphere (spherical harmonics), every other grid on the
        plane; "sphere" takes any grid in degrees; "plane". A projected grid is plane only.
        A window smaller than the globe is placed in it with a normal crust outside (no
        compensating mass beyond it), told as a note.
    radius : float, optional
        Radius of the sphere of sea level, m (default the mean radius (2a + b) / 3 of WGS
        84, 6371008.8; a grid whose coordinate system names another ellipsoid needs it).
    balance : str
        An Airy column's balance on the sphere: "flat" (default, the plain rule) or
        "sphere" (its mass balanced in its cone of solid angle); Airy's alone.
    memory : str, optional
        The memory a run on the sphere may take, e.g. "512M", "2G" (default half the
        available memory); a run that needs more is refused with the figure. The sphere's.
"""


def _column_call(model, quantity, topography, density_crust, density_contrast,
                 compensation_depth, water_density, ice, ice_density, sediments,
                 sediment_density, mask, resample, progress, **attrs):
    grid = _grids.as_grid(topography, None)
    s = _core_model(density_crust, density_contrast, compensation_depth, water_density,
                    ice_density, sediment_density)
    values = _core.column_model(
        grid.values, model, quantity, s["depth_comp"], s["rho"], s["delrho"],
        s["water_density"], grid.layer(ice, "ice", resample), s["ice_density"],
        grid.layer(sediments, "sediments", resample), s["sediment_density"],
        grid.layer(mask, "mask", resample),
        _progress(progress),
    )
    title, units = _core.quantity_info(model, quantity)
    settings = _settings_attrs(
        model, density_crust=density_crust,
        density_contrast=None if model == "pratt" else density_contrast,
        compensation_depth=compensation_depth, water_density=water_density, ice=ice,
        ice_density=ice_density if ice is not None else None, sediments=sediments,
        sediment_density=sediment_density, mask=mask, **attrs)
    return grid.result(values, title, units, settings)


def airy_root(
    topography,
    density_crust=_D["density_crust"],
    density_contrast=_D["density_contrast"],
    compensation_depth=_D["compensation_depth"],
    water_density=_D["water_density"],
    ice=None,
    ice_density=_D["ice_density"],
    sediments=None,
    sediment_density=None,
    mask=None,
    quantity="root",
    resample=False,
    progress=None,
    geometry=_D["geometry"],
    radius=_D["radius"],
    balance=_D["balance"],
    memory=_D["memory"],
):
    grid = _grids.as_grid(topography, None)
    sphere = _geometry(grid, geometry, radius, balance, "airy", memory)
    if sphere.on_sphere and sphere.balance == "flat" and radius is not None:
        raise ValueError("radius takes part in airy_root only with balance='sphere': the flat "
                         "rule balances each column without it")
    if not (sphere.on_sphere and sphere.balance == "sphere"):
        da = _column_call(
            "airy", quantity, topography, density_crust, density_contrast, compensation_depth,
            water_density, ice, ice_density, sediments, sediment_density, mask, resample,
            progress)
        if sphere.on_sphere:
            attrs = {"geometry": "sphere", "balance": "flat"}
        else:
            attrs = {"geometry": "plane"}
        if hasattr(da, "attrs"):
            da.attrs.update(attrs)
        return da
    if quantity not in ("root", "depth"):
        raise ValueError(f"balance='sphere' gives the root or its depth, not {quantity!r}")
    s = _core_model(density_crust, density_contrast, compensation_depth, water_density,
                    ice_density, sediment_density)
    values = _on_sphere(grid, "airy", quantity, s, ice, sediments, mask, resample, 0.0,
                        _D["young"], _D["poisson"], _D["gravity"], _D["terms"], 0.0, None,
                        sphere, progress)
    title, units = _core.quantity_info("airy", quantity)
    settings = _settings_attrs(
        "airy", density_crust=density_crust, density_contrast=density_contrast,
        compensation_depth=compensation_depth, water_density=water_density, ice=ice,
        ice_density=ice_density if ice is not None else None, sediments=sediments,
        sediment_density=sediment_density, mask=mask, **sphere.attrs())
    return grid.result(values, title, units, settings)


airy_root.__doc__ = f"""The Airy root of every column, m (positive down under land, an
    anti-root negative under the sea): its rock-equivalent load times
    density_crust / density_contrast.

    Parameters
    ----------{_COMMON_DOC}
    quantity : str
        "root" (default), "depth" (the level of the compensation surface, m, negative
        below sea level) or "ret" (rock-equivalent height, m).{_SPHERE_DOC}

    Returns
    -------
    The same kind as topography, float64, NaN where a column is blank.
    """


def pratt(
    topography,
    density_crust=_D["density_crust"],
    compensation_depth=_D["compensation_depth"],
    water_density=_D["water_density"],
    ice=None,
    ice_density=_D["ice_density"],
    sediments=None,
    sediment_density=None,
    mask=None,
    quantity="density",
    resample=False,
    progress=None,
):
    return _column_call(
        "pratt", _core_quantity(quantity), topography, density_crust, _D["density_contrast"],
        compensation_depth, water_density, ice, ice_density, sediments, sediment_density,
        mask, resample, progress)


def _core_quantity(quantity):
    # Python names take underscores where the core's take hyphens.
    return quantity.replace("_", "-")


pratt.__doc__ = f"""Pratt's density of every column down to the compensation depth,
    g/cm3 (the unit the command line writes it in).

    Parameters
    ----------{_COMMON_DOC}
    quantity : str
        "density" (default) or "density_contrast" (the column's density less
        density_crust), g/cm3.

    density_contrast is not Pratt's: it takes none.
    """


# The choices of the table's rows, as they read them.
_GEOMETRIES = tuple(_options["--geometry"]["value_form"].split("|"))
_BALANCES = tuple(_options["--balance"]["value_form"].split("|"))
_WGS84_NAMES = ("WGS 84", "WGS_1984", "WGS84", "WGS_84")


class _Sphere:
    """Where a call computes: on the plane, or on the sphere of radius with its
    registration and balance."""

    def __init__(self, on_sphere, radius=None, pixel=False, balance="flat", radius_source="",
                 memory_bytes=0):
        self.on_sphere = on_sphere
        self.memory_bytes = memory_bytes
        self.radius = radius
        self.pixel = pixel
        self.balance = balance
        self.radius_source = radius_source

    def attrs(self):
        if not self.on_sphere:
            return {"geometry": "plane"}
        return {"geometry": "sphere", "radius": self.radius, "radius_source": self.radius_source,
                "balance": self.balance}


def _geometry(grid, geometry, radius, balance, model, memory=None):
    """The command line's rule of --geometry, --radius and --balance: auto takes the sphere
    exactly for a grid in degrees a flat plate cannot stand for (more than 60 degrees
    along either axis, a pole reached, the globe); sphere takes any grid in degrees; a
    projected grid (or a plain array) is plane only. An option of the other geometry is
    refused, not ignored."""
    _core.check_by_table("--geometry", "geometry", str(geometry))
    _core.check_by_table("--balance", "balance", str(balance))
    if not grid.degrees:
        if geometry == "sphere":
            raise Error("The sphere takes a grid in degrees: a projected grid (or a plain "
                        "array) is computed on the plane only")
        on_sphere = False
    elif geometry == "auto":
        ny, nx = grid.values.shape
        on_sphere = _core.flat_plate_refuses(nx, ny, grid.x0, grid.y0, grid.dx, grid.dy,
                                             _grids.pixel_registered(grid))
    else:
        on_sphere = geometry == "sphere"
    if not on_sphere:
        if radius is not None:
            raise ValueError("radius is the sphere's: this grid is computed on the plane "
                             "(give geometry='sphere' for a grid in degrees)")
        if balance != "flat":
            raise ValueError("balance='sphere' balances columns on the sphere: this grid is "
                             "computed on the plane")
        if memory is not None:
            raise ValueError("memory= bounds the module's runs on the sphere: on the plane it "
                             "computes in memory")
        return _Sphere(False)
    memory_bytes = 0
    if memory is not None:
        _core.check_by_table("--memory", "memory", str(memory))
        memory_bytes = _core.memory_bytes(str(memory))
    if balance == "sphere" and model != "airy":
        raise ValueError(f"balance='sphere' is Airy's: the {model} model balances by the flat rule"
                         if model == "flexure" else
                         "balance='sphere' is Airy's: Pratt balances each column by its density")
    if radius is None:
        crs = _grids.crs_wkt(grid.template)
        if crs and not any(name in crs for name in _WGS84_NAMES):
            raise ValueError("the grid's coordinate system names an ellipsoid other than WGS 84: "
                             "give radius=, the radius of sea level in metres")
        radius, source = _core.mean_radius_wgs84, "the mean radius of the ellipsoid WGS 84"
    else:
        _core.check_by_table("--radius", "radius", repr(float(radius)))
        radius = _core.from_si("--radius", "radius", float(radius))
        source = "as radius= gives it"
    return _Sphere(True, radius, _grids.pixel_registered(grid), balance, source, memory_bytes)


def _on_sphere(grid, model, output, s, ice, sediments, mask, resample, te, young, poisson,
               gravity, terms, observation_height, bouguer, sphere, progress):
    return _core.sphere(
        grid.values, model, output, s["depth_comp"], s["rho"], s["delrho"],
        s["water_density"], grid.layer(ice, "ice", resample), s["ice_density"],
        grid.layer(sediments, "sediments", resample), s["sediment_density"],
        grid.layer(mask, "mask", resample), float(te or 0.0), young, poisson, gravity,
        _terms_text(terms), float(observation_height),
        None if bouguer is None else grid.layer(bouguer, "bouguer", resample),
        (grid.x0, grid.y0, grid.dx, grid.dy, _grids.crs_wkt(grid.template) or ""),
        sphere.pixel, sphere.radius, sphere.balance == "sphere", sphere.memory_bytes,
        _progress(progress))


def _refuse_on_sphere(sphere, **plane_only):
    """Settings of the plane's operators given for a call on the sphere are refused."""
    for name, (value, default) in plane_only.items():
        if value != default:
            raise ValueError(f"{name} is the plane's: this grid is computed on the sphere")


def _regional_args(grid, flat_earth):
    return _grids.plane_spacing(grid, flat_earth)


def flexure(
    topography,
    te,
    density_crust=_D["density_crust"],
    density_contrast=_D["density_contrast"],
    compensation_depth=_D["compensation_depth"],
    water_density=_D["water_density"],
    ice=None,
    ice_density=_D["ice_density"],
    sediments=None,
    sediment_density=None,
    mask=None,
    young=_D["young"],
    poisson=_D["poisson"],
    gravity=_D["gravity"],
    padding=_D["padding"],
    quantity="root",
    spacing=None,
    flat_earth=False,
    resample=False,
    progress=None,
    geometry=_D["geometry"],
    radius=_D["radius"],
    balance=_D["balance"],
    memory=_D["memory"],
):
    grid = _grids.as_grid(topography, spacing)
    sphere = _geometry(grid, geometry, radius, balance, "flexure", memory)
    if quantity not in ("root", "depth"):
        raise ValueError(f"flexure gives the root or its depth, not {quantity!r}")
    s = _core_model(density_crust, density_contrast, compensation_depth, water_density,
                    ice_density, sediment_density)
    settings = _settings_attrs(
        "flexure", te=te, density_crust=density_crust, density_contrast=density_contrast,
        compensation_depth=compensation_depth, water_density=water_density, ice=ice,
        sediments=sediments, sediment_density=sediment_density, mask=mask, young=young,
        poisson=poisson, gravity=gravity, padding=None if sphere.on_sphere else padding,
        **sphere.attrs())
    title, units = _core.quantity_info("flexure", quantity)
    if sphere.on_sphere:
        _refuse_on_sphere(sphere, padding=(padding, _D["padding"]), flat_earth=(flat_earth, False))
        values = _on_sphere(grid, "flexure", quantity, s, ice, sediments, mask, resample, te,
                            young, poisson, gravity, _D["terms"], 0.0, None, sphere, progress)
        return grid.result(values, title, units, settings)
    dx, dy, degrees = _regional_args(grid, flat_earth)
    values = _core.flexure(
        grid.values, dx, dy, quantity == "depth", s["depth_comp"], s["rho"], s["delrho"],
        s["water_density"], grid.layer(ice, "ice", resample), s["ice_density"],
        grid.layer(sediments, "sediments", resample), s["sediment_density"],
        grid.layer(mask, "mask", resample),
        float(te), young, poisson, gravity, padding, degrees, _progress(progress),
    )
    return grid.result(values, title, units, settings)


flexure.__doc__ = f"""The root of the columns' loads bent by a thin elastic plate of
    elastic thickness te (positive down under loads; te = 0 gives the Airy root), m.

    Parameters
    ----------{_COMMON_DOC}{_REGIONAL_DOC}
    quantity : str
        "root" (default) or "depth" (the level of the compensation surface, m).{_SPHERE_DOC}
    On the sphere the plate is a thin elastic shell, filtered degree by degree (te = 0
    gives the Airy root on every node); padding and flat_earth are the plane's.
    """


def isostatic_correction(
    topography,
    model="airy",
    density_crust=_D["density_crust"],
    density_contrast=_D["density_contrast"],
    compensation_depth=_D["compensation_depth"],
    water_density=_D["water_density"],
    ice=None,
    ice_density=_D["ice_density"],
    sediments=None,
    sediment_density=None,
    mask=None,
    te=None,
    young=_D["young"],
    poisson=_D["poisson"],
    gravity=_D["gravity"],
    padding=_D["padding"],
    terms=_D["terms"],
    method="series",
    observation_height=_D["observation_height"],
    spacing=None,
    flat_earth=False,
    resample=False,
    progress=None,
    bouguer=None,
    geometry=_D["geometry"],
    radius=_D["radius"],
    balance=_D["balance"],
    memory=_D["memory"],
):
    grid = _grids.as_grid(topography, spacing)
    sphere = _geometry(grid, geometry, radius, balance, model, memory)
    if model == "flexure":
        if te is None:
            raise ValueError("the flexure model needs te, the elastic thickness in metres")
    elif te is not None:
        raise ValueError(f"te is the flexure model's: the {model} model takes none")
    # Pratt balances each column by its density alone: no contrast takes part.
    contrast = _D["density_contrast"] if model == "pratt" else density_contrast
    if model == "pratt" and density_contrast != _D["density_contrast"]:
        raise ValueError("density_contrast is Airy's and flexure's: the pratt model takes none")
    s = _core_model(density_crust, contrast, compensation_depth, water_density,
                    ice_density, sediment_density)
    quantity = "correction" if bouguer is None else "residual"
    title, units = _core.quantity_info(model, quantity)
    settings = _settings_attrs(
        model, density_crust=density_crust,
        density_contrast=None if model == "pratt" else density_contrast,
        compensation_depth=compensation_depth, water_density=water_density, ice=ice,
        sediments=sediments, sediment_density=sediment_density, mask=mask, te=te,
        method=method, terms=terms if method == "series" else None,
        observation_height=observation_height, **sphere.attrs())
    if sphere.on_sphere:
        _refuse_on_sphere(sphere, method=(method, "series"), padding=(padding, _D["padding"]),
                          flat_earth=(flat_earth, False))
        values = _on_sphere(grid, model, "correction", s, ice, sediments, mask, resample, te,
                            young, poisson, gravity, terms, observation_height, bouguer,
                            sphere, progress)
        return grid.result(values, title, units, settings)
    dx, dy, degrees = _regional_args(grid, flat_earth)
    values = _core.correction(
        grid.values, dx, dy, model, s["depth_comp"], s["rho"], s["delrho"],
        s["water_density"], grid.layer(ice, "ice", resample), s["ice_density"],
        grid.layer(sediments, "sediments", resample), s["sediment_density"],
        grid.layer(mask, "mask", resample),
        float(te or 0.0), young, poisson, gravity, padding, method, _terms_text(terms),
        float(observation_height),
        None if bouguer is None else grid.layer(bouguer, "bouguer", resample), degrees,
        _progress(progress),
    )
    return grid.result(values, title, units, settings)


isostatic_correction.__doc__ = f"""The isostatic correction, mGal: the vertical pull at
    observation_height of the model's compensating masses (negative over mountains,
    whose roots are a mass deficit; positive over oceans).

    Parameters
    ----------{_COMMON_DOC}
    model : str
        "airy" (default), "pratt" or "flexure" (which needs te, m).
    te, young, poisson, gravity, padding, spacing, flat_earth
        As for flexure; spacing and flat_earth as there for every model.
    terms : int or str
        {_options['--terms']['help'].capitalize()} (default {_D['terms']!r}).
    method : str
        "series" (Parker's series, default) or "prisms" (one prism a column: exact,
        slow).
    observation_height : float
        Level of the correction, m above sea level (default
        {_D['observation_height']:g}).{_SPHERE_DOC}
    On the sphere the correction is the finite-amplitude expansion of the masses in
    spherical harmonics, every degree kept (degree 0, the pull of their whole mass, is told
    as a note); method "prisms", padding and flat_earth are the plane's.
    """


def isostatic_residual(topography, bouguer, model="airy", **kwargs):
    return isostatic_correction(topography, model=model, bouguer=bouguer, **kwargs)


isostatic_residual.__doc__ = """The isostatic residual anomaly, mGal: the Bouguer anomaly
    less the isostatic correction of the model's masses.

    Parameters
    ----------
    topography : xarray.DataArray or 2-D array
        Heights, m above sea level.
    bouguer : array or DataArray
        The Bouguer anomaly, mGal, on the topography's nodes.
    model, **kwargs
        As for isostatic_correction.
    """


def read_grid(path, variable=None, band=1, lengths=True, progress=None):
    """A grid file as an xarray.DataArray, read by Palvick's own readers (Surfer 6 and 7,
    Geosoft of every kind, netCDF, GeoTIFF and the rasters GDAL reads), recognised by its
    content, with the same refusals as the command line.

    Parameters
    ----------
    path : str or os.PathLike
    variable : str, optional
        The grid of a file that holds several (a netCDF variable).
    band : int
        The band of a multi-band raster, from 1 (default 1).
    lengths : bool
        The values are heights or thicknesses: a length unit the file names is converted
        to metres (default True, as the command line reads heights); False reads them as
        stored (an anomaly in mGal, a mask).

    Returns
    -------
    xarray.DataArray of float32 (NaN blank), dims latitude/longitude for a grid in
    degrees, northing/easting otherwise, rows from the smallest y; its coordinate system
    in a ``spatial_ref`` coordinate (rioxarray's form).
    """
    import os

    path = os.fspath(path)
    values, geometry = _core.read_grid(path, band, variable or "", lengths, _progress(progress))
    return _grids.from_file(values, geometry, path)


def write_grid(da, path, format=None, progress=None):
    """Writes a DataArray through Palvick's writers, atomically as the command line does:
    the file appears whole under its name, or an earlier file stays as it was.

    Parameters
    ----------
    da : xarray.DataArray
        dims northing/easting, y/x or latitude/longitude, evenly spaced; values are
        written in single precision (NaN and values that are not finite blank).
    path : str or os.PathLike
    format : str, optional
        One of the core's grid formats (see ``palvick.write_formats()``); by default the
        one the name's extension chooses (.tif geotiff, .nc netcdf, .grd the 16-bit
        Geosoft grid).
    """
    import os

    path = os.fspath(path)
    if format is None:
        format = _core.format_chosen_by(path)
        if not format:
            raise Error(
                f"The name {path} chooses no grid format: give format= one of "
                + ", ".join(write_formats())
            )
    values, geometry = _grids.to_file(da)
    settings = ", ".join(
        f"{key} {value}" for key, value in da.attrs.items()
        if key not in ("long_name", "units", "grid_mapping", "registration", "xy_unit",
                       "source_format")
    )
    _core.write_grid(
        path, format, values, geometry["xmin"], geometry["ymin"], geometry["dx"],
        geometry["dy"], geometry["pixel_registered"], geometry["crs_wkt"],
        geometry["xy_unit"], str(da.attrs.get("long_name", da.name or "")),
        str(da.attrs.get("units", "")), settings, _progress(progress),
    )


def write_formats():
    """The names of the grid formats write_grid writes."""
    return list(_core.write_formats())
