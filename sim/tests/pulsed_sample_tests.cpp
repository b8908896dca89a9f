// The pulsed sample: its micro times against the decays they are drawn from,
// and the correlation of time-gated photons (a gate per detector, the windows
// of interleaved excitation) against the exact theory of
// docs/virtual-correlator.md: a window keeps a share of each kind of photon,
// so the gated photons are the sample's with each kind's brightness scaled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "lifetime_filter_theory.h"
#include "micro_time_gates.h"
#include "multi_tau_correlator.h"
#include "photon_feed.h"
#include "photon_source.h"
#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::kMicroStepsPerFineStep;
using virtual_correlator::MicroTimeGates;
using virtual_correlator::MicroTimeWindow;
using virtual_correlator::MultiTauCorrelator;
using virtual_correlator::Photon;
using virtual_correlator::PhotonSource;
using virtual_correlator::SampleSettings;

constexpr double kMicroStep = kFineBin / kMicroStepsPerFineStep;  // s

// The pulsed sample as the theory sees it: the diffusion sample's kinds, each
// kind's brightness split by label, the lasers that excite each label.
struct PulsedSample {
    Sample sample;
    double period = 50e-9;
    double lifetime[2] = {4e-9, 4e-9};  // green, red label
    double lifetime2 = 4e-9;            // the one-colour sample's second kind
    double irfWidth = 0;
    double scatter = 0;
    double laser2Delay = -1;  // < 0: one laser
    int excites[2] = {2, 1};  // green 0, red 1, both 2
    std::string extra;        // more settings for the simulation

    std::int64_t microPerPeriod() const { return std::llround(period / kFineBin) * kMicroStepsPerFineStep; }
    bool excitesLabel(int laser, int label) const {
        if (laser == 1 && laser2Delay < 0) {
            return false;
        }
        const int e = laser == 0 && laser2Delay < 0 ? 2 : excites[laser];
        return e == 2 || e == label;
    }
    // Share of photons of a delay distribution (laser at mu, micro steps)
    // whose micro time floor(D) mod M lies in the window.
    double shareIn(const MicroTimeWindow& w, double mu, double tau, double sigma) const {
        if (w.open) {
            return 1;
        }
        return wrappedDelayShare(w.from, w.to, static_cast<double>(microPerPeriod()), mu, tau, sigma);
    }
    double laserMicro(int laser) const { return laser == 0 ? 0 : laser2Delay / kMicroStep; }
    // Share of label `label`'s photons in the window, of a lifetime of its
    // own (the second kind's) or the label's.
    double labelShare(const MicroTimeWindow& w, int label, double ownLifetime = 0) const {
        const double tau = ownLifetime > 0 ? ownLifetime : lifetime[label];
        int lasers = 0;
        double share = 0;
        for (int laser = 0; laser < 2; ++laser) {
            if (excitesLabel(laser, label)) {
                ++lasers;
                share += shareIn(w, laserMicro(laser), tau / kMicroStep, irfWidth / kMicroStep);
            }
        }
        return share / lasers;
    }
    // Each detector's scatter is the light of the laser of its colour.
    double scatterShare(const MicroTimeWindow& w, int detector) const {
        const int label = detector;
        const int laser = excitesLabel(0, label) ? 0 : 1;
        return shareIn(w, laserMicro(laser), 0, irfWidth / kMicroStep);
    }
    double darkShare(const MicroTimeWindow& w) const {
        if (w.open) {
            return 1;
        }
        const double m = static_cast<double>(microPerPeriod());
        return (w.to < w.from ? w.to + m - w.from : w.to - w.from) / m;
    }

    struct GatedKind {
        double molecules, diffusionTime, brightness[2];
    };
    // Per kind of molecule the brightness of each label on each detector.
    void labelBrightness(const Sample::Kind& k, int index, double (&green)[2], double (&red)[2]) const {
        if (!sample.twoColour) {
            green[0] = k.brightness[0];
            green[1] = k.brightness[1];
            red[0] = red[1] = 0;
            return;
        }
        const double leak = sample.crosstalk * sample.brightnessGreen;
        green[0] = k.brightness[0];
        green[1] = index == 1 ? 0 : leak;
        red[0] = 0;
        red[1] = index == 1 ? sample.brightnessRed : (index == 2 ? sample.brightnessRed : 0);
    }
    std::vector<GatedKind> gatedKinds(const MicroTimeGates& g) const {
        std::vector<GatedKind> kinds;
        const std::vector<Sample::Kind> all = sample.kinds();
        for (std::size_t i = 0; i < all.size(); ++i) {
            double green[2], red[2];
            labelBrightness(all[i], static_cast<int>(i), green, red);
            GatedKind k{all[i].molecules, all[i].diffusionTime, {0, 0}};
            // The one-colour sample's second kind: green, its own lifetime.
            const double ownLifetime = !sample.twoColour && i == 1 ? lifetime2 : 0;
            for (int d = 0; d < 2; ++d) {
                k.brightness[d] =
                    green[d] * labelShare(g.window[d], 0, ownLifetime) + red[d] * labelShare(g.window[d], 1);
            }
            kinds.push_back(k);
        }
        return kinds;
    }
    double gatedBackground(const MicroTimeGates& g, int d) const {
        return sample.background[d] * (scatter * scatterShare(g.window[d], d) + (1 - scatter) * darkShare(g.window[d]));
    }
    double gatedRate(const MicroTimeGates& g, int d) const {
        double f = 0;
        for (const GatedKind& k : gatedKinds(g)) {
            f += k.molecules * k.brightness[d];
        }
        return (1 - sample.darkFraction) * f + gatedBackground(g, d);
    }
    // G - 1 of the gated photons: Sample::excess with the gated kinds.
    double gatedExcess(const MicroTimeGates& g, double tau, int a, int b) const {
        tau = std::fabs(tau);
        double covariance = 0;
        for (const GatedKind& k : gatedKinds(g)) {
            covariance += k.molecules * k.brightness[a] * k.brightness[b] *
                          Sample::focusShape(tau, k.diffusionTime, sample.kappa);
        }
        const double t = sample.darkFraction;
        covariance *= (1 - t) * (1 - t) * sample.darkFactor(tau);
        return covariance / (gatedRate(g, a) * gatedRate(g, b));
    }

    std::string settingsText() const {
        char text[512];
        std::snprintf(text, sizeof text, " laserPeriod=%.17g irfWidth=%.17g scatter=%.17g", period, irfWidth, scatter);
        std::string s = sample.settingsText() + text;
        if (sample.twoColour) {
            std::snprintf(text, sizeof text, " lifetimeGreen=%.17g lifetimeRed=%.17g", lifetime[0], lifetime[1]);
        } else if (sample.molecules2 > 0) {
            std::snprintf(text, sizeof text, " lifetime=%.17g lifetime2=%.17g", lifetime[0], lifetime2);
        } else {
            std::snprintf(text, sizeof text, " lifetime=%.17g", lifetime[0]);
        }
        s += text;
        if (laser2Delay >= 0) {
            const char* words[] = {"green", "red", "both"};
            std::snprintf(text, sizeof text, " laser2Delay=%.17g laser1Excites=%s laser2Excites=%s", laser2Delay,
                          words[excites[0]], words[excites[1]]);
            s += text;
        }
        return s + extra;
    }
};

// The error of a detector's mean gated count rate over `seconds`: its
// photons' Poisson noise and the slow noise of the molecules' number,
// var = F / T + F^2 2 / T integral of (G - 1).
double rateError(const PulsedSample& p, const MicroTimeGates& g, int d, double seconds) {
    const double rate = p.gatedRate(g, d);
    const double excessArea =
        integrateToInfinity([&](double u) { return p.gatedExcess(g, u, d, d); }, p.sample.slowestTime());
    return std::sqrt(rate / seconds + rate * rate * 2 * excessArea / seconds);
}

SampleSettings settingsOf(const PulsedSample& p) {
    SampleSettings s;
    const std::string problem = virtual_correlator::parseSampleSettings(p.settingsText().c_str(), s);
    EXPECT_EQ(problem, "") << p.settingsText();
    return s;
}

MicroTimeWindow windowOf(double from, double to) {
    MicroTimeWindow w;
    w.open = false;
    w.from = static_cast<std::int32_t>(std::llround(from / kMicroStep));
    w.to = static_cast<std::int32_t>(std::llround(to / kMicroStep));
    return w;
}

PulsedSample oneColour(double lifetime, double irfWidth) {
    PulsedSample p;
    p.lifetime[0] = p.lifetime[1] = lifetime;
    p.irfWidth = irfWidth;
    return p;
}

PulsedSample withScatter() {
    PulsedSample p = oneColour(4e-9, 150e-12);
    // 30 % of each detector's counts are scattered light: the background
    // is all scatter and 3/7 of the fluorescence.
    p.sample.background[0] = p.sample.background[1] = 3.0 / 7 * p.sample.fluorescence(0);
    p.scatter = 1;
    return p;
}

// Two kinds of molecule on the same detectors, apart in every respect: a fast
// bright one of 1 ns and a slow dim one of 4 ns, the dim one more numerous,
// over a background partly scattered.
PulsedSample twoKinds() {
    PulsedSample p = oneColour(1e-9, 100e-12);
    p.sample.molecules = 1;
    p.sample.diffusionTime = 20e-6;
    p.sample.brightness = 60e3;
    p.sample.molecules2 = 2;
    p.sample.diffusionTime2 = 200e-6;
    p.sample.brightness2 = 25e3;
    p.lifetime2 = 4e-9;
    p.sample.background[0] = 4e3;
    p.sample.background[1] = 6e3;
    p.scatter = 0.25;
    return p;
}

PulsedSample interleaved(double green, double red, double both, double crosstalk) {
    PulsedSample p;
    p.sample.twoColour = true;
    p.sample.labelled[0] = green;
    p.sample.labelled[1] = red;
    p.sample.labelled[2] = both;
    p.sample.labelledDiffusionTime[0] = 60e-6;
    p.sample.labelledDiffusionTime[1] = 150e-6;
    p.sample.labelledDiffusionTime[2] = 250e-6;
    p.sample.crosstalk = crosstalk;
    p.sample.background[0] = 3e3;
    p.sample.background[1] = 5e3;
    p.lifetime[0] = 2e-9;
    p.lifetime[1] = 3.5e-9;
    p.irfWidth = 200e-12;
    p.scatter = 0.5;
    p.laser2Delay = 25e-9;
    p.excites[0] = 0;
    p.excites[1] = 1;
    return p;
}

// The windows of interleaved excitation: detector 1 after laser 1, detector 2
// after laser 2.
MicroTimeGates pieWindows(const PulsedSample& p) {
    MicroTimeGates g;
    g.window[0] = windowOf(0, p.laser2Delay);
    g.window[1] = windowOf(p.laser2Delay, p.period);
    return g;
}

// The micro times, per detector in bins of a twentieth of the period, against
// the decays: a chi-square of 2 x 20 bins, the rates of both detectors.
struct DecayCase {
    const char* name;
    PulsedSample sample;
};
void PrintTo(const DecayCase& c, std::ostream* os) { *os << c.name; }

class MicroTimes : public ::testing::TestWithParam<DecayCase> {};

TEST_P(MicroTimes, FollowTheDecaysOfTheirLabels) {
    const PulsedSample& p = GetParam().sample;
    const SampleSettings settings = settingsOf(p);
    PhotonSource source(settings, 20270103);
    constexpr double kSeconds = 2;
    std::vector<Photon> photons;
    source.emitUntil(std::llround(kSeconds / kFineBin), photons);
    constexpr int kBins = 20;
    const std::int64_t m = p.microPerPeriod();
    std::vector<double> counts(2 * kBins, 0.0);
    std::int64_t previous = 0;
    for (const Photon& ph : photons) {
        ASSERT_GE(ph.fineTime, previous);
        previous = ph.fineTime;
        ASSERT_GE(ph.microTime, 0);
        ASSERT_LT(ph.microTime, m);
        // The photon sits at its pulse plus its micro time, rounded.
        const std::int64_t pulse = ph.fineTime - (ph.microTime + kMicroStepsPerFineStep / 2) / kMicroStepsPerFineStep;
        ASSERT_EQ(pulse % (m / kMicroStepsPerFineStep), 0) << ph.fineTime << " " << ph.microTime;
        counts[static_cast<std::size_t>(ph.detector * kBins + ph.microTime * kBins / m)] += 1;
    }
    double chi2 = 0;
    for (int d = 0; d < 2; ++d) {
        MicroTimeGates all;
        double total = 0;
        for (int b = 0; b < kBins; ++b) {
            total += counts[static_cast<std::size_t>(d * kBins + b)];
        }
        const double rate = p.gatedRate(all, d);
        EXPECT_NEAR(total / kSeconds, rate, 6 * rateError(p, all, d, kSeconds)) << "detector " << d + 1;
        for (int b = 0; b < kBins; ++b) {
            MicroTimeGates g;
            g.window[d].open = false;
            g.window[d].from = static_cast<std::int32_t>((b * m + kBins - 1) / kBins);
            g.window[d].to = static_cast<std::int32_t>(((b + 1) * m + kBins - 1) / kBins);
            const double expected = total * p.gatedRate(g, d) / rate;
            const double got = counts[static_cast<std::size_t>(d * kBins + b)];
            if (expected > 0) {
                chi2 += (got - expected) * (got - expected) / std::max(expected, 1.0);
            } else {
                EXPECT_EQ(got, 0) << "detector " << d + 1 << " bin " << b;
            }
        }
    }
    // 40 bins: a chi-square this large has a chance far below 1e-6.
    EXPECT_LT(chi2, 40 + 10 * std::sqrt(80.0)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Samples, MicroTimes,
                         ::testing::Values(DecayCase{"lifetime1ns", oneColour(1e-9, 0)},
                                           DecayCase{"lifetime4nsIrf", oneColour(4e-9, 120e-12)},
                                           DecayCase{"scatter", withScatter()},
                                           // The mixture: the two kinds' decays weighted by their count rates.
                                           DecayCase{"twoKinds", twoKinds()},
                                           DecayCase{"interleaved", interleaved(1, 1, 0.5, 0.1)},
                                           DecayCase{"interleavedLongLifetime",
                                                     [] {
                                                         PulsedSample p = interleaved(1, 1, 0.5, 0.1);
                                                         p.lifetime[1] = 12e-9;  // its tail reaches past the next pulse
                                                         return p;
                                                     }()}),
                         [](const ::testing::TestParamInfo<DecayCase>& info) { return std::string(info.param.name); });

// Through real detectors: a delayed detector's micro times move with its
// counts, wrapping into the next period; an afterpulse's is its place in the
// period. Each count stays at its pulse plus its micro time.
TEST(MicroTimes, MoveWithTheDetectorsDelayAndPlaceAfterpulses) {
    PulsedSample p = oneColour(2e-9, 0);
    p.extra = " delay2=40e-9 afterpulsing=0.2 afterpulseTime=30e-9 deadTime=20e-9";
    std::string reason;
    const auto feed = virtual_correlator::openPhotonFeed(settingsOf(p), 5, reason);
    ASSERT_TRUE(feed) << reason;
    std::vector<Photon> counts;
    feed->emitUntil(std::llround(0.5 / kFineBin), counts);
    const std::int64_t m = p.microPerPeriod(), periodFine = m / kMicroStepsPerFineStep;
    const std::int64_t delay2Micro = 40e-9 / kMicroStep;
    // The delay moves detector 2's decay 40 ns on: its peak wraps to 40 ns
    // after the pulse, detector 1's stays just after it.
    double early[2] = {0, 0}, total[2] = {0, 0};
    for (const Photon& c : counts) {
        ASSERT_GE(c.microTime, 0);
        ASSERT_LT(c.microTime, m);
        const std::int64_t pulse = c.fineTime - (c.microTime + kMicroStepsPerFineStep / 2) / kMicroStepsPerFineStep;
        ASSERT_EQ(pulse % periodFine, 0) << c.fineTime << " " << c.microTime;
        const std::int64_t after = c.detector == 0 ? c.microTime : (c.microTime - delay2Micro + m) % m;
        early[c.detector] += after < 2 * p.lifetime[0] / kMicroStep;
        total[c.detector] += 1;
    }
    for (int d = 0; d < 2; ++d) {
        // 1 - e^-2 of the fluorescence, the afterpulses and background spread.
        EXPECT_GT(early[d] / total[d], 0.6) << "detector " << d + 1;
    }
}

// The correlation of the gated photons against the theory, in groups of 8
// rows from 1 us to a fiftieth of the duration, with the noise bound of
// correlation_tests.
struct GateCase {
    const char* name;
    PulsedSample sample;
    MicroTimeGates gates;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class GatedCorrelation : public ::testing::TestWithParam<GateCase> {};

TEST_P(GatedCorrelation, MatchesTheTheoryOfTheGatedSample) {
    const GateCase& c = GetParam();
    const PulsedSample& p = c.sample;
#ifdef VIRTUAL_CORRELATOR_SLOW_BUILD
    constexpr double kDuration = 8;  // sanitized and debug builds: the same checks, noisier
#else
    constexpr double kDuration = 30;
#endif
    const std::vector<ColumnChannels> columns = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    const CorrelatorMode& mode = kQuadMode;
    MultiTauCorrelator correlator(mode.lagsPerStage, mode.lags, columns);
    PhotonSource source(settingsOf(p), 77);
    std::vector<Photon> photons;
    const std::int64_t end = std::llround(kDuration / kFineBin), piece = std::llround(0.05 / kFineBin);
    double kept[2] = {0, 0};
    for (std::int64_t t = piece; t <= end; t += piece) {
        photons.clear();
        source.emitUntil(t, photons);
        const std::size_t n = keepGatedPhotons(photons.data(), photons.size(), c.gates, photons.data());
        for (std::size_t i = 0; i < n; ++i) {
            kept[photons[i].detector] += 1;
        }
        correlator.addPhotons(photons.data(), n);
        correlator.completeUntil(t);
    }
    const std::size_t cells = columns.size() * static_cast<std::size_t>(mode.lags);
    std::vector<double> numerator(cells), lagWeight(static_cast<std::size_t>(mode.lags)), first(cells), second(cells);
    correlator.readRawSums(end, numerator.data(), lagWeight.data(), first.data(), second.data());

    for (int d = 0; d < 2; ++d) {
        const double rate = p.gatedRate(c.gates, d);
        EXPECT_NEAR(kept[d] / kDuration, rate, 6 * rateError(p, c.gates, d, kDuration))
            << c.name << ": detector " << d + 1 << "'s gated count rate";
    }
    constexpr int kGroup = 8;
    for (std::size_t col = 0; col < columns.size(); ++col) {
        const int a = columns[col].direct, b = columns[col].delayed;
        const auto excess = [&](double u, int x, int y) { return p.gatedExcess(c.gates, u, x, y); };
        const double numberNoise2 =
            2 *
            integrateToInfinity(
                [&](double u) { return excess(u, a, a) * excess(u, b, b) + excess(u, a, b) * excess(u, a, b); },
                p.sample.slowestTime()) /
            kDuration;
        int compared = 0;
        for (int i0 = 0; i0 + kGroup <= mode.lags; i0 += kGroup) {
            const double tau0 = static_cast<double>(correlator.lagOfRow(i0)) * kFineBin;
            const double tauEnd = static_cast<double>(correlator.lagOfRow(i0 + kGroup - 1)) * kFineBin;
            if (tau0 < 1e-6) {
                continue;  // the pulses' own structure, and photons moved within their period
            }
            if (tauEnd > kDuration / 50) {
                break;
            }
            double measured = 0, expected = 0, pairs = 0;
            for (int i = i0; i < i0 + kGroup; ++i) {
                const std::size_t k = col * static_cast<std::size_t>(mode.lags) + static_cast<std::size_t>(i);
                const double tau = static_cast<double>(correlator.lagOfRow(i)) * kFineBin;
                const double w = static_cast<double>(correlator.binWidthOfRow(i)) * kFineBin;
                measured += numerator[k] * lagWeight[static_cast<std::size_t>(i)] / (first[k] * second[k]) / kGroup;
                expected +=
                    integrate([&](double u) { return (1 + excess(u, a, b)) * (1 - std::fabs(u - tau) / w) / w; },
                              tau - w, tau + w, 64) /
                    kGroup;
                pairs += p.gatedRate(c.gates, a) * p.gatedRate(c.gates, b) * w * (kDuration - tau);
            }
            const double sigma = std::sqrt(expected / pairs + numberNoise2);
            EXPECT_NEAR(measured, expected, 6 * sigma)
                << c.name << " column " << a + 1 << "x" << b + 1 << " at " << tau0 << " s";
            ++compared;
        }
        EXPECT_GE(compared, 8);
    }
}

MicroTimeGates bothDetectors(MicroTimeWindow w) {
    MicroTimeGates g;
    g.window[0] = g.window[1] = w;
    return g;
}

MicroTimeGates twoGates(MicroTimeWindow first, MicroTimeWindow second) {
    MicroTimeGates g;
    g.window[0] = first;
    g.window[1] = second;
    return g;
}

INSTANTIATE_TEST_SUITE_P(
    Gates, GatedCorrelation,
    ::testing::Values(
        GateCase{"scatterUngated", withScatter(), MicroTimeGates{}},
        // From 1 ns after the pulse: the scatter left out, most fluorescence kept.
        GateCase{"scatterGated", withScatter(), bothDetectors(windowOf(1e-9, 45e-9))},
        // Each detector its own window; one of them wrapping past the period's end.
        GateCase{"gatePerDetector", oneColour(2e-9, 100e-12), twoGates(windowOf(0.2e-9, 3e-9), windowOf(4e-9, 0.1e-9))},
        // Two kinds: ungated, and gated late, which keeps most of the slow
        // 4 ns kind's photons and few of the fast 1 ns kind's.
        GateCase{"twoKindsUngated", twoKinds(), MicroTimeGates{}},
        GateCase{"twoKindsGatedLate", twoKinds(), bothDetectors(windowOf(4e-9, 45e-9))},
        GateCase{"interleavedNoBinding", interleaved(1.5, 1.5, 0, 0.1), pieWindows(interleaved(1.5, 1.5, 0, 0.1))},
        GateCase{"interleavedNoBindingUngated", interleaved(1.5, 1.5, 0, 0.1), MicroTimeGates{}},
        GateCase{"interleavedHalfBound", interleaved(1, 1, 1, 0.1), pieWindows(interleaved(1, 1, 1, 0.1))}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
