"""The distribution of relaxation times from Python: the fields cvsweep drt
gives, γ and the fitted spectrum as arrays, and the refusals."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import cvplot

CVSWEEP = os.environ["CVSWEEP"]
SPECTRA = pathlib.Path(__file__).resolve().parents[3] / "shared" / "data" / "spectra-public"


def cvsweep(*args):
    done = subprocess.run([CVSWEEP, *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def rc_pair(path, points=71):
    """10 Ω, then 50 Ω at τ 1 ms and 30 Ω at τ 100 ms, 100 kHz down over 7
    decades, 0.1 % noise, as an EC-Lab text table."""
    f = 1e5 * 10 ** (-7 * np.arange(points) / (points - 1))
    w = 2 * np.pi * f
    z = 10 + 50 / (1 + 1j * w * 1e-3) + 30 / (1 + 1j * w * 1e-1)
    rng = np.random.default_rng(5)
    z = z + 1e-3 * np.abs(z) * (rng.standard_normal(points) + 1j * rng.standard_normal(points))
    with open(path, "w") as out:
        out.write("freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n")
        for a, b in zip(f, z):
            out.write("%r\t%r\t%r\t0.5\n" % (a, b.real, -b.imag))
    return path


@pytest.mark.parametrize("lam", [None, 1e-3])
def test_drt_equals_cvsweep_json(tmp_path, lam):
    path = rc_pair(tmp_path / "pair.txt")
    s = cvplot.spectra(path)[0]
    got = cvplot.drt(s) if lam is None else cvplot.drt(s, lam=lam)
    args = ("drt", "--json") + (() if lam is None else ("--lambda", repr(lam)))
    status, out, err = cvsweep(*args, path)
    assert status == 0, err
    want = json.loads(out)
    for key, value in want.items():
        assert got[key] == value, key
    assert got["lambda_rule"] == ("given" if lam is not None else "modified GCV, rho 1.8")
    assert got["tau_is"] == "1/(2*pi*f)"
    # γ over the grid's trapezoid rule is R_pol; the fitted Z meets the data.
    tau, gamma = got["tau"], got["gamma"]
    assert tau.shape == gamma.shape and np.all(np.diff(tau) > 0)
    assert np.diff(np.log(tau)) == pytest.approx(np.log(10) / 20)
    assert np.trapz(gamma, np.log(tau)) == pytest.approx(got["R_pol"], rel=1e-12)
    assert got["Z"].dtype == np.complex128 and got["Z"].shape == s.f.shape
    assert np.abs(got["Z"] - s.Z).max() < 0.01 * np.abs(s.Z).max()
    if lam is None:
        taus = sorted(p["tau"] for p in got["peaks"] if not p["spurious"])
        assert len(taus) == 2
        assert np.log10(taus) == pytest.approx([-3, -1], abs=0.05)


def test_refusals(tmp_path):
    small = cvplot.spectra(rc_pair(tmp_path / "small.txt", points=8))[0]
    with pytest.raises(cvplot.FitError, match="10 usable frequencies or more, not 8"):
        cvplot.drt(small)
    s = cvplot.spectra(rc_pair(tmp_path / "pair.txt"))[0]
    with pytest.raises(TypeError, match="lam must be a number"):
        cvplot.drt(s, lam="0.1")
    # A bad setting is a ValueError in cvsweep's words, not a failed inversion.
    with pytest.raises(ValueError, match="the regularisation λ must be a number > 0, not -1"):
        cvplot.drt(s, lam=-1)


@pytest.mark.skipif(not SPECTRA.is_dir(), reason="no shared/data/spectra-public beside the project")
def test_a_spectrum_failing_kramers_kronig_is_inverted_with_a_warning():
    s = cvplot.spectra(SPECTRA / "eis-impedancepy" / "exampleDataZPlot.z")[0]
    with pytest.warns(RuntimeWarning, match="Kramers-Kronig"):
        got = cvplot.drt(s)
    assert got["kk_valid"] is False
    assert got["R_pol"] > 0
