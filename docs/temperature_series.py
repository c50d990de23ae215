"""N(T) and Vbi(T) of a solar cell from its C-V curves at 19 temperatures.

    PYTHONPATH=build/python python3 docs/temperature_series.py [FOLDER] [OUT.png]

FOLDER defaults to the grapa temperature series beside the project
(../shared/data/cv-public/grapa-temperature); the picture goes to OUT.png
(default docs/temperature_series.png).
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import cvplot

root = pathlib.Path(__file__).resolve().parents[1]
folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root.parent / "shared/data/cv-public/grapa-temperature"
out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / "docs/temperature_series.png"

rows = []
for path in sorted(folder.glob("*.txt")):
    curve = cvplot.read(path)[0]  # each file: one curve, its area and temperature in the header
    result = cvplot.fit(curve, epsr=11.7, temperature=curve.temperature)
    rows.append((curve.temperature, result))
    print(f"{curve.temperature:5.0f} K  N = {result.N:.3e} ± {result.N_stderr:.1e} m^-3  "
          f"Vbi = {result.Vbi:.3f} ± {result.Vbi_stderr:.3f} V  ({result.points_used} points)")

rows.sort(key=lambda row: row[0])
t = [row[0] for row in rows]
fig, (n_axis, v_axis) = plt.subplots(1, 2, figsize=(9, 3.6), constrained_layout=True)
n_axis.errorbar(t, [r.N for _, r in rows], yerr=[r.N_stderr for _, r in rows], fmt="o-")
n_axis.set(xlabel="T [K]", ylabel="N [m$^{-3}$]", title="Doping density")
v_axis.errorbar(t, [r.Vbi for _, r in rows], yerr=[r.Vbi_stderr for _, r in rows], fmt="s-", color="C3",
                label="Vbi (intercept)")
v_axis.plot(t, [r.Vbi_corrected for _, r in rows], "^--", color="C1", label="Vbi + kT/q")
v_axis.set(xlabel="T [K]", ylabel="V [V]", title="Built-in potential")
v_axis.legend()
fig.savefig(out, dpi=110)
print("wrote", out)
