"""The Kramers-Kronig test from Python: the fields cvsweep gives, the residuals
as arrays, and spectra that fail it left out of combined C-V unless kept."""
import json
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest

import cvplot

CVSWEEP = os.environ["CVSWEEP"]
SPECTRA = pathlib.Path(__file__).resolve().parents[3] / "shared" / "data" / "spectra-public"
DRIFTING = {4, 10, 16}  # the potentials -0.1, 0.2 and 0.5 V


def cvsweep(*args):
    done = subprocess.run([CVSWEEP, *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def drifting_electrode(folder):
    """The CPE electrode (N 1e24 m^-3, flat band -0.5 V) at 21 potentials; at
    three of them Rp grows by 20 % over the sweep, each point lasting
    max(3/f, 1 s)."""
    q, e0, eps, area, n_d, efb = 1.6e-19, 8.8454e-12, 30, 1e-4, 1e24, -0.5
    kt = 1.380649e-23 * 300 / q
    f = 1e5 * 10 ** (-6 * np.arange(43) / 42)
    lasts = np.maximum(3 / f, 1.0)
    t = (np.cumsum(lasts) - lasts / 2) / lasts.sum()
    for k, e in enumerate(np.linspace(-0.3, 0.7, 21)):
        c = 1 / np.sqrt(2 * (e - efb - kt) / (q * e0 * eps * area * area * n_d))
        qq = c ** 0.92 * (1 / 20 + 1 / 1e5) ** 0.08
        rp = 1e5 * (1 + (0.2 * t if k in DRIFTING else 0))
        z = 20 + rp / (1 + rp * qq * (2j * np.pi * f) ** 0.92)
        rows = "\n".join(f"{a!r}\t{b.real!r}\t{-b.imag!r}\t{e!r}" for a, b in zip(f, z))
        (folder / f"E{k:02d}.txt").write_text("freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n" + rows + "\n")


def test_kk_equals_cvsweep_and_gives_the_residuals(tmp_path):
    drifting_electrode(tmp_path)
    for k in (3, 4):
        path = tmp_path / f"E{k:02d}.txt"
        _, out, _ = cvsweep("spectra", "--kk", "--json", path)
        want = json.loads(out)
        got = cvplot.kk(cvplot.spectra(path)[0])
        arrays = {key: got.pop(key) for key in ("f", "res_real", "res_imag")}
        assert got == want
        assert got["kk_valid"] is (k not in DRIFTING)
        assert (got["kk_why"] is None) is got["kk_valid"]
        _, rows, _ = cvsweep("kk", "--json", path)
        rows = [json.loads(line) for line in rows.splitlines()]
        assert [r["f"] for r in rows] == arrays["f"].tolist()
        assert [r["res_real"] for r in rows] == arrays["res_real"].tolist()
        assert [r["res_imag"] for r in rows] == arrays["res_imag"].tolist()
        assert np.max(np.abs(np.r_[arrays["res_real"], arrays["res_imag"]])) == got["kk_residual_max"]


def test_five_frequencies_are_enough_to_judge():
    path = SPECTRA / "eis-palmsens" / "eis_5freq.pssession"
    if not path.is_file():
        pytest.skip("no shared/data/spectra-public beside the project")
    spectrum = cvplot.spectra(path)[0]
    got = cvplot.kk(spectrum)
    assert got["kk_valid"] in (True, False) and got["f"].size == 5
    with pytest.raises(TypeError):
        cvplot.kk("not a spectrum")


def test_failing_spectra_are_left_out_unless_kept(tmp_path):
    drifting_electrode(tmp_path)
    fit_options = dict(epsr=30, area=1e-4, temperature=300)
    left = cvplot.read(tmp_path, combine=True, circuit="rq")[0]
    kept = cvplot.read(tmp_path, combine=True, circuit="rq", keep_invalid=True)[0]
    assert (len(left.V), len(kept.V)) == (18, 21)
    assert [round(f["E"], 9) for f in left.kk_failed] == [-0.1, 0.2, 0.5]
    assert all("fails the Kramers-Kronig test" in f["why"] for f in left.kk_failed)
    assert (left.kk_kept, kept.kk_kept) == (False, True)

    _, out, err = cvsweep("fit", "--combine", "--circuit", "rq", "--epsr", 30, "--area", 1e-4,
                          "--temperature", 300, "--json", tmp_path)
    want = json.loads(out)
    got = cvplot.fit(left, **fit_options).as_dict()
    got["file"] = want["file"]
    assert got == want
    assert [round(e, 9) for e in got["kk_left_out"]] == [-0.1, 0.2, 0.5]
    assert all(type(e) is float for e in got["kk_left_out"])
    assert math.isclose(got["N"], 1e24, rel_tol=1e-6)
    assert err.count("left out (--keep-invalid keeps it)") == 3

    # keep_invalid= on fit() puts them back or takes them out again.
    assert cvplot.fit(left, keep_invalid=True, **fit_options).N == cvplot.fit(kept, **fit_options).N
    assert cvplot.fit(kept, keep_invalid=False, **fit_options).N == got["N"]
    assert cvplot.fit(kept, **fit_options).kk_left_out == []
    assert len(left.V) == 18  # the caller's curve as it was read
    with pytest.raises(TypeError):
        cvplot.read(tmp_path, combine=True, keep_invalid="yes")
    with pytest.raises(TypeError):
        cvplot.fit(left, keep_invalid=1, **fit_options)
    # A curve not made from spectra has no kk_failed.
    v = np.array([-2.0, -1.0, 0.0])
    assert "kk_left_out" not in cvplot.fit((v, 1e-12 / np.sqrt(1 - v)), epsr=10, area=1e-6).as_dict()
