"""Fits a PyCorrFit CSV curve with PyCorrFit's own 3D or 3D+T model.

    python3 pycorrfit_fit.py CURVE.csv MODEL FIRST LAST N TAUD [T TAUT]

MODEL is 3D or 3D+T; FIRST and LAST are the lag range in s; N, TAUD (s) and,
for 3D+T, T and TAUT (s) are the starting values. kappa (PyCorrFit's SP) is
fixed at 5 and the offset at 0. The weights are the file's own column (the
errors of G), read by PyCorrFit's CSV reader. Prints one line per parameter,
"name value", in korvane's names and units (s), then "chi2red value".
Run with PYTHONPATH=/usr/lib/pycorrfit and Debian's /usr/bin/python3.
"""
import sys

import numpy as np

# PyCorrFit 1.1.7 still uses the aliases that numpy 1.24 removed.
np.float = float
np.int = int
np.bool = bool

from pycorrfit import Correlation, Fit, readfiles  # noqa: E402

MODELS = {"3D": 6012, "3D+T": 6011}


def main(argv):
    path, model = argv[1], argv[2]
    first, last = float(argv[3]), float(argv[4])
    starts = [float(a) for a in argv[5:]]
    data = readfiles.openCSV(path)
    curve = data["Correlation"][0]           # tau in ms, G - 1
    weights = data["Weight"][0]
    if len(weights) != len(curve):
        raise SystemExit("the file's weights and curve differ in length")
    tau_ms = curve[:, 0]
    inside = np.where((tau_ms >= first * 1e3 * (1 - 1e-9)) &
                      (tau_ms <= last * 1e3 * (1 + 1e-9)))[0]
    corr = Correlation(correlation=curve, corr_type=data["Type"][0],
                       fit_model=MODELS[model], fit_algorithm="Lev-Mar",
                       fit_ival=(int(inside[0]), int(inside[-1]) + 1),
                       fit_weight_type="korvane sem", verbose=0)
    corr.fit_weight_data = weights
    if model == "3D":
        n, taud = starts
        corr.fit_parameters = [n, taud * 1e3, 5.0, 0.0]
        corr.fit_parameters_variable = [True, True, False, False]
        names = {"N": 0, "tauD": 1}
    else:
        n, taud, t, taut = starts
        corr.fit_parameters = [n, t, taut * 1e3, taud * 1e3, 5.0, 0.0]
        corr.fit_parameters_variable = [True, True, True, True, False, False]
        names = {"N": 0, "T": 1, "tauT": 2, "tauD": 3}
    fit = Fit(corr)
    p = corr.fit_parameters
    for name, index in names.items():
        value = p[index] * (1e-3 if name.startswith("tau") else 1)
        print("%s %.12g" % (name, value))
    print("chi2red %.12g" % fit.chi_squared)


if __name__ == "__main__":
    main(sys.argv)
