"""What changed between the expected outputs and a run's, record by record:
each JSON line's fields that moved by more than 1e-6 relative (standard errors
left aside), lines only before or after, and messages gone or new.

    python3 tests/regress/compare.py EXPECTED ACTUAL
"""
import json
import os
import sys


def json_lines(lines):
    out, command = {}, None
    for line in lines:
        if line.startswith("$ "):
            command = line[2:]
        elif line.startswith("{"):
            d = json.loads(line)
            out[(command, d.get("file"), d.get("spectrum", d.get("curve")), d.get("trap"), d.get("kind"))] = d
    return out


def moved(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) > 1e-6 * abs(a)
    return a != b


def main(expected, actual):
    for root, _, files in os.walk(actual):
        for name in sorted(files):
            a_path = os.path.join(root, name)
            rel = os.path.relpath(a_path, actual)
            e_path = os.path.join(expected, rel)
            if not os.path.exists(e_path):
                print(f"{rel}: new")
                continue
            after, before = open(a_path).read().splitlines(), open(e_path).read().splitlines()
            if after == before:
                continue
            ja, je = json_lines(after), json_lines(before)
            for key in sorted(set(ja) | set(je), key=str):
                a, e = ja.get(key), je.get(key)
                if a == e:
                    continue
                where = f"{rel}: {key[0].split()[0]} {key[2]}"
                if not a or not e:
                    print(f"{where}: only {'before' if e else 'after'}")
                    continue
                fields = {k: (e.get(k), a.get(k)) for k in set(a) | set(e)
                          if not k.endswith("stderr") and moved(e.get(k), a.get(k))}
                if fields:
                    print(f"{where}: " + ", ".join(f"{k} {str(v[0])[:40]} -> {str(v[1])[:40]}" for k, v in sorted(fields.items())))
            msgs_a = [l for l in after if l.startswith("cvsweep:") or l.startswith("spectrum ") or l.startswith("curve ")]
            msgs_e = [l for l in before if l.startswith("cvsweep:") or l.startswith("spectrum ") or l.startswith("curve ")]
            for l in msgs_e:
                if l not in msgs_a:
                    print(f"{rel}:  - {l[:220]}")
            for l in msgs_a:
                if l not in msgs_e:
                    print(f"{rel}:  + {l[:220]}")


if __name__ == "__main__":
    main(*sys.argv[1:3])
