# Type stubs of palvick. Defaults are the core's (palvick.defaults); units are SI:
# densities kg/m3, lengths and levels m, te m, gravity m/s2, Young's modulus Pa,
# results m (roots, levels), g/cm3 (Pratt's densities), mGal (correction, residual).
from typing import Any, Callable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt
import xarray as xr

Grid = Union[xr.DataArray, npt.ArrayLike]
Layer = Union[float, xr.DataArray, npt.ArrayLike, None]
Progress = Optional[Callable[[int, int], Any]]
Spacing = Union[float, Sequence[float], None]

class Error(RuntimeError): ...
class Note(UserWarning): ...

__version__: str
defaults: dict[str, Any]  # the core's option table's defaults, in SI units

def airy_root(
    topography: Grid,
    density_crust: float = ...,  # kg/m3 (2670)
    density_contrast: float = ...,  # kg/m3 (340)
    compensation_depth: float = ...,  # m below sea level (30000)
    water_density: float = ...,  # kg/m3 (1027)
    ice: Layer = None,  # m
    ice_density: float = ...,  # kg/m3 (917)
    sediments: Layer = None,  # m
    sediment_density: Optional[float] = None,  # kg/m3
    mask: Layer = None,  # 0 sea, other land
    quantity: str = "root",  # root | depth | ret, m
    resample: bool = False,  # layers of other nodes read at the topography's
    progress: Progress = None,
    geometry: str = "auto",  # auto | plane | sphere (auto: degrees over 60°, a pole, the globe)
    radius: Optional[float] = None,  # m, sea level's sphere (WGS 84's mean, 6371008.8)
    balance: str = "flat",  # flat | sphere (Airy's columns in their cones)
    memory: Optional[str] = None,  # the sphere's budget, "2G" (half the available)
) -> Union[xr.DataArray, np.ndarray]: ...
def pratt(
    topography: Grid,
    density_crust: float = ...,  # kg/m3 (2670)
    compensation_depth: float = ...,  # m below sea level (30000)
    water_density: float = ...,  # kg/m3 (1027)
    ice: Layer = None,
    ice_density: float = ...,  # kg/m3 (917)
    sediments: Layer = None,
    sediment_density: Optional[float] = None,
    mask: Layer = None,
    quantity: str = "density",  # density | density_contrast, g/cm3
    resample: bool = False,
    progress: Progress = None,
) -> Union[xr.DataArray, np.ndarray]: ...
def flexure(
    topography: Grid,
    te: float,  # m
    density_crust: float = ...,
    density_contrast: float = ...,
    compensation_depth: float = ...,
    water_density: float = ...,
    ice: Layer = None,
    ice_density: float = ...,
    sediments: Layer = None,
    sediment_density: Optional[float] = None,
    mask: Layer = None,
    young: float = ...,  # Pa (7e10)
    poisson: float = ...,  # (0.25)
    gravity: float = ...,  # m/s2 (9.806199203)
    padding: str = ...,  # (symmetric)
    quantity: str = "root",  # root | depth, m
    spacing: Spacing = None,  # m, (dy, dx) for a plain array
    flat_earth: bool = False,
    resample: bool = False,
    progress: Progress = None,
    geometry: str = "auto",  # auto | plane | sphere (auto: degrees over 60°, a pole, the globe)
    radius: Optional[float] = None,  # m, sea level's sphere (WGS 84's mean, 6371008.8)
    balance: str = "flat",  # flat | sphere (Airy's columns in their cones)
    memory: Optional[str] = None,  # the sphere's budget, "2G" (half the available)
) -> Union[xr.DataArray, np.ndarray]: ...
def isostatic_correction(
    topography: Grid,
    model: str = "airy",  # airy | pratt | flexure
    density_crust: float = ...,
    density_contrast: float = ...,
    compensation_depth: float = ...,
    water_density: float = ...,
    ice: Layer = None,
    ice_density: float = ...,
    sediments: Layer = None,
    sediment_density: Optional[float] = None,
    mask: Layer = None,
    te: Optional[float] = None,  # m, flexure only
    young: float = ...,
    poisson: float = ...,
    gravity: float = ...,
    padding: str = ...,
    terms: Union[int, str] = ...,  # 1..10, or "auto" ("auto")
    method: str = "series",  # series | prisms
    observation_height: float = ...,  # m (0)
    spacing: Spacing = None,
    flat_earth: bool = False,
    resample: bool = False,
    progress: Progress = None,
    bouguer: Layer = None,  # mGal: gives the residual
    geometry: str = "auto",  # auto | plane | sphere (auto: degrees over 60°, a pole, the globe)
    radius: Optional[float] = None,  # m, sea level's sphere (WGS 84's mean, 6371008.8)
    balance: str = "flat",  # flat | sphere (Airy's columns in their cones)
    memory: Optional[str] = None,  # the sphere's budget, "2G" (half the available)
) -> Union[xr.DataArray, np.ndarray]: ...  # mGal
def isostatic_residual(
    topography: Grid, bouguer: Grid, model: str = "airy", **kwargs: Any
) -> Union[xr.DataArray, np.ndarray]: ...  # mGal
def read_grid(
    path: Any, variable: Optional[str] = None, band: int = 1, lengths: bool = True,
    progress: Progress = None,
) -> xr.DataArray: ...
def write_grid(
    da: xr.DataArray, path: Any, format: Optional[str] = None, progress: Progress = None
) -> None: ...
def write_formats() -> list[str]: ...
