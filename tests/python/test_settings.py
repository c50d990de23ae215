"""One table of settings behind cvsweep and Python: every setting of every subcommand
refused alike by both, the one keyword handler's faults, and the man page's synopsis."""
import os
import pathlib
import re
import shlex
import subprocess

import pytest

import cvplot

CVSWEEP = os.environ["CVSWEEP"]
ROOT = pathlib.Path(__file__).resolve().parents[2]
SETTINGS = cvplot._settings()
BY_NAME = {s["name"]: s for s in SETTINGS}


def cvsweep(*args):
    done = subprocess.run([CVSWEEP, *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


# A bad value of each setting that takes one: (cvsweep's words after the flag,
# Python's value). Where a setting's rule refuses only what the command line
# cannot spell (a non-finite number), or refuses a value only beside another,
# the case names the other settings: (cvsweep's arguments, Python's keywords,
# the flags cvsweep prints).
BAD = {
    "columns": ("0,2", (0, 2)),
    "c_unit": ("parsec", "parsec"),
    "v_unit": ("pF", "pF"),
    "model": ("both", "both"),
    "rs": ("-1", -1.0),
    "frequency": ("0", 0.0),
    "direction": ("sideways", "sideways"),
    "reference": ("Ag/AgCl 0.3 M", "Ag/AgCl 0.3 M"),
    "ph": ("99", 99.0),
    "circuit": ("rlc", "rlc"),
    "ceff": ("brugg", "brugg"),
    "temperature": ("-300", -300.0),
    "epsr": ("0", 0.0),
    "area": ("-1e-6", -1e-6),
    "window": ("widest", "widest"),
    "window_points": ("4", 4),
    "law": ("cubic", "cubic"),
    "constants": ("nist", "nist"),
    "smooth": ("4", 4),
    "type": ("x", "x"),
    "eps_ox": ("0", 0.0),
    "ni": ("-1", -1.0),
    "dit": ("magic", "magic"),
    "mstar": ("0", 0.0),
    "vbi": ("-1", -1.0),
    "lambda": ("-1", -1.0),
    "low": ("", None),  # mos() takes the low curve as its second argument
}
TOGETHER = {
    "from": (["--from", "1", "--to", "0"], {"window": (1.0, 0.0)}, "--from/--to"),
    "to": (["--from", "1", "--to", "0"], {"window": (1.0, 0.0)}, "--from/--to"),
    "window_bound": (["--window-bound", "0"], {"window_bound": 0.0},
                     "--window-bound/--window-points/--window"),
    "phi_ms": (None, {"phi_ms": float("nan")}, None),  # any finite number will do
}


def test_every_setting_with_a_value_has_a_bad_one_here():
    valued = {s["name"] for s in SETTINGS if s["type"] != "flag"}
    assert valued == set(BAD) | set(TOGETHER)


def spectrum(tmp_path):
    rows = "".join(f"{10.0 ** k!r}\t{10 + 1000 / (1 + (2 * 3.14159 * 10 ** k * 1e-3) ** 2)!r}\t1\t0.1\n"
                   for k in range(7))
    path = tmp_path / "z.txt"
    path.write_text("freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n" + rows)
    return cvplot.spectra(path)[0]


def call(function, keywords, tmp_path):
    """`function` of the module with `keywords`, its data a path that is never read
    (the settings are refused first) or a spectrum for those that take one."""
    if function in ("fit", "profile") and "epsr" not in keywords:
        keywords = {"epsr": 11.7, **keywords}
    if function in ("fit_circuit", "drt"):
        return getattr(cvplot, function)(spectrum(tmp_path), **keywords)
    return getattr(cvplot, function)(tmp_path / "never-read.txt", **keywords)


def needed(command):
    return ["--epsr", "11.7"] if command in ("fit", "profile") else []


CASES = [(s["name"], c) for s in SETTINGS if s["type"] != "flag" for c in s["commands"]]


@pytest.mark.parametrize("name,command", CASES, ids=[f"{c}-{n}" for n, c in CASES])
def test_cvsweep_and_python_refuse_a_bad_value_alike(tmp_path, name, command):
    setting = BY_NAME[name]
    if name in BAD:
        text, value = BAD[name]
        args, keywords, flags = [setting["flag"], text], {setting["keyword"]: value}, setting["flag"]
    else:
        args, keywords, flags = TOGETHER[name]
    said = None
    if args is not None:
        epsr = [] if name == "epsr" else needed(command)
        code, _, err = cvsweep(command, *epsr, *args, tmp_path / "never-read.txt")
        assert code == 2, err
        first = err.splitlines()[0]
        assert first.startswith(f"cvsweep: {flags}: "), first
        said = first[len(f"cvsweep: {flags}: "):]
    for function in setting["functions"] or []:
        with pytest.raises(ValueError) as caught:
            call(function, keywords, tmp_path)
        if said is not None:
            assert str(caught.value) == said, function
        else:
            assert str(caught.value)


FUNCTIONS = sorted({f for s in SETTINGS for f in s["functions"]})


@pytest.mark.parametrize("function", FUNCTIONS)
def test_the_one_handler_refuses_wrong_keywords_and_types_alike(tmp_path, function):
    with pytest.raises(TypeError) as caught:
        call(function, {"bogus": 1}, tmp_path)
    assert str(caught.value) == f"{function}() got an unexpected keyword argument 'bogus'"
    for s in SETTINGS:
        if function not in s["functions"] or s["name"] in ("temperature",):
            continue
        wrong = {"number": "1", "text": 1, "flag": "yes"}[s["type"]]
        with pytest.raises(TypeError, match=re.escape(s["keyword"])):
            call(function, {s["keyword"]: wrong}, tmp_path)


@pytest.mark.parametrize("function", ["spectra", "kk"])
def test_functions_without_settings_refuse_a_keyword_alike(tmp_path, function):
    data = spectrum(tmp_path) if function == "kk" else tmp_path / "z.txt"
    with pytest.raises(TypeError) as caught:
        getattr(cvplot, function)(data, bogus=1)
    assert str(caught.value) == f"{function}() got an unexpected keyword argument 'bogus'"


def test_every_function_named_takes_what_the_table_says():
    # A keyword the table gives a function is no unexpected keyword of it.
    assert set(FUNCTIONS) == {"read", "fit", "profile", "mos", "fit_circuit", "admittance", "drt"}
    assert BY_NAME["lambda"]["keyword"] == "lam" and BY_NAME["lambda"]["functions"] == ["drt"]
    assert BY_NAME["rs"]["commands"] == ["fit", "profile", "mos", "curves", "admittance"]


def synopsis():
    """The man page's synopsis as a reader sees it: each subcommand's line, and READING."""
    text = (ROOT / "docs/man/cvsweep.1").read_text()
    body = text[text.index(".SH SYNOPSIS"):text.index(".SH DESCRIPTION")]
    blocks = {}
    for block in body.split(".br\n"):
        shown = []
        for line in block.splitlines():
            macro, _, rest = line.partition(" ")
            words = shlex.split(rest.replace("\\-", "-").replace("\\f", "\\\\f"))
            words = [re.sub(r"\\f[BIR]", "", w) for w in words]
            # .RB, .IR, ...: alternating fonts, no space between the words.
            shown.append(("" if len(macro) == 3 else " ").join(words))
        line = " ".join(shown)
        first = re.match(r"\s*(cvsweep(?: [a-z]+)?|READING:)", line)
        if first:
            blocks[first.group(1).replace("cvsweep ", "")] = line
    return blocks


def test_the_man_pages_synopsis_lists_each_subcommands_settings_with_their_value_words():
    blocks = synopsis()
    for command in {c for s in SETTINGS for c in s["commands"]}:
        line = blocks[command]
        if "[READING]" in line:
            line += " " + blocks["READING:"]
        listed = set(re.findall(r"--[a-z0-9-]+", line))
        takes = {s["flag"] for s in SETTINGS if command in s["commands"]}
        assert listed == takes, command
        for s in SETTINGS:
            if command in s["commands"] and s["type"] != "flag":
                after = re.search(re.escape(s["flag"]) + r" (\S+)", line)
                assert after and after.group(1).strip("[]").startswith(s["value"]), (command, s["flag"])


def test_mos_refuses_a_combined_data_set_alike(tmp_path):
    code, _, err = cvsweep("mos", "--combine", tmp_path / "never-read.txt")
    assert code == 2 and err.splitlines()[0] == "cvsweep: mos takes no --combine"
    with pytest.raises(ValueError, match="^mos takes no combine$"):
        cvplot.mos(tmp_path / "never-read.txt", combine=True)
