"""Appends to each regression record the values read from its file: for every
curve and every spectrum, the point count, the first and last points and a
SHA-256 of the arrays' bytes, so that a changed number anywhere shows.

    python3 points.py BASE RECORDS FILE...   (FILEs relative to BASE)
"""
import hashlib
import os
import sys

import cvplot


def digest(*arrays):
    h = hashlib.sha256()
    for a in arrays:
        h.update(a.tobytes())
    return h.hexdigest()[:16]


def ends(*arrays):
    if len(arrays[0]) == 0:
        return "empty"
    first = ",".join(repr(complex(a[0]) if a.dtype.kind == "c" else float(a[0])) for a in arrays)
    last = ",".join(repr(complex(a[-1]) if a.dtype.kind == "c" else float(a[-1])) for a in arrays)
    return f"{first} .. {last}"


def lines_of(path):
    out = []
    try:
        for c in cvplot.read(path):
            out.append(f"curve {c.index} ({c.label}): {len(c.V)} points, "
                       f"{ends(c.V, c.C)}, sha256 {digest(c.V, c.C)}")
    except Exception as e:  # the record above already says why
        out.append(f"curves: {type(e).__name__}")
    try:
        for s in cvplot.spectra(path):
            z = s.Z
            out.append(f"spectrum {s.index} (E {s.E!r}, channel {s.channel!r}): {len(s.f)} points, "
                       f"{ends(s.f, z)}, sha256 {digest(s.f, z)}")
    except Exception as e:
        out.append(f"spectra: {type(e).__name__}")
    return out


def main():
    base, records = sys.argv[1], sys.argv[2]
    for name in sys.argv[3:]:
        with open(os.path.join(records, name + ".out"), "a", encoding="utf-8") as f:
            f.write("--- points\n")
            for line in lines_of(os.path.join(base, name)):
                f.write(line + "\n")


if __name__ == "__main__":
    main()
