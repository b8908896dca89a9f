"""Writes curves with PyCorrFit's own CSV exporter, after a fit in PyCorrFit.

Usage: pycorrfit_export.py IN.csv OUT.csv [weighted]

Run with PYTHONPATH=/usr/lib/pycorrfit /usr/bin/python3. Opens IN.csv with
PyCorrFit's reader, fits its 3D diffusion model (weighted by the file's own
weights when "weighted" is given), and writes the curve with PyCorrFit's
ExportCorrelation, as its "Save data" does: lag time, correlation, fitted
curve, residuals (and the fit weights), then the trace or traces.
"""
import sys
import warnings

import numpy as np

np.float = float
np.int = int
np.bool = bool
np.float_ = np.float64

from pycorrfit import readfiles, openfile  # noqa: E402
from pycorrfit.correlation import Correlation  # noqa: E402
from pycorrfit.fit import Fit  # noqa: E402
from pycorrfit.trace import Trace  # noqa: E402


def main():
    source, target = sys.argv[1], sys.argv[2]
    weighted = len(sys.argv) > 3 and sys.argv[3] == "weighted"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        data = readfiles.open_any(source)
        traces = data["Trace"][0]
        if not isinstance(traces, list):
            traces = [traces]
        corr = Correlation(correlation=data["Correlation"][0],
                           traces=[Trace(trace=t) for t in traces],
                           corr_type=data["Type"][0],
                           fit_model=6000, verbose=0)
        if weighted:
            corr.fit_weight_type = data["Weight Name"][0]
            corr.fit_weight_data = data["Weight"][0]
        Fit(corr)
        openfile.ExportCorrelation(target, corr, "Exported by PyCorrFit\n")


if __name__ == "__main__":
    main()
