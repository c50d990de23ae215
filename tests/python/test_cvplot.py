"""The Python module against cvsweep: the same bits, the same curves, the same fits."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import cvplot

CVSWEEP = os.environ["CVSWEEP"]
DATA = pathlib.Path(__file__).resolve().parents[3] / "shared" / "data" / "cv-public"
# The public files lie beside the project (CI has them); without them these tests skip.
needs_data = pytest.mark.skipif(not DATA.is_dir(), reason="no shared/data/cv-public beside the project")


def cvsweep(*args):
    done = subprocess.run([CVSWEEP, *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


SWEEPS = [
    ("defaults", ("1e17", "10", "10", "1e-6")),
    ("Vbi 0: notices", ("1e17", "10", "0", "1e-6")),
    ("negative N: the imaginary notice", ("-1e17", "10", "10", "1e-6")),
    ("floats as their shortest text", (3e22, 11.7, 0.8, 2e-7)),
    ("unreadable number", ("1e17", "x", "10", "1e-6")),
    ("overflow", ("1e308", "1e308", "10", "1e-6")),
    ("division by zero", ("0", "10", "10", "1e-6")),
    ("invalid operation", ("nan", "10", "10", "1e-6")),
]


@pytest.mark.parametrize("name,inputs", SWEEPS, ids=[s[0] for s in SWEEPS])
def test_sweep_equals_cvsweep_json_bit_for_bit(name, inputs):
    texts = [x if isinstance(x, str) else repr(x) for x in inputs]
    _, out, _ = cvsweep("--json", "--", *texts)
    want = json.loads(out)
    got = cvplot.sweep(*inputs)
    assert got["inputs"] == want["inputs"]
    assert got["notices"] == want["notices"]
    assert got["error"] == want["error"]
    c = np.array(want["capacitance"]).reshape(-1, 2)
    r = np.array(want["inverse_square"]).reshape(-1, 2)
    # Equal bits: tobytes compares every bit, the sign of zero included.
    assert got["V"].tobytes() == c[:, 0].tobytes()
    assert got["C"].tobytes() == c[:, 1].tobytes()
    assert got["V_inverse_square"].tobytes() == r[:, 0].tobytes()
    assert got["inverse_square"].tobytes() == r[:, 1].tobytes()


def public_files():
    return sorted(p for p in DATA.glob("*/*") if p.name not in ("LICENSE",))


@needs_data
@pytest.mark.parametrize("path", public_files(), ids=lambda p: p.name)
def test_read_equals_cvsweep_curves(path):
    _, out, _ = cvsweep("curves", "--json", path)
    want = [json.loads(line) for line in out.splitlines()]
    got = cvplot.read(path)  # os.PathLike
    assert [c.as_dict() for c in got] == want
    for curve, w in zip(got, want):
        assert len(curve.V) == len(curve.C) == w["points"]
        assert curve.frequency == w["frequency"]


@needs_data
def test_curve_columns_are_read_only_views_that_keep_the_curve():
    curve = cvplot.read(DATA / "biologic-hematite/Hem1_EIS_dark.mpt")[0]
    v = curve.V
    assert np.shares_memory(v, curve.V)
    with pytest.raises(ValueError, match="read-only"):
        v[0] = 1
    first = v[0]
    del curve
    assert v[0] == first  # the view holds the curve


FITS = [
    ("temperature series", "grapa-temperature/C-V_SAMPLE_f1_T=123_K.txt",
     ["--epsr", "11.7", "--temperature", "123"], {}, dict(epsr=11.7, temperature=123)),
    ("foundry diode, junction law", "ihp-sg13g2/SG13_pmos~CJBDarea_S351B_1~c_bd_area~300K.mdm",
     ["--epsr", "11.7", "--law", "power", "--codata"], {}, dict(epsr=11.7, law="power", constants="codata")),
    ("electrode on the RHE scale", "biologic-hematite/Hem1_EIS_dark.mpt",
     ["--epsr", "80", "--area", "1e-4", "--reference", "Ag/AgCl", "--ph", "13"],
     dict(reference="Ag/AgCl", ph=13), dict(epsr=80, area=1e-4)),
    ("the window at the least N_CV", "grapa-temperature/C-V_SAMPLE_f1_T=123_K.txt",
     ["--epsr", "11.7", "--window", "min", "--window-bound", "-1", "--window-points", "7"], {},
     dict(epsr=11.7, window="min", window_bound=-1, window_points=7)),
    ("a window", "b1500-heterojunction/CV sweep data.csv",
     ["--epsr", "11.7", "--area", "1e-6", "--from", "-4", "--to", "-1"], {},
     dict(epsr=11.7, area=1e-6, window=(-4, -1))),
]


@needs_data
@pytest.mark.parametrize("name,file,cli,read_options,fit_options", FITS, ids=[f[0] for f in FITS])
def test_fit_equals_cvsweep_fit(name, file, cli, read_options, fit_options):
    _, out, err = cvsweep("fit", "--json", *cli, DATA / file)
    want = [json.loads(line) for line in out.splitlines()]
    got = []
    for curve in cvplot.read(str(DATA / file), **read_options):
        try:
            got.append(cvplot.fit(curve, **fit_options).as_dict())
        except cvplot.FitError:
            pass  # cvsweep reports it on standard error and goes on
    assert got == want, err


def test_fit_of_arrays_and_attributes():
    model = cvplot.sweep(2e22, 11.7, 0.8, 1e-6)
    result = cvplot.fit((model["V"], model["C"]), epsr=11.7, area=1e-6)
    assert result.points_used == len(model["V"])
    assert abs(result.N / 2e22 - 1) < 1e-12
    assert result.as_dict()["N"] == result.N
    profile = cvplot.profile((model["V"], model["C"]), epsr=11.7, area=1e-6)
    assert set(profile) == {"V", "C", "W", "N"}
    assert np.all(np.abs(profile["N"] / 2e22 - 1) < 1e-9)


@pytest.mark.parametrize("call,error,message", [
    (lambda tmp: cvplot.read(tmp / "missing.txt"), cvplot.FileError, "missing.txt: No such file or directory"),
    (lambda tmp: cvplot.read(write(tmp, "bad.txt", "V C\n1 2e-12\n2 x\n")), cvplot.FileError,
     "bad.txt:3: column 2: 'x' is not a number"),
    (lambda tmp: cvplot.fit(([0, 1], [1e-12, 2e-12]), epsr=10, area=1e-6), cvplot.FitError,
     "fewer than 3 usable points"),
    (lambda tmp: cvplot.fit(([0, 1, 2], [1e-12, 2e-12, 3e-12]), epsr=10), cvplot.FitError, "no junction area"),
])
def test_errors_raise_their_class_with_the_message(tmp_path, call, error, message):
    with pytest.raises(error) as caught:
        call(tmp_path)
    assert message in str(caught.value)
    assert isinstance(caught.value, cvplot.Error)


def write(folder, name, text):
    path = folder / name
    path.write_text(text)
    return path


def test_help_reads_well():
    text = cvplot.__doc__ + cvplot.read.__doc__ + cvplot.fit.__doc__
    assert "cvplot.read" in text and "epsr" in text and "Raises cvplot.FitError" in text


MODEL = "\n".join(["V (V),C (F)"] + [f"{v!r},{c!r}" for v, c in zip(
    cvplot.sweep(1e22, 11.7, 0.7, 1e-6)["V"][:55], cvplot.sweep(1e22, 11.7, 0.7, 1e-6)["C"][:55])]) + "\n"


@pytest.mark.parametrize("call,error", [
    (lambda p: cvplot.read(p, frequency=0), ValueError),
    (lambda p: cvplot.read(p, frequency=-1), ValueError),
    (lambda p: cvplot.read(p, frequency=float("nan")), ValueError),
    (lambda p: cvplot.read(p, frequency=float("inf")), ValueError),
    (lambda p: cvplot.read(p, frequency="1e3"), TypeError),
    (lambda p: cvplot.read(p, direction="sideways"), ValueError),
    (lambda p: cvplot.read(p, direction=1), TypeError),
    (lambda p: cvplot.read(p, temperature=float("nan")), ValueError),
    (lambda p: cvplot.read(p, temperature=-300), ValueError),
    (lambda p: cvplot.read(p, rs=-1), ValueError),
    (lambda p: cvplot.read(p, reference="Ag/AgCl", ph=99), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, window=(float("nan"), 1)), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, window=(1, 0)), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=0, area=1e-6), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, window="widest"), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, window_points=5), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, window="min", window_points=4), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, window=(-1, 0), window_bound=0), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=-1e-6), ValueError),
    (lambda p: cvplot.fit(cvplot.read(p)[0], epsr=11.7, area=1e-6, temperature=float("nan")), ValueError),
    (lambda p: cvplot.sweep(None), TypeError),
    (lambda p: cvplot.sweep(object()), TypeError),
], ids=lambda x: "" if callable(x) else x.__name__)
def test_bad_arguments_raise_what_python_code_expects(tmp_path, call, error):
    with pytest.raises(error):
        call(write(tmp_path, "model.csv", MODEL))


def test_selections_that_select_nothing_are_refused(tmp_path):
    path = write(tmp_path, "model.csv", MODEL)
    with pytest.raises(cvplot.FileError, match="states no measuring frequency"):
        cvplot.read(path, frequency=1e6)
    code, _, err = cvsweep("curves", "--frequency", "1e6", path)
    assert code == 1 and "states no measuring frequency" in err


def test_any_path_form_opens_the_same_file(tmp_path):
    path = write(tmp_path, "model.csv", MODEL)
    latin1 = os.fsencode(str(tmp_path)) + b"/caf\xe9.csv"
    with open(latin1, "wb") as f:
        f.write(MODEL.encode())
    forms = [str(path), os.fsencode(str(path)), path, latin1, os.fsdecode(latin1)]
    curves = [cvplot.read(p) for p in forms]
    assert all(len(c) == 1 and c[0].V.tobytes() == curves[0][0].V.tobytes() for c in curves)
    assert curves[3][0].file == os.fsdecode(latin1)
    assert "caf" in repr(curves[3][0])
    with pytest.raises(cvplot.FileError) as caught:
        cvplot.read(os.fsencode(str(tmp_path)) + b"/missing\xe9.csv")
    assert os.fsdecode(b"missing\xe9.csv") in str(caught.value)


def test_fit_fields_are_floats_even_when_whole():
    v = np.array([-2.0, -1.0, 0.0])
    c = 1 / np.sqrt(-v + 1)  # 1/C² = 1 - V exactly: r2 is 1, from is -2
    result = cvplot.fit((v, c * 1e-12), epsr=10, area=1e-6, window=(-2, 0))
    for key in ("r2", "from", "to", "N", "Vbi"):
        assert type(result.as_dict()[key]) is float, key
    assert type(result.points_used) is int
    # Any int reads as the window reads its text; one too large overflows there too.
    assert cvplot.sweep(10**400)["error"]["class"] == "EOverflow"
    assert cvplot.sweep(10**17)["inputs"] == cvplot.sweep("100000000000000000")["inputs"]


# One rule per setting: cvsweep and Python refuse the same values with the
# same words (cvsweep adds its flag, Python raises ValueError).
REFUSALS = [
    ("frequency", "0"), ("frequency", "-5"), ("ph", "-5"),
    ("direction", "sideways"), ("c_unit", "parsec"), ("v_unit", "pF"), ("model", "both"),
    ("reference", "Ag/AgCl 0.3 M"), ("rs", "-1"), ("temperature", "-300"), ("temperature", "0"),
    ("columns", "0,2"), ("epsr", "0"), ("area", "-1e-6"), ("area", "0"), ("law", "cubic"),
    ("constants", "nist"),
]


@pytest.mark.parametrize("name,text", REFUSALS, ids=[f"{n}={t}" for n, t in REFUSALS])
def test_cvsweep_and_python_refuse_alike(tmp_path, name, text):
    path = write(tmp_path, "model.csv", MODEL)
    flag = "--" + name.replace("_", "-")
    code, _, err = cvsweep("fit", "--epsr", "11.7", flag, text, path) if name != "epsr" else \
        cvsweep("fit", flag, text, path)
    assert code == 2
    first = err.splitlines()[0]
    assert first.startswith(f"cvsweep: {flag}: "), first
    said = first[len(f"cvsweep: {flag}: "):]
    number = name in ("frequency", "rs", "temperature", "epsr", "area", "ph")
    value = (0, 2) if name == "columns" else float(text) if number else text
    with pytest.raises(ValueError) as caught:
        if name in ("epsr", "area", "law", "constants"):
            cvplot.fit(cvplot.read(path)[0], **{"epsr": 11.7, name: value})
        else:
            cvplot.read(path, **{name: value})
    assert str(caught.value) == said


def test_typed_values_win_over_the_files_alike(tmp_path):
    path = write(tmp_path, "area.csv", "Area (cm²): 0.01\nTemperature: 25 C\n" + MODEL)
    _, out, _ = cvsweep("fit", "--json", "--epsr", "11.7", "--area", "2e-6", "--temperature", "300", path)
    want = json.loads(out)
    got = cvplot.fit(cvplot.read(path)[0], epsr=11.7, area=2e-6, temperature=300).as_dict()
    assert want["area"] == got["area"] == 2e-6
    assert want["T"] == got["T"] == 300
    assert want["N"] == got["N"]
    _, out, _ = cvsweep("fit", "--json", "--epsr", "11.7", "--temperature", "file", path)
    from_file = json.loads(out)
    assert from_file["area"] == 1e-6 and from_file["T"] == 298.15


def test_every_reading_setting_is_a_keyword_of_read_in_the_stubs():
    stubs = (pathlib.Path(cvplot.__file__).parent / "cvplot.pyi").read_text()
    read_stub = stubs[stubs.index("def read("):stubs.index("def fit(")]
    code, _, err = cvsweep("curves")
    reading = err[err.index("READING:"):]
    for flag in ["columns", "c-unit", "v-unit", "model", "rs", "frequency", "direction",
                 "reference", "ph", "temperature"]:
        assert f"--{flag} " in reading, flag
        assert f"{flag.replace('-', '_')}:" in read_stub, flag


SPECTRA = DATA.parent / "spectra-public"


def electrode(folder):
    """An n-type electrode (N 1e24 m^-3, flat band -0.5 V) behind 20 Ω, its
    space charge a CPE (n 0.92) whose Brug capacitance is the depletion
    capacitance, at 21 potentials, one file each."""
    q, e0, eps, area, n_d, efb, kt = 1.6e-19, 8.8454e-12, 30, 1e-4, 1e24, -0.5, 1.380649e-23 * 300 / 1.6e-19
    f = 1e5 * 10 ** (-6 * np.arange(43) / 42)
    for k, e in enumerate(np.linspace(-0.3, 0.7, 21)):
        c = 1 / np.sqrt(2 * (e - efb - kt) / (q * e0 * eps * area * area * n_d))
        qq = c ** 0.92 * (1 / 20 + 1 / 1e5) ** 0.08
        z = 20 + 1e5 / (1 + 1e5 * qq * (2j * np.pi * f) ** 0.92)
        rows = "\n".join(f"{a!r}\t{b.real!r}\t{-b.imag!r}\t{e!r}" for a, b in zip(f, z))
        write(folder, f"E{k:02d}.txt", "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n" + rows + "\n")


@pytest.mark.skipif(not SPECTRA.is_dir(), reason="no shared/data/spectra-public beside the project")
def test_spectra_and_their_circuits_equal_cvsweep():
    path = SPECTRA / "eis-nomad" / "PEIS_nesd.mpr"
    spectra = cvplot.spectra(path)
    assert len(spectra) == 12
    assert spectra[0].f[0] == 1000.3201904296875
    assert spectra[0].Z[0] == complex(1489.2513427734375, -134.5564422607422)
    _, out, _ = cvsweep("spectra", "--circuit", "rq", "--ceff", "hsu", "--json", path)
    want = [json.loads(line) for line in out.splitlines()]
    assert [cvplot.fit_circuit(s, ceff="hsu") for s in spectra] == want


def test_combined_spectra_give_the_electrodes_doping_as_cvsweep_does(tmp_path):
    electrode(tmp_path)
    _, out, _ = cvsweep("fit", "--combine", "--circuit", "rq", "--epsr", "30", "--area", "1e-4", "--json", tmp_path)
    want = json.loads(out)
    curves = cvplot.read(tmp_path, combine=True, circuit="rq")
    got = cvplot.fit(curves[0], epsr=30, area=1e-4).as_dict()
    got["file"] = want["file"]
    assert got == want
    assert abs(got["N"] / 1e24 - 1) < 1e-6
    files = sorted(tmp_path.iterdir())
    assert len(cvplot.read(files, combine=True, frequency=1000)[0].V) == 21
    with pytest.raises(ValueError):
        cvplot.read(tmp_path, combine=True, circuit="rq", ceff="brugg")
    with pytest.raises(TypeError):
        cvplot.read(tmp_path, combine="yes")


def trap_series(folder):
    """One trap (Ea 0.2 eV, sigma 1e-22 m^2, m* = m0) in Cp-G files at 180 to
    300 K, the temperature in each header."""
    k, gamma = 8.617333262e-5, 3.256476123284086e25
    f = 20 * 10 ** (5 * np.arange(30) / 29)
    for t in range(180, 301, 20):
        w0 = 2 * 1e-22 * gamma * t * t * np.exp(-0.2 / (k * t))
        u = 2 * np.pi * f / w0
        c, g = 1e-9 + 0.2e-9 / (1 + u * u), 2 * np.pi * f * 0.2e-9 * u / (1 + u * u)
        rows = "\n".join(f"{a!r}\t{b!r}\t{d!r}" for a, b, d in zip(f, c, g))
        write(folder, f"T{t}.txt", f"Temperature [K]: {t}\nFrequency [Hz]\tCp [F]\tG [S]\n{rows}\n")


def test_admittance_equals_cvsweep_and_finds_the_trap(tmp_path):
    trap_series(tmp_path)
    _, out, _ = cvsweep("admittance", "--json", "--dos", "--vbi", "0.6", "--epsr", "13.6", "--area", "1e-5", tmp_path)
    want = [json.loads(line) for line in out.splitlines()]
    got = cvplot.admittance(tmp_path, dos=True, vbi=0.6, epsr=13.6, area=1e-5)
    assert got["inflections"] + got["arrhenius"] + got["dos"] == want
    line = got["arrhenius"][0]
    assert abs(line["Ea"] - 0.2) < 1e-3 and abs(line["sigma"] / 1e-22 - 1) < 0.05
    # From spectra too, and without the T^2.
    spectra = [s for p in sorted(tmp_path.iterdir()) for s in cvplot.spectra(p)]
    assert cvplot.admittance(spectra)["arrhenius"] == got["arrhenius"]
    assert cvplot.admittance(spectra, t2=False)["arrhenius"][0]["sigma"] is None
    with pytest.raises(ValueError):
        cvplot.admittance(tmp_path, dos=True)
    with pytest.raises(cvplot.FitError, match="fewer than 2 usable temperatures"):
        cvplot.admittance(tmp_path / "T180.txt")


@needs_data
def test_a_scale_already_applied_is_not_applied_again():
    path = str(DATA / "biologic-hematite/Hem1_EIS_dark.mpt")
    measured = cvplot.read(path)[0]
    on_she = cvplot.read(path, reference="Ag/AgCl")[0]
    assert on_she.scale == "SHE"
    fit = dict(epsr=80, area=1e-4)
    want = cvplot.fit(measured, reference="Ag/AgCl", **fit)
    assert cvplot.fit(on_she, reference="Ag/AgCl", **fit).Vbi == want.Vbi
    assert cvplot.fit(on_she, **fit).Vbi == want.Vbi  # the curve keeps its scale
    # Another scale converts from the measured potentials, not from SHE.
    rhe = cvplot.fit(measured, reference="Ag/AgCl", ph=13, **fit).Vbi
    assert cvplot.fit(on_she, reference="Ag/AgCl", ph=13, **fit).Vbi == pytest.approx(rhe, abs=1e-12)


REFUSALS = [
    # (cvsweep's arguments, Python's keywords, the words both use)
    (("--vbi", "0.5"), {"vbi": 0.5}, "vbi, epsr and area go with dos"),
    (("--dos",), {"dos": True}, "dos needs vbi and epsr"),
    (("--rs", "-5"), {"rs": -5}, "the series resistance must be a number >= 0"),
    (("--rs", "-1e6"), {"rs": -1e6}, "the series resistance must be a number >= 0"),
]


@pytest.mark.parametrize("args,keywords,words", REFUSALS, ids=[r[2] + " " + r[0][-1] for r in REFUSALS])
def test_admittance_refuses_what_cvsweep_refuses(tmp_path, args, keywords, words):
    trap_series(tmp_path)
    status, _, err = cvsweep("admittance", *args, tmp_path)
    assert status == 2 and words in err.replace("--", "")
    with pytest.raises(ValueError, match=words):
        cvplot.admittance(tmp_path, **keywords)


def test_no_data_and_a_rule_without_its_circuit_are_refused_as_cvsweep_does(tmp_path):
    status, _, err = cvsweep("admittance")
    assert status == 2 and "no file given" in err
    with pytest.raises(ValueError, match="no file given"):
        cvplot.admittance([])
    f = 10.0 ** np.arange(7)
    z = 10 + 1000 / (1 + 2j * np.pi * f * 1e-3)
    write(tmp_path, "z.txt", "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n"
          + "".join(f"{a!r}\t{b.real!r}\t{-b.imag!r}\t0.1\n" for a, b in zip(f, z)))
    status, _, err = cvsweep("spectra", "--circuit", "rc", "--ceff", "hsu", tmp_path / "z.txt")
    assert status == 2 and "--ceff/--circuit: the effective capacitance belongs to the rq circuit" in err
    spectrum = cvplot.spectra(tmp_path / "z.txt")[0]
    with pytest.raises(ValueError, match="the effective capacitance belongs to the rq circuit"):
        cvplot.fit_circuit(spectrum, circuit="rc", ceff="hsu")
    assert cvplot.fit_circuit(spectrum, circuit="rc")["circuit"] == "rc"


def test_the_docstrings_name_exceptions_that_exist():
    for function in (cvplot.spectra, cvplot.fit_circuit, cvplot.admittance, cvplot.read, cvplot.fit):
        for name in __import__("re").findall(r"cvplot\.(\w+Error)\b", function.__doc__):
            assert issubclass(getattr(cvplot, name), cvplot.Error), name
