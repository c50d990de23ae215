"""Type stubs of cvplot: C-V and Mott-Schottky analysis of semiconductor junctions."""
import os
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

class Error(Exception): ...
class ConvertError(Error): ...
class ZeroDivideError(Error): ...
class InvalidOperationError(Error): ...
class OverflowFault(Error): ...
class FileError(Error): ...
class FileCreateError(Error): ...
class FitError(Error): ...

class Curve:
    @property
    def V(self) -> npt.NDArray[np.float64]:
        """The voltages, V: a read-only view of the curve's own array."""
    @property
    def C(self) -> npt.NDArray[np.float64]:
        """The capacitances, F (F/m² when per_area): a read-only view."""
    file: str
    index: int
    layout: str
    encoding: str
    block: str
    frequency: Optional[float]
    direction: str
    c_from: str
    columns: list[str]
    per_area: bool
    area: Optional[float]
    temperature: Optional[float]
    rows_dropped: int
    notes: list[str]
    scale: str
    # From impedance spectra: those failing the Kramers-Kronig test, each
    # {"E": V, "C": F or nan, "why": str}; None for other curves.
    kk_failed: Optional[list[dict[str, Any]]]
    kk_kept: bool
    @property
    def metadata(self) -> dict[str, str]: ...
    @property
    def label(self) -> str: ...
    def as_dict(self) -> dict[str, Any]: ...

class FitResult:
    file: str
    curve: int
    layout: str
    frequency: Optional[float]
    direction: str
    block: str
    c_from: str
    kk_left_out: list[float]  # from impedance spectra only: potentials the KK test left out
    points_used: int
    points_dropped: int
    slope: float
    N: float
    N_stderr: float
    Vbi: float
    Vbi_stderr: float
    r2: float
    epsr: float
    area: float
    constants: str
    scale: str
    window: str  # "given", "auto" or "min"
    N_uncertainty: float  # the larger of N_stderr and N_window_spread
    Vbi_uncertainty: float
    # For a chosen window: how far N and Vbi move over the windows near it
    # (absent for a given window).
    N_window_spread: float
    Vbi_window_spread: float
    def as_dict(self) -> dict[str, Any]: ...
    def __getattr__(self, name: str) -> Any: ...

ArrayPair = Tuple[npt.ArrayLike, npt.ArrayLike]

def read(path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes], Sequence[Union[str, bytes, os.PathLike[str]]]], *,
         columns: Tuple[int, int] = ..., c_unit: str = ...,
         v_unit: str = ..., model: str = ..., rs: float = ..., frequency: Optional[float] = ...,
         direction: Optional[str] = ..., reference: Optional[str] = ..., ph: Optional[float] = ...,
         temperature: Optional[float] = ..., constants: str = ..., circuit: Optional[str] = ...,
         ceff: str = ..., combine: bool = ..., keep_invalid: bool = ...) -> list[Curve]: ...
def fit(curve: Union[Curve, ArrayPair], *, epsr: float, area: Optional[float] = None,
        window: Union[str, Tuple[float, float], None] = None,
        window_bound: Optional[float] = None, window_points: Optional[int] = None,
        law: str = "abrupt",
        temperature: Optional[float] = None, reference: Optional[str] = None,
        ph: Optional[float] = None, constants: str = "model",
        keep_invalid: Optional[bool] = None) -> FitResult: ...
def profile(curve: Union[Curve, ArrayPair], *, epsr: float, area: Optional[float] = None,
            smooth: int = 0, constants: str = "model") -> dict[str, npt.NDArray[np.float64]]: ...
class Spectrum:
    """One impedance spectrum: Z against frequency at one DC potential."""
    f: npt.NDArray[np.float64]  # Hz, a read-only view
    Z: npt.NDArray[np.complex128]  # Z' + jZ'' in Ω, capacitive Z'' < 0
    file: str
    index: int
    layout: str
    E: Optional[float]  # V
    E_from: str
    channel: Optional[int]
    temperature: Optional[float]
    area: Optional[float]
    notes: list[str]

def spectra(path: Union[str, bytes, os.PathLike[str]]) -> list[Spectrum]: ...
def fit_circuit(spectrum: Spectrum, *, circuit: str = "rq", ceff: Optional[str] = None) -> dict[str, Any]: ...
# The fields of `cvsweep spectra --kk --json` (kk_valid, kk_why, kk_M, kk_mu,
# kk_chi2, kk_noise, kk_residual_max, kk_residual_rms, kk_L where fitted) and
# the arrays f, res_real, res_imag.
def kk(spectrum: Spectrum) -> dict[str, Any]: ...
# The distribution of relaxation times, τ = 1/(2πf): the fields of `cvsweep
# drt --json` (R_inf, L where fitted, R_pol, lambda, lambda_rule, kk_valid,
# peaks) and the arrays tau (s), gamma (Ω per unit of ln τ), f and the fitted Z.
def drt(spectrum: Spectrum, lam: Optional[float] = None) -> dict[str, Any]: ...
def admittance(data: Union[str, bytes, os.PathLike[str], Spectrum,
                           Sequence[Union[str, bytes, os.PathLike[str], Spectrum]]],
               *, t2: bool = True, mstar: float = 1.0, dos: bool = False,
               vbi: Optional[float] = None, epsr: Optional[float] = None,
               area: Optional[float] = None, model: str = "parallel",
               rs: float = 0.0) -> dict[str, list[dict[str, Any]]]: ...
def mos(curve: Union[Curve, str, bytes, os.PathLike[str], ArrayPair,
                    Tuple[npt.ArrayLike, npt.ArrayLike, npt.ArrayLike]],
        low: Union[Curve, str, bytes, os.PathLike[str], ArrayPair, None] = None, *,
        area: Optional[float] = ..., type: Optional[str] = ..., epsr: float = ...,
        eps_ox: float = ..., ni: float = ..., temperature: float = ...,
        phi_ms: Optional[float] = ..., dit: Optional[str] = ..., frequency: Optional[float] = ...,
        constants: str = ..., model: str = ...,
        **reading: Any) -> Union[dict[str, Any], list[dict[str, Any]]]: ...
def sweep(N: Union[float, str] = "1e17", epsr: Union[float, str] = "10",
          Vbi: Union[float, str] = "10", A: Union[float, str] = "1e-6") -> dict[str, Any]: ...
# Every setting of the one table behind cvsweep and these functions: name,
# keyword, flag, type ('number', 'text' or 'flag'), value, and the cvsweep
# subcommands and the functions that take it.
def _settings() -> list[dict[str, Any]]: ...
