// Real detectors against theory: the dead-time gap and the recovery after it
// and the afterpulsing term in the auto-correlation, neither in the
// cross-correlation; and detector 2's delay shifting the cross-correlations in
// opposite directions, exact for a pulsed source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "raw_sum_reference.h"

namespace virtual_correlator_test {
namespace {

DeviceReadout measure(const CorrelatorMode& mode, int kind, const std::string& text) {
    VirtualDevice& dev = VirtualDevice::instance();
    EXPECT_EQ(dev.initialize(mode.initializationCode), 1);
    dev.start(kind, 80, 1, text.c_str());
    return dev.read();
}

// Lag of row i in 1.5625 ns bins and the width of its bins.
std::int64_t lagBins(const std::vector<double>& axis, int i) {
    return std::llround(axis[static_cast<std::size_t>(i)] / kFineBin);
}
std::int64_t widthBins(const std::vector<double>& axis, int i) {
    return std::llround(channelWidth(axis, static_cast<std::size_t>(i)) / kFineBin);
}

TEST(DeadTime, LeavesAGapInTheAutoCorrelationAndARiseAfterItButNoneAcross) {
    const double rate = 1e6, seconds = 2;
    const std::int64_t dead = 32;  // 50 ns in 1.5625 ns bins
    char text[256];
    std::snprintf(text, sizeof text, "source=constant rate=%g deadTime=50e-9 seed=11 clock=virtual step=%g", rate,
                  seconds);
    const DeviceReadout r = measure(kQuadMode, 0, text);  // ch1xch1, ch2xch2, ch1xch2, ch2xch1
    ASSERT_TRUE(r.ok);
    const std::vector<double> axis = lagAxis(kQuadMode);

    // Poisson photons binned at 1.5625 ns; after a count the detector counts
    // the first photon at least `dead` bins later: its next count lies
    // dead + j bins on with probability (1 - q) q^j, q = exp(-rate * bin).
    const double q = std::exp(-rate * kFineBin);
    const double countsPerBin = 1 / (static_cast<double>(dead) + q / (1 - q));
    const double totalBins = seconds / kFineBin;
    for (int col = 0; col < 2; ++col) {
        const double counts = r.denomFirst[static_cast<std::size_t>(col * kQuadMode.lags)];  // all but the last bin
        EXPECT_NEAR(counts / seconds, countsPerBin / kFineBin, 5 * std::sqrt(counts) / seconds)
            << "counted rate of detector " << col + 1 << ", rate / (1 + rate * dead time)";
    }
    for (int i = 0; i < 2 * kQuadMode.lagsPerStage; ++i) {  // the first block: bins of 1.5625 ns
        const std::int64_t m = lagBins(axis, i);
        const double pairs = countsPerBin * countsPerBin * totalBins;
        for (int col = 0; col < 2; ++col) {
            const std::size_t at = static_cast<std::size_t>(col * kQuadMode.lags + i);
            if (m < dead) {
                EXPECT_EQ(r.numerator[at], 0) << "no two counts closer than the dead time, lag " << m;
            } else {
                const double expected = (1 - q) * std::pow(q, static_cast<double>(m - dead)) / countsPerBin;
                EXPECT_NEAR(normalised(r, kQuadMode, col, i), expected, 5 * std::sqrt(expected / pairs))
                    << "column " << col << " lag " << m;
            }
        }
        for (int col = 2; col < 4; ++col) {
            EXPECT_NEAR(normalised(r, kQuadMode, col, i), 1.0, 5 / std::sqrt(pairs))
                << "independent detectors: no dead-time gap across, column " << col << " lag " << m;
        }
    }
}

// Afterpulses after a count with probability p, floor(E * a) bins later (E
// exponential, a the mean delay in bins). The pairs of a count and its
// afterpulse add p P(delta) to the bin-pair density, P(delta) = exp(-delta/a)
// - exp(-(delta + 1)/a); a row of bins of width w at lag m w sees each delay
// delta with the weight 1 - |delta - m w| / w.
double afterpulseG(double p, double a, double primaryPerBin, std::int64_t lag, std::int64_t width) {
    double weight = 0;
    for (std::int64_t delta = std::max<std::int64_t>(0, lag - width + 1); delta < lag + width; ++delta) {
        const double share = 1 - std::fabs(static_cast<double>(delta - lag)) / static_cast<double>(width);
        weight += share * (std::exp(-static_cast<double>(delta) / a) - std::exp(-static_cast<double>(delta + 1) / a));
    }
    return 1 + p * weight / (primaryPerBin * static_cast<double>(width) * (1 + p) * (1 + p));
}

TEST(Afterpulsing, AddsItsDecayToTheAutoCorrelationOfItsDetectorOnly) {
    const double rate = 2e5, seconds = 5, p = 0.05, meanDelay = 200e-9;
    char text[256];
    std::snprintf(text, sizeof text,
                  "source=constant rate=%g afterpulsing1=%g afterpulseTime1=%g seed=12 clock=virtual step=%g", rate, p,
                  meanDelay, seconds);
    const DeviceReadout r = measure(kQuadMode, 0, text);
    ASSERT_TRUE(r.ok);
    const std::vector<double> axis = lagAxis(kQuadMode);
    const double a = meanDelay / kFineBin, primaryPerBin = rate * kFineBin;
    int compared = 0;
    for (int i = 0; i < kQuadMode.lags && axis[static_cast<std::size_t>(i)] < 20 * meanDelay; ++i) {
        const std::int64_t m = lagBins(axis, i), w = widthBins(axis, i);
        const double rate1 = rate * (1 + p);
        for (int col = 0; col < 4; ++col) {
            const double rateDirect = col == 1 || col == 3 ? rate : rate1;
            const double rateDelayed = col == 1 || col == 2 ? rate : rate1;
            const double pairs = rateDirect * rateDelayed * static_cast<double>(w) * kFineBin * seconds;
            const double expected = col == 0 ? afterpulseG(p, a, primaryPerBin, m, w) : 1.0;
            EXPECT_NEAR(normalised(r, kQuadMode, col, i), expected, 5 * std::sqrt(expected / pairs))
                << "column " << col << " lag " << m << " bins of " << w;
        }
        ++compared;
    }
    EXPECT_GT(compared, 40);
    EXPECT_GT(normalised(r, kQuadMode, 0, 0), 1.5) << "the afterpulsing term is plain at short lags";
}

struct DelayCase {
    const char* name;
    double delay2;  // s
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DetectorDelay : public testing::TestWithParam<DelayCase> {};

// One photon on each detector every period; detector 2's arrive `delay2` later.
TEST_P(DetectorDelay, ShiftsTheCrossCorrelationsApartExactly) {
    const std::int64_t period = 1000, delay = std::llround(GetParam().delay2 / kFineBin);
    const std::int64_t duration = 3000 * period + 17;
    char text[256];
    std::snprintf(text, sizeof text, "source=pulsed period=%.17g delay2=%.17g clock=virtual step=%.17g",
                  static_cast<double>(period) * kFineBin, GetParam().delay2, static_cast<double>(duration) * kFineBin);
    const DeviceReadout r = measure(kQuadMode, 0, text);
    ASSERT_TRUE(r.ok);

    std::vector<std::int64_t> first, second;
    for (std::int64_t t = 0; t < duration; t += period) {
        const std::int64_t t1 = delay < 0 ? t - delay : t, t2 = delay > 0 ? t + delay : t;
        if (t1 < duration) {
            first.push_back(t1);
        }
        if (t2 < duration) {
            second.push_back(t2);
        }
    }
    const std::vector<double> axis = lagAxis(kQuadMode);
    std::vector<virtual_correlator::LagRow> rows;
    for (int i = 0; i < kQuadMode.lags; ++i) {
        rows.push_back({widthBins(axis, i), lagBins(axis, i)});
    }
    const virtual_correlator::RawSums want =
        virtual_correlator::rawSumsFromDefinition(rows, {first, second}, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, duration);
    const auto entries = static_cast<std::ptrdiff_t>(want.numerator.size());
    auto front = [&](const std::vector<double>& v, std::ptrdiff_t n) {
        return std::vector<double>(v.begin(), v.begin() + n);
    };
    EXPECT_EQ(front(r.numerator, entries), want.numerator);
    EXPECT_EQ(front(r.denomFirst, entries), want.denomFirst);
    EXPECT_EQ(front(r.denomSecond, entries), want.denomSecond);
    EXPECT_EQ(front(r.lagWeight, kQuadMode.lags), want.lagWeight);
    // The delay tells the directions apart: ch1xch2 and ch2xch1 differ.
    const auto lags = static_cast<std::ptrdiff_t>(kQuadMode.lags);
    EXPECT_NE(std::vector<double>(r.numerator.begin() + 2 * lags, r.numerator.begin() + 3 * lags),
              std::vector<double>(r.numerator.begin() + 3 * lags, r.numerator.begin() + 4 * lags));
}

INSTANTIATE_TEST_SUITE_P(Delays, DetectorDelay,
                         testing::Values(DelayCase{"Detector2Later", 30 * kFineBin},
                                         DelayCase{"Detector2Earlier", -48 * kFineBin}),
                         [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
