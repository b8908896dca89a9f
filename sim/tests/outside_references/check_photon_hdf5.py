"""Reads a Photon-HDF5 recording of the virtual correlator with h5py (Debian's
python3-h5py), a reader of its own, and holds its layout to what the format
asks for and to what the correlator counted: int64 timestamps in steps of
1.5625 ns, uint8 detectors 0 and 1 with one photon of detector 63 last (the
end mark), and for a pulsed sample uint16 nanotimes below tcspc_num_bins in
steps of 1.5625 ns / 64 with the laser's repetition rate; the setup, the
identity (software and version), the description and the settings.

Usage: check_photon_hdf5.py FILE PHOTONS LAST PERIOD_STEPS SECONDS VERSION
  PHOTONS  the photons of detectors 0 and 1 the correlator's reader found
  LAST     the time of the last record (the end mark), in 1.5625 ns steps
  PERIOD_STEPS  the lasers' period in 1.5625 ns steps, 0 for no pulses
  SECONDS  the measurement's duration
"""
import sys

import h5py
import numpy as np

FINE_STEPS_PER_SECOND = 640e6
failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else str(value)


path, photons, last, period, seconds, version = sys.argv[1:7]
photons, last, period, seconds = int(photons), int(last), int(period), float(seconds)
with h5py.File(path, "r") as f:
    expect(text(f.attrs["format_name"]) == "Photon-HDF5", "the root's format_name")
    for name in ("description", "acquisition_duration", "photon_data/timestamps", "photon_data/detectors",
                 "photon_data/timestamps_specs/timestamps_unit", "photon_data/measurement_specs/measurement_type",
                 "setup/num_pixels", "setup/num_spots", "setup/num_spectral_ch", "setup/num_polarization_ch",
                 "setup/num_split_ch", "setup/modulated_excitation", "setup/excitation_alternated", "setup/lifetime",
                 "identity/software", "identity/software_version", "identity/format_version",
                 "user/virtual_correlator/settings"):
        expect(name in f, "has " + name)
    if failures:
        sys.exit("\n".join(failures))
    times = f["photon_data/timestamps"]
    detectors = f["photon_data/detectors"]
    expect(times.dtype == np.int64 and detectors.dtype == np.uint8, "int64 timestamps, uint8 detectors")
    expect(times.maxshape == (None,) and times.chunks is not None, "the timestamps grow in chunks")
    unit = f["photon_data/timestamps_specs/timestamps_unit"][()]
    expect(unit * FINE_STEPS_PER_SECOND == 1.0, "timestamps_unit is 1.5625 ns (%r)" % unit)
    t = times[:]
    d = detectors[:]
    expect(len(t) == len(d) == photons + 1, "%d records for %d photons and the end mark" % (len(t), photons))
    expect(np.all(np.diff(t) >= 0), "the timestamps never run back")
    expect(d[-1] == 63 and t[-1] == last and np.all(np.isin(d[:-1], [0, 1])), "detectors 0 and 1, the end mark last")
    expect(abs(f["acquisition_duration"][()] - seconds) < 2 / FINE_STEPS_PER_SECOND, "acquisition_duration")
    expect(abs(t[-1] * unit - seconds) < 2 / FINE_STEPS_PER_SECOND, "the end mark at the duration's end")
    specs = f["photon_data/measurement_specs"]
    expect(text(specs["measurement_type"][()]) == "generic", "measurement_type generic")
    expect(list(specs["detectors_specs"].values())[0][()].tolist() == [0], "the first detector's specs")
    expect(bool(f["setup/lifetime"][()]) == (period > 0), "setup/lifetime")
    if period > 0:
        nanotimes = f["photon_data/nanotimes"]
        nanotimes_specs = f["photon_data/nanotimes_specs"]
        bins = nanotimes_specs["tcspc_num_bins"][()]
        tcspc_unit = nanotimes_specs["tcspc_unit"][()]
        n = nanotimes[:]
        expect(nanotimes.dtype == np.uint16 and len(n) == len(t), "uint16 nanotimes, one per timestamp")
        expect(tcspc_unit * FINE_STEPS_PER_SECOND * 64 == 1.0, "tcspc_unit is 1.5625 ns / 64 (%r)" % tcspc_unit)
        expect(bins == 64 * period, "tcspc_num_bins %d" % bins)
        expect(abs(nanotimes_specs["tcspc_range"][()] - bins * tcspc_unit) < 1e-18, "tcspc_range")
        expect(abs(specs["laser_repetition_rate"][()] * period / FINE_STEPS_PER_SECOND - 1) < 1e-12,
               "laser_repetition_rate")
        expect(np.all(n < bins), "every nanotime within the period")
        # A photon's nanotime lies within the 1.5625 ns step of its time (or
        # just before it: the time rounds to the nearest step).
        within = (n.astype(np.int64) + 32) // 64 - t % period
        expect(np.all((within == 0) | (within == period) | (within == -period)), "nanotimes match the timestamps")
        expect(np.std(n[:-1]) > 1, "the nanotimes vary")
    else:
        expect("nanotimes" not in f["photon_data"], "no nanotimes without pulses")
    expect(text(f["identity/software"][()]) == "korvane's virtual correlator", "identity/software")
    expect(text(f["identity/software_version"][()]) == version, "identity/software_version")
    settings = text(f["user/virtual_correlator/settings"][()])
    expect("seed=" in settings and ("laserPeriod=" in settings) == (period > 0), "the settings: " + settings)
    expect("virtual correlator" in text(f["description"][()]), "the description")
if failures:
    sys.exit(path + ":\n  " + "\n  ".join(failures))
