"""cvplot.mos against cvsweep mos: the same fields, arrays as numpy, the same refusals."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import cvplot

CVSWEEP = os.environ["CVSWEEP"]
DATA = pathlib.Path(__file__).resolve().parents[3] / "shared" / "data" / "cv-public"
needs_data = pytest.mark.skipif(not DATA.is_dir(), reason="no shared/data/cv-public beside the project")
IHP = DATA / "ihp-sg13g2"

Q, EPS0, KT = 1.602176634e-19, 8.8541878128e-12, 0.025852
AREA = 1e-8


def capacitor(n=1e22, tox=10e-9, vfb=-0.8, dit=0.0):
    """A p-type capacitor on -5..5 V: the exact charge for V(ψs); the high-frequency
    curve held at its value at 2φF beyond it (a floor, near enough for the interface)."""
    eps, cox, ni = 11.7 * EPS0, 3.9 * EPS0 / tox, 1e16
    ld, lam, phi = np.sqrt(eps * KT / (Q * n)), (ni / n) ** 2, KT * np.log(n / ni)
    u = np.linspace(-40, 2 * phi / KT + 10, 20001)
    u = u[np.abs(u) > 1e-9]
    f2 = np.expm1(-u) + u + lam * (np.expm1(u) - u)
    g = np.sign(u) * np.sqrt(2 * f2)
    cs_lf = eps / ld * (-np.expm1(-u) + lam * np.expm1(u)) / g
    cs_dep = eps / ld * (-np.expm1(-u)) / np.where(u > 0, np.sqrt(2 * (np.expm1(-u) + u)), -g)
    floor = np.interp(2 * phi / KT, u, cs_dep)
    cs_hf = np.where(u > 2 * phi / KT, floor, np.where(u > 0, cs_dep, cs_lf))
    psi = u * KT
    gate = vfb + psi + eps * KT / ld * g / cox + Q * dit * psi / cox
    v = np.linspace(-5, 5, 501)
    series = lambda cs: AREA * cox * cs / (cox + cs)
    return v, np.interp(v, gate, series(cs_hf)), np.interp(v, gate, series(cs_lf + Q * dit))


def cvsweep(*args):
    done = subprocess.run([CVSWEEP, *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


@needs_data
@pytest.mark.parametrize("name", ["SG13_nmos~Cox_S346K_3~c_oxide~300K.mdm",
                                  "SG13_pmos~Cox_S346K_4~c_oxide~300K.mdm"])
def test_mos_equals_cvsweep_mos(name):
    code, out, _ = cvsweep("mos", "--json", IHP / name)
    assert code == 0
    want = json.loads(out)
    got = cvplot.mos(IHP / name)
    assert isinstance(got["N_window"], np.ndarray)
    got["N_window"] = got["N_window"].tolist()
    assert got == want
    assert got["long_extrapolation"] and got["Cox"] > 1.1 * got["Cmax"]


def test_arrays_with_a_low_frequency_curve_give_dit_as_numpy():
    v, hf, lf = capacitor(dit=5e15)
    r = cvplot.mos((v, hf), low=(v, lf), area=AREA, constants="codata")
    assert r["type"] == "p" and r["Dit_method"] == "high-low"
    for key in ("Dit", "Dit_E", "Dit_psi"):
        assert isinstance(r[key], np.ndarray) and r[key].dtype == np.float64
    inside = (r["Dit_psi"] > 0.1) & (r["Dit_psi"] < 0.5)
    assert inside.sum() > 20
    assert np.allclose(r["Dit"][inside], 5e15, rtol=0.05)
    assert abs(r["tox"] / 10e-9 - 1) < 0.005


def test_refusals_and_the_junction_fit_pointing_to_mos():
    v, hf, _ = capacitor()
    with pytest.raises(cvplot.FitError, match="MOS capacitor"):
        cvplot.fit((v, hf), epsr=11.7, area=AREA)
    vj = np.linspace(-5, 0.5, 111)  # a one-sided junction, Vbi 0.7 V
    with pytest.raises(cvplot.FitError, match="junction"):
        cvplot.mos((vj, 1e-10 / np.sqrt(1 + (0.7 - vj) / 0.7 * 4)), area=AREA)
    with pytest.raises(cvplot.FitError, match="no voltage range in common"):
        cvplot.mos((v, hf), low=(v + 20, hf), area=AREA)
    with pytest.raises(TypeError, match="unexpected keyword argument 'window'"):
        cvplot.mos((v, hf), window="auto")
    with pytest.raises(ValueError, match="high-low"):
        cvplot.mos((v, hf), dit="bogus")
