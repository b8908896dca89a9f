// The virtual correlator's settings text, parsed alone and handed to the
// built library's entry points as korvane hands it over. The first two bytes
// of the input choose the mode, the kind, whether the text also goes to the
// device (a start costs far more than a parse), and the bin time; the rest, up
// to a zero byte, is the text.
//
// A refused text must start nothing (every readout fails); an accepted one
// must hold values inside the documented ranges and start a measurement whose
// readout succeeds; with a virtual clock, a seed, ideal detectors and few
// photons, the first readout's raw sums must be the definition's on the
// photons the same seed gives.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "correlator/modes.h"
#include "documented_columns.h"
#include "multi_tau_correlator.h"
#include "photon_source.h"
#include "raw_sum_reference.h"
#include "sample_settings.h"
#include "virtual_device.h"

namespace vc = virtual_correlator;
using virtual_correlator_test::DeviceReadout;
using virtual_correlator_test::VirtualDevice;

namespace {

// Readouts with the reference check stay small.
constexpr double kMostCheckedPhotons = 300;

[[noreturn]] void disagree(const std::string& text, const std::string& what) {
    std::fprintf(stderr, "settings fuzzer: text '%s': %s\n", text.c_str(), what.c_str());
    std::abort();
}

// The documented range of every number an accepted text may set.
void checkRanges(const std::string& text, const vc::SampleSettings& s) {
    struct Range {
        const char* name;
        double value, lowest, highest;
    };
    const Range ranges[] = {
        {"N", s.molecules, 1e-3, 1e4},
        {"tauD", s.diffusionTime, 1e-8, 10},
        {"kappa", s.structure, 0.1, 1000},
        {"brightness", s.brightness, 0, 1e8},
        {"background1", s.background[0], 0, 1e8},
        {"background2", s.background[1], 0, 1e8},
        {"darkFraction", s.darkFraction, 0, 0.99},
        {"darkTime", s.darkTime, 1e-9, 1},
        {"rate", s.constantRate, 0, 1e8},
        {"period", s.period, 1.5625e-9, 10},
        {"step", s.step, 1e-6, 3600},
        {"Ngreen", s.twoColour.molecules[vc::kGreenOnly], 0, 1e4},
        {"Nred", s.twoColour.molecules[vc::kRedOnly], 0, 1e4},
        {"Nboth", s.twoColour.molecules[vc::kBothLabels], 0, 1e4},
        {"crosstalk", s.twoColour.crosstalk, 0, 1},
    };
    for (const Range& range : ranges) {
        if (!(range.value >= range.lowest && range.value <= range.highest)) {
            disagree(text, std::string("accepted with ") + range.name + " = " + std::to_string(range.value));
        }
    }
    for (int detector = 0; detector < 2; ++detector) {
        if (!(vc::meanRate(s, detector) <= 1e8)) {
            disagree(text, "accepted with a mean count rate above 1e8 Hz");
        }
    }
}

void checkRawSumsAgainstDefinition(const std::string& text, const vc::SampleSettings& s, const CorrelatorMode& layout,
                                   int kind, const DeviceReadout& got) {
    const std::vector<ColumnChannels> columns = documentedColumns(layout.columns, kind);
    const std::int64_t now = std::llround(s.step * kFineStepsPerSecond);
    vc::PhotonSource source(s, s.seed);
    std::vector<vc::Photon> photons;
    source.emitUntil(now, photons);
    std::vector<std::vector<std::int64_t>> times(2);
    for (const vc::Photon& p : photons) {
        times[static_cast<std::size_t>(p.detector)].push_back(p.fineTime);
    }
    const vc::MultiTauCorrelator shape(layout.lagsPerStage, layout.lags, columns);
    const vc::RawSums want = vc::rawSumsFromDefinition(vc::lagRowsOf(shape), times, columns, now);
    const std::size_t entries = static_cast<std::size_t>(layout.columns * layout.lags);
    for (std::size_t k = 0; k < entries; ++k) {
        if (got.numerator[k] != want.numerator[k] || got.denomFirst[k] != want.denomFirst[k] ||
            got.denomSecond[k] != want.denomSecond[k]) {
            disagree(text, "raw sums of entry " + std::to_string(k) + " differ from the definition on " +
                               std::to_string(photons.size()) + " photons");
        }
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(layout.lags); ++i) {
        if (got.lagWeight[i] != want.lagWeight[i]) {
            disagree(text, "the count of terms of row " + std::to_string(i) + " differs from the definition");
        }
    }
    if (got.scalar != static_cast<float>(static_cast<double>(now) / kFineStepsPerSecond)) {
        disagree(text, "the elapsed time is not the virtual step");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const CorrelatorMode& mode = kCorrelatorModes[data[0] % kModeCount];
    const int kind = (data[0] / 3) % 2;
    const int binTicks = 8 + data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), std::find(data + 2, data + size, 0) - (data + 2));

    vc::SampleSettings settings;
    const std::string problem = vc::parseSampleSettings(text.c_str(), settings);
    vc::SampleSettings again;
    if (vc::parseSampleSettings(text.c_str(), again) != problem) {
        disagree(text, "two parses of one text disagree");
    }
    if (problem.empty()) {
        checkRanges(text, settings);
    }
    if ((data[0] & 0x80) == 0) {
        return 0;
    }

    // Through the device. A text that names a file is left to the photon file
    // targets: its path could name anything on this machine.
    if (text.find("file") != std::string::npos) {
        return 0;
    }
    VirtualDevice& device = VirtualDevice::instance();
    if (device.initialize(mode.initializationCode) != kInitializeSucceeded) {
        disagree(text, "the device refused its own initialisation code");
    }
    device.start(kind, binTicks, 1, text);
    if (!problem.empty()) {
        if (device.read().ok) {
            disagree(text, "refused (" + problem + ") but a measurement runs");
        }
    } else {
        // The reference follows a seeded virtual clock with ideal detectors
        // and few photons; any other measurement is stopped at once, so its
        // readout costs what the start cost.
        const double photons = (vc::meanRate(settings, 0) + vc::meanRate(settings, 1)) * settings.step;
        const bool checkable = settings.clock == vc::ClockKind::kVirtualSteps && settings.seedGiven &&
                               !settings.detectors.any() && photons <= kMostCheckedPhotons;
        if (!checkable) {
            device.stop();
        }
        const DeviceReadout readout = device.read();
        if (!readout.ok || readout.traceLength > kTraceCapacity) {
            disagree(text, "accepted but the readout fails");
        }
        if (checkable) {
            checkRawSumsAgainstDefinition(text, settings, mode, kind, readout);
        }
    }
    device.release();
    if (device.read().ok) {
        disagree(text, "a readout succeeds after the device was released");
    }
    return 0;
}
