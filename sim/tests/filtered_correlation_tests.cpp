// Lifetime filters (FLCS) on the two-kind pulsed sample against the exact
// theory of docs/virtual-correlator.md, "Lifetime filters": filters built from
// the true decays pick each kind's own correlation 1 + X h_k / N_k out of the
// mixture, with a flat cross-correlation; filters built from a wrong lifetime
// give the general formula's value instead. First on the photons weighed here
// (the theory and the sample), then through the correlator's `filters` key
// on a recording of the sample, whose replay without filters gives the
// mixture's correlation (the recording and the comparison on their own).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "correlation_theory.h"
#include "lifetime_filter_theory.h"
#include "photon_file.h"
#include "photon_file_writers.h"
#include "photon_source.h"
#include "ptu_recording.h"
#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::kMicroStepsPerFineStep;
using virtual_correlator::Photon;
using virtual_correlator::PhotonSource;
using virtual_correlator::SampleSettings;

constexpr double kMicroStep = kFineBin / kMicroStepsPerFineStep;  // s
constexpr double kPeriod = 50e-9;
constexpr int kMicroPerPeriod = 2048;  // 50 ns in micro steps
constexpr double kIrfWidth = 100e-12;
constexpr double kScatter = 0.25;
#ifdef VIRTUAL_CORRELATOR_SLOW_BUILD
constexpr double kDuration = 6;  // sanitized and debug builds: the same checks, noisier
#else
constexpr double kDuration = 20;
#endif

// Two kinds on the same detectors: 1 ns and 4 ns, 20 us and 200 us, the
// bright fast kind alone and the dim slow one twice as numerous, over a
// background a quarter of which is scattered light.
struct TwoKinds {
    double molecules[2] = {1, 2};
    double diffusionTime[2] = {20e-6, 200e-6};
    double brightness[2] = {60e3, 25e3};
    double lifetime[2] = {1e-9, 4e-9};
    double background[2] = {4e3, 6e3};
    double darkFraction = 0.1;
    double darkTime = 2e-6;
    double kappa = 5;

    std::string settingsText() const {
        char text[512];
        std::snprintf(text, sizeof text,
                      "N=%.17g tauD=%.17g brightness=%.17g N2=%.17g tauD2=%.17g brightness2=%.17g "
                      "laserPeriod=%.17g lifetime=%.17g lifetime2=%.17g irfWidth=%.17g scatter=%.17g "
                      "background1=%.17g background2=%.17g darkFraction=%.17g darkTime=%.17g kappa=%.17g",
                      molecules[0], diffusionTime[0], brightness[0], molecules[1], diffusionTime[1], brightness[1],
                      kPeriod, lifetime[0], lifetime[1], kIrfWidth, kScatter, background[0], background[1],
                      darkFraction, darkTime, kappa);
        return text;
    }
    // The decays of the kinds (of lifetimes `lifetimes`), the scatter and
    // the dark counts on the micro grid of step `step`.
    std::vector<Pattern> patterns(const double (&lifetimes)[2], double step) const {
        const int bins = static_cast<int>(std::lround(kPeriod / step));
        return {decayPattern(bins, 0, lifetimes[0] / step, kIrfWidth / step),
                decayPattern(bins, 0, lifetimes[1] / step, kIrfWidth / step),
                decayPattern(bins, 0, 0, kIrfWidth / step), uniformPattern(bins)};
    }
    // The sample with its true decays and no filters yet.
    FilteredSample theory(double step) const {
        const std::vector<Pattern> p = patterns(lifetime, step);
        FilteredSample s;
        for (int k = 0; k < 2; ++k) {
            s.kinds.push_back({molecules[k], diffusionTime[k], {brightness[k], brightness[k]}, {p[k], p[k]}});
        }
        s.backgrounds.push_back({{kScatter * background[0], kScatter * background[1]}, {p[2], p[2]}});
        s.backgrounds.push_back({{(1 - kScatter) * background[0], (1 - kScatter) * background[1]}, {p[3], p[3]}});
        s.kappa = kappa;
        s.darkFraction = darkFraction;
        s.darkTime = darkTime;
        return s;
    }
    // Per detector the filters of the four patterns made with the lifetimes
    // `assumed`, against the detector's true total decay (what a measured
    // decay approaches).
    FilteredSample filtered(const double (&assumed)[2], double step) const {
        FilteredSample s = theory(step);
        if (!(assumed[0] > 0)) {
            // No filters: each detector's photons count 1 on its own channel.
            const std::size_t bins = s.kinds[0].pattern[0].size();
            for (int d = 0; d < 2; ++d) {
                for (int k = 0; k < 2; ++k) {
                    s.filter[d][k].assign(bins, d == k ? 1.0 : 0.0);
                }
            }
            return s;
        }
        const std::vector<Pattern> model = patterns(assumed, step);
        for (int d = 0; d < 2; ++d) {
            Pattern total(model[0].size(), 0.0);
            for (const FilteredSample::Kind& k : s.kinds) {
                for (std::size_t m = 0; m < total.size(); ++m) {
                    total[m] += (1 - darkFraction) * k.molecules * k.brightness[d] * k.pattern[d][m];
                }
            }
            for (const FilteredSample::Uncorrelated& b : s.backgrounds) {
                for (std::size_t m = 0; m < total.size(); ++m) {
                    total[m] += b.rate[d] * b.pattern[d][m];
                }
            }
            const std::vector<std::vector<double>> f = lifetimeFilters(model, total);
            s.filter[d][0] = f[0];
            s.filter[d][1] = f[1];
        }
        return s;
    }
    // G - 1 of component k with the exact filters: X(tau) h_k(tau) / N_k.
    double exactExcess(double tau, int k) const {
        const double dark = 1 + darkFraction / (1 - darkFraction) * std::exp(-std::fabs(tau) / darkTime);
        return dark * FilteredSample::focusShape(std::fabs(tau), diffusionTime[k], kappa) / molecules[k];
    }
};

// The exact filters undo the mixture on the theory's own terms: each picks its
// pattern and no other, so the components' G are 1 + X h_k / N_k and the
// cross is flat; a wrong lifetime leaves kind 2 in component 1.
TEST(FilteredTheory, OfTheTrueDecaysSeparatesTheKinds) {
    const TwoKinds sample;
    const FilteredSample exact = sample.filtered(sample.lifetime, kMicroStep);
    const std::vector<Pattern> truth = sample.patterns(sample.lifetime, kMicroStep);
    for (int d = 0; d < 2; ++d) {
        for (int k = 0; k < 2; ++k) {
            for (std::size_t j = 0; j < truth.size(); ++j) {
                EXPECT_NEAR(dot(exact.filter[d][k], truth[j]), k == static_cast<int>(j) ? 1 : 0, 1e-9)
                    << "detector " << d + 1 << " filter " << k + 1 << " pattern " << j + 1;
            }
        }
    }
    for (double tau : {1e-6, 2e-5, 3e-4, 1e-2}) {
        EXPECT_NEAR(exact.excess(tau, 0, 0), sample.exactExcess(tau, 0), 1e-9) << tau;
        EXPECT_NEAR(exact.excess(tau, 1, 1), sample.exactExcess(tau, 1), 1e-9) << tau;
        EXPECT_NEAR(exact.excess(tau, 0, 1), 0, 1e-9) << tau;
    }
    const double wrongLifetimes[2] = {1e-9, 2.5e-9};
    const FilteredSample wrong = sample.filtered(wrongLifetimes, kMicroStep);
    EXPECT_GT(std::fabs(wrong.excess(2e-5, 0, 1)), 0.02);
}

// One column of a correlation against the theory, in groups of 8 rows from
// 1 us to a fiftieth of the duration. The noise bound is that of the
// unweighted tests with weights in place of counts: the shot noise of the
// weighted channels, S_k S_l / (M_k M_l)^2 over the summed w (T - tau) of the
// rows (every photon adds its weight squared to the variance, S_k a second,
// against the mean weight M_k a second), and the slow noise of the
// molecules' numbers, 2 / T integral of (g_kk g_ll + g_kl^2) (Bartlett).
struct Row {
    double tau, width, measured;
};
struct Comparison {
    int compared = 0;
    int farFromExact = 0;  // groups more than 10 sigma from the exact filters' G
};
Comparison compareColumn(const std::vector<Row>& rows, const FilteredSample& theory, int k, int l,
                         const std::function<double(double)>& exactExcess, double seconds, const std::string& what) {
    const auto excess = [&](double u, int x, int y) { return theory.excess(u, x, y); };
    const double numberNoise2 =
        2 *
        integrateToInfinity(
            [&](double u) { return excess(u, k, k) * excess(u, l, l) + excess(u, k, l) * excess(u, k, l); }, 200e-6) /
        seconds;
    const double shot = theory.squaredWeightRate(k) * theory.squaredWeightRate(l) /
                        (theory.weightRate(k) * theory.weightRate(k) * theory.weightRate(l) * theory.weightRate(l));
    constexpr int kGroup = 8;
    Comparison c;
    for (std::size_t i0 = 0; i0 + kGroup <= rows.size(); i0 += kGroup) {
        if (rows[i0].tau < 1e-6) {
            continue;  // the pulses' own structure, and photons moved within their period
        }
        if (rows[i0 + kGroup - 1].tau > seconds / 50) {
            break;
        }
        double measured = 0, expected = 0, exact = 0, span = 0;
        for (std::size_t i = i0; i < i0 + kGroup; ++i) {
            const double tau = rows[i].tau, w = rows[i].width;
            const auto triangle = [&](const std::function<double(double)>& g) {
                return integrate([&](double u) { return g(u) * (1 - std::fabs(u - tau) / w) / w; }, tau - w, tau + w,
                                 64) /
                       kGroup;
            };
            measured += rows[i].measured / kGroup;
            expected += triangle([&](double u) { return 1 + excess(u, k, l); });
            exact += triangle([&](double u) { return 1 + exactExcess(u); });
            span += w * (seconds - tau);
        }
        const double sigma = std::sqrt(shot / span + numberNoise2);
        EXPECT_NEAR(measured, expected, 6 * sigma)
            << what << " component " << k + 1 << "x" << l + 1 << " at " << rows[i0].tau << " s";
        ++c.compared;
        c.farFromExact += std::fabs(expected - exact) > 10 * sigma;
    }
    return c;
}

struct FilterCase {
    const char* name;
    double assumed[2];  // the lifetimes the filters are built from; 0: no filters
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

const FilterCase kFilterCases[] = {{"trueLifetimes", {1e-9, 4e-9}}, {"wrongLifetime2", {1e-9, 2.5e-9}}};
// The detectors' own counts: the mixture that the filters undo.
const FilterCase kNoFilters = {"noFilters", {0, 0}};

// The columns of quad mode's first kind: ch1xch1, ch2xch2, ch1xch2, ch2xch1.
constexpr int kColumns[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};

void expectColumns(const FilterCase& c, const TwoKinds& sample, const FilteredSample& theory,
                   const std::function<std::vector<Row>(int column)>& rowsOf, const std::string& what) {
    const bool exactFilters = c.assumed[1] == sample.lifetime[1];
    int far = 0;
    for (int col = 0; col < 4; ++col) {
        const int k = kColumns[col][0], l = kColumns[col][1];
        const std::function<double(double)> exact = [&, k, l](double u) {
            return k == l ? sample.exactExcess(u, k) : 0.0;
        };
        const Comparison got = compareColumn(rowsOf(col), theory, k, l, exact, kDuration, what + " " + c.name);
        EXPECT_GE(got.compared, 8) << what;
        far += got.farFromExact;
    }
    if (exactFilters) {
        EXPECT_EQ(far, 0) << what << ": the general formula is the exact one for the true lifetimes";
    } else {
        // The test tells the two apart: the wrong filters' G (or the
        // unweighted one) lies far from the exact filters' where it is measured.
        EXPECT_GE(far, 4) << what << ": this theory is too close to the exact filters' to tell";
    }
}

// The photons' weighted counts in bins of 2 us, correlated at the lags of a
// multi-tau layout of 8 lags per stage (16 in the first), each stage's bins
// twice the width of the last's, normalised as the module does: the sum of
// products over the pairs, times their number, over the two channels' sums
// over the same pairs.
class WeightedPhotons : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WeightedPhotons, CorrelateAsTheFilteredTheorySays) {
    const FilterCase& c = GetParam();
    const TwoKinds sample;
    SampleSettings settings;
    ASSERT_EQ(virtual_correlator::parseSampleSettings(sample.settingsText().c_str(), settings), "");
    const FilteredSample theory = sample.filtered(c.assumed, kMicroStep);
    constexpr std::int64_t kBinFine = 1280;  // 2 us
    const std::int64_t end = std::llround(kDuration / kFineBin);
    std::vector<double> weights[2];
    for (auto& w : weights) {
        w.assign(static_cast<std::size_t>(end / kBinFine), 0.0);
    }
    PhotonSource source(settings, 4049);
    std::vector<Photon> photons;
    const std::int64_t piece = std::llround(0.05 / kFineBin);
    for (std::int64_t t = piece; t <= end; t += piece) {
        photons.clear();
        source.emitUntil(t, photons);
        for (const Photon& p : photons) {
            const auto bin = static_cast<std::size_t>(p.fineTime / kBinFine);
            if (bin < weights[0].size()) {
                for (int k = 0; k < 2; ++k) {
                    weights[k][bin] += theory.filter[p.detector][k][static_cast<std::size_t>(p.microTime)];
                }
            }
        }
    }
    std::vector<Row> rows[4];
    double width = static_cast<double>(kBinFine) * kFineBin;
    for (int stage = 0; weights[0].size() > 64; ++stage) {
        const std::size_t n = weights[0].size();
        for (std::size_t lag = stage == 0 ? 1 : 8; lag < 16; ++lag) {
            for (int col = 0; col < 4; ++col) {
                const std::vector<double>&a = weights[kColumns[col][0]], &b = weights[kColumns[col][1]];
                double products = 0, first = 0, second = 0;
                for (std::size_t i = 0; i + lag < n; ++i) {
                    products += a[i] * b[i + lag];
                    first += a[i];
                    second += b[i + lag];
                }
                const double pairs = static_cast<double>(n - lag);
                rows[col].push_back({static_cast<double>(lag) * width, width, products * pairs / (first * second)});
            }
        }
        for (auto& w : weights) {
            for (std::size_t i = 0; 2 * i + 1 < n; ++i) {
                w[i] = w[2 * i] + w[2 * i + 1];
            }
            w.resize(n / 2);
        }
        width *= 2;
    }
    expectColumns(
        c, sample, theory, [&](int col) { return rows[col]; }, "weighed here");
}

INSTANTIATE_TEST_SUITE_P(Filters, WeightedPhotons, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A recording of the sample (made once), replayed with the filters, written
// as the file the `filters` key reads, in quad mode: every column against the
// theory; and without filters, the detectors' own correlation.
const std::string& twoKindsRecording() {
    // Removed when the test program ends.
    struct TemporaryFile {
        std::string path;
        ~TemporaryFile() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    };
    static const TemporaryFile recorded{[] {
        const std::string p = temporaryPath("two-kinds.ptu");
        std::filesystem::remove(p);
        const TwoKinds sample;
        SampleSettings settings;
        EXPECT_EQ(virtual_correlator::parseSampleSettings(sample.settingsText().c_str(), settings), "");
        std::string reason;
        auto recording =
            virtual_correlator::PtuRecording::create(p, settings.pulses.periodFine(), sample.settingsText(), reason);
        EXPECT_TRUE(recording) << reason;
        if (!recording) {
            return p;
        }
        PhotonSource source(settings, 8117);
        std::vector<Photon> photons;
        const std::int64_t end = std::llround(kDuration / kFineBin), piece = std::llround(0.05 / kFineBin);
        for (std::int64_t t = piece; t <= end; t += piece) {
            photons.clear();
            source.emitUntil(t, photons);
            EXPECT_TRUE(recording->write(photons.data(), photons.size())) << recording->problem();
        }
        EXPECT_TRUE(recording->finish(end)) << recording->problem();
        return p;
    }()};
    return recorded.path;
}

void expectReplay(const FilterCase& c) {
    const TwoKinds sample;
    const std::string& path = twoKindsRecording();
    std::string reason;
    const auto file = virtual_correlator::PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    const double step = file->microResolution();
    ASSERT_NEAR(step, kMicroStep, 1e-6 * kMicroStep);
    ASSERT_EQ(std::lround(kPeriod / step), kMicroPerPeriod);
    const FilteredSample theory = sample.filtered(c.assumed, step);
    std::string text = "source=file pace=fast file=\"" + path + "\"";
    if (c.assumed[0] > 0) {
        const std::string filters = temporaryPath(std::string("filters-") + c.name + ".txt");
        ASSERT_TRUE(writeFiltersFile(filters, step, theory.filter));
        text += " filters=\"" + filters + "\"";
    }
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, text);
    DeviceReadout r;
    for (int i = 0; i < 6000; ++i) {
        r = dev.read();
        ASSERT_TRUE(r.ok) << "the start was refused: " << text;
        if (r.scalar >= static_cast<float>(kDuration) * 0.999f) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    dev.stop();
    ASSERT_GE(r.scalar, static_cast<float>(kDuration) * 0.999f) << "the replay did not reach the file's end";
    const std::vector<double> axis = lagAxis(kQuadMode);
    expectColumns(
        c, sample, theory,
        [&](int col) {
            std::vector<Row> rows;
            for (int i = 0; i < kQuadMode.lags; ++i) {
                rows.push_back({axis[static_cast<std::size_t>(i)], channelWidth(axis, static_cast<std::size_t>(i)),
                                normalised(r, kQuadMode, col, i)});
            }
            return rows;
        },
        "replayed");
}

// The recording and the comparison on their own: the replay without filters
// is the general formula with weights 1 on each detector's own channel.
TEST(UnfilteredReplay, GivesTheMixturesCorrelation) { expectReplay(kNoFilters); }

class FilteredReplay : public ::testing::TestWithParam<FilterCase> {};

// The `filters` key: input channel k is component k.
TEST_P(FilteredReplay, GivesTheFilteredTheoryInEveryColumn) { expectReplay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Filters, FilteredReplay, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
