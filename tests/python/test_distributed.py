"""cvplot's objects travel to other processes: curves, spectra and results
pickle to equal values (columns bit for bit), and fit mapped over worker
processes, by concurrent.futures or by a Dask cluster, gives cvsweep's
numbers."""
import concurrent.futures
import functools
import json
import os
import pathlib
import pickle
import subprocess

import pytest

import cvplot

CVSWEEP = os.environ["CVSWEEP"]
SHARED = pathlib.Path(__file__).resolve().parents[3] / "shared" / "data"
needs_data = pytest.mark.skipif(not SHARED.is_dir(), reason="no shared/data beside the project")
CV_FILES = sorted(p for p in (SHARED / "cv-public").rglob("*") if p.is_file() and p.name not in ("LICENSE", "README.md"))
SPECTRA_FILES = sorted(p for p in (SHARED / "spectra-public").rglob("*")
                       if p.is_file() and p.name not in ("LICENSE", "README.md"))


def roundtrip(x):
    return pickle.loads(pickle.dumps(x, protocol=pickle.HIGHEST_PROTOCOL))


def outcome(f, *args):
    try:
        return f(*args)
    except cvplot.Error as e:
        return str(e)


def cvsweep_fits(files):
    """cvsweep fit --json of each file, by file and curve number."""
    done = subprocess.run([CVSWEEP, "fit", "--epsr", "11.7", "--json", *map(str, files)],
                          capture_output=True, text=True)
    return {(r["file"], r["curve"]): r for r in map(json.loads, done.stdout.splitlines())}


def results(futures):
    """Each future's fit as a dict, keyed as cvsweep's; a refused fit is left out, as cvsweep
    reports it on standard error and goes on."""
    out = {}
    for f in futures:
        try:
            r = f.result().as_dict()
        except cvplot.FitError:
            continue
        out[(r["file"], r["curve"])] = r
    return out


@needs_data
def test_curves_spectra_and_results_pickle_to_equal_values():
    curves = [c for p in CV_FILES for c in cvplot.read(p)]
    assert len(curves) > 20
    for c in curves:
        back = roundtrip(c)
        assert back == c and back is not c
        assert back.V.tobytes() == c.V.tobytes() and back.C.tobytes() == c.C.tobytes()
        assert (back.file, back.label, back.metadata, back.notes) == (c.file, c.label, c.metadata, c.notes)
    shifted = cvplot.read(SHARED / "cv-public/biologic-hematite/Hem1_EIS_dark.mpt", reference="Ag/AgCl")[0]
    assert roundtrip(shifted).scale == "SHE"
    spectra = []
    for p in SPECTRA_FILES:
        try:
            spectra += cvplot.spectra(p)
        except cvplot.Error:
            pass  # files of C-V curves in the folder
    assert len(spectra) > 20
    for s in spectra:
        back = roundtrip(s)
        assert back == s and back.Z.tobytes() == s.Z.tobytes()
        assert outcome(cvplot.fit_circuit, back) == outcome(cvplot.fit_circuit, s)
    fit = cvplot.fit(curves[0], epsr=11.7, area=1e-6)
    assert roundtrip(fit) == fit and roundtrip(fit).N == fit.N
    with pytest.raises(Exception, match="not a pickled cvplot.Curve"):
        cvplot.Curve.__new__(cvplot.Curve).__setstate__((2,))


@needs_data
def test_fit_mapped_over_worker_processes_equals_cvsweep():
    curves = [c for p in CV_FILES for c in cvplot.read(p)]
    want = cvsweep_fits(CV_FILES)
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        got = results([pool.submit(functools.partial(cvplot.fit, epsr=11.7), c) for c in curves])
    assert got == want and len(got) > 10


@needs_data
def test_fit_mapped_over_a_dask_cluster_equals_cvsweep():
    distributed = pytest.importorskip("distributed")
    curves = [c for p in CV_FILES for c in cvplot.read(p)]
    want = cvsweep_fits(CV_FILES)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        got = results(client.map(cvplot.fit, curves, epsr=11.7, pure=False))
    assert got == want and len(got) > 10
