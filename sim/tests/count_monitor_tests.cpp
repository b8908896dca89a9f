// Photon counting histogram and count-rate trace against theory (diffusion)
// and against exact counts (pulsed source).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "count_monitors.h"
#include "photon_source.h"
#include "interface/device_constants.h"

namespace virtual_correlator_test {
namespace {

constexpr std::int64_t kTraceWindowFine = std::int64_t{kTraceWindowTicks} * kFineStepsPerTick;

Sample twoDetectorSample() {
    Sample s;
    s.background[0] = 5e3;
    s.background[1] = 60e3;
    return s;
}

struct Moments {
    double bins = 0, mean = 0, variance = 0;
};

Moments momentsOf(const std::vector<double>& histogram, std::size_t offset) {
    Moments m;
    double s1 = 0, s2 = 0;
    for (std::size_t j = 0; j < kHistogramBins; ++j) {
        const double n = histogram[offset + j];
        m.bins += n;
        s1 += n * static_cast<double>(j);
        s2 += n * static_cast<double>(j) * static_cast<double>(j);
    }
    m.mean = s1 / m.bins;
    m.variance = s2 / m.bins - m.mean * m.mean;
    return m;
}

class HistogramMatchesTheory : public testing::TestWithParam<int> {};

// Ten one-second readouts; their differences are ten independent histograms,
// whose spread gives the statistical error of mean and Mandel Q.
TEST_P(HistogramMatchesTheory, MeanAndMandelQ) {
    const int binTicks = GetParam();
    const double binTime = binTicks * kTickSeconds;
    const Sample s = twoDetectorSample();
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('C'), 1);
    dev.start(0, binTicks, 1, s.settingsText() + " seed=99 clock=virtual step=1");
    constexpr int kBatches = 10;
    std::vector<DeviceReadout> reads;
    for (int b = 0; b < kBatches; ++b) {
        reads.push_back(dev.read());
        ASSERT_TRUE(reads.back().ok);
    }
    // Every complete bin is counted once.
    const std::int64_t binFine = binTicks * kFineStepsPerTick;
    const double allBins = static_cast<double>(std::llround(kBatches / kFineBin) / binFine);
    EXPECT_EQ(momentsOf(reads.back().histogram, 0).bins, allBins);
    EXPECT_EQ(momentsOf(reads.back().histogram, kHistogramBins).bins, allBins);

    for (int d = 0; d < 2; ++d) {
        const double mu = s.rate(d) * binTime;
        const double excess =
            2 / (binTime * binTime) *
            integrate([&](double t) { return (binTime - t) * (s.exactG(t, d, d) - 1); }, 0, binTime, kHistogramBins);
        const double q = mu * excess;  // variance / mean - 1
        double meanSum = 0, meanSq = 0, qSum = 0, qSq = 0;
        for (int b = 0; b < kBatches; ++b) {
            std::vector<double> h(reads[static_cast<std::size_t>(b)].histogram);
            if (b > 0) {
                for (std::size_t j = 0; j < h.size(); ++j) {
                    h[j] -= reads[static_cast<std::size_t>(b - 1)].histogram[j];
                }
            }
            const Moments m = momentsOf(h, kHistogramBins * static_cast<std::size_t>(d));
            const double qb = m.variance / m.mean - 1;
            meanSum += m.mean;
            meanSq += m.mean * m.mean;
            qSum += qb;
            qSq += qb * qb;
        }
        const double mean = meanSum / kBatches, meanQ = qSum / kBatches;
        const double sigmaMean = std::sqrt((meanSq / kBatches - mean * mean) / (kBatches - 1));
        const double sigmaQ = std::sqrt((qSq / kBatches - meanQ * meanQ) / (kBatches - 1));
        EXPECT_NEAR(mean, mu, 7.5 * sigmaMean) << "channel " << d + 1;
        EXPECT_NEAR(meanQ, q, 7.5 * sigmaQ) << "channel " << d + 1;
        EXPECT_GT(meanQ, 7.5 * sigmaQ) << "bunching must be visible, channel " << d + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(ShortAndLongBins, HistogramMatchesTheory, testing::Values(8, 8000),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Ticks"; });

// Every kind of molecule's light on each detector: the doubly labelled
// molecules with much crosstalk, the green-only ones dim on detector 2.
Sample twoColourWithCrosstalk() {
    Sample s = twoDetectorSample();
    s.twoColour = true;
    s.labelled[0] = 0.5;
    s.labelled[1] = 1;
    s.labelled[2] = 2;
    s.brightnessGreen = 70e3;
    s.brightnessRed = 20e3;
    s.crosstalk = 0.5;
    return s;
}

struct RateCase {
    const char* name;
    Sample sample;
};

// Printed as its name, so test names show it instead of raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class CountTrace : public testing::TestWithParam<RateCase> {};

TEST_P(CountTrace, MeanIsTheCountRate) {
    const Sample& s = GetParam().sample;
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('C'), 1);
    const double duration = 10;
    dev.start(0, 80, 1, s.settingsText() + " seed=5 clock=virtual step=10");
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    const double window = static_cast<double>(kTraceWindowFine) * kFineBin;
    const int windows = static_cast<int>(std::llround(duration / kFineBin) / kTraceWindowFine);
    ASSERT_EQ(r.traceLength, windows);
    for (int d = 0; d < 2; ++d) {
        const std::vector<float>& trace = d == 0 ? r.traceFirst : r.traceSecond;
        double sum = 0;
        for (int i = 0; i < windows; ++i) {
            sum += trace[static_cast<std::size_t>(i)];
        }
        const double rate = s.rate(d);
        // Counts per window: Poisson plus the molecule-number fluctuations.
        const double bunching = integrateToInfinity([&](double t) { return s.exactG(t, d, d) - 1; }, s.slowestTime());
        const double windowVariance = rate * window + rate * rate * 2 * window * bunching;
        EXPECT_NEAR(sum / windows / window, rate, 7.5 * std::sqrt(windowVariance / windows) / window)
            << "channel " << d + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, CountTrace,
                         testing::Values(RateCase{"OneColour", twoDetectorSample()},
                                         RateCase{"TwoColourWithCrosstalk", twoColourWithCrosstalk()}),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

std::int64_t pulsesBefore(std::int64_t t, std::int64_t period) { return (t + period - 1) / period; }

TEST(CountTraceWindows, KeepTheLatest512OldestFirst) {
    const std::int64_t period = 300001;  // does not divide the window: counts vary from window to window
    const std::int64_t windows = 600;
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    char text[200];
    std::snprintf(text, sizeof text, "source=pulsed period=%.17g clock=virtual step=%.17g",
                  static_cast<double>(period) * kFineBin, static_cast<double>(windows * kTraceWindowFine) * kFineBin);
    dev.start(1, 80, 1, text);
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.traceLength, 512);
    for (std::int64_t i = 0; i < 512; ++i) {
        const std::int64_t w = windows - 512 + i;
        const float expected = static_cast<float>(pulsesBefore((w + 1) * kTraceWindowFine, period) -
                                                  pulsesBefore(w * kTraceWindowFine, period));
        ASSERT_EQ(r.traceFirst[static_cast<std::size_t>(i)], expected) << "entry " << i;
        ASSERT_EQ(r.traceSecond[static_cast<std::size_t>(i)], expected) << "entry " << i;
    }
}

TEST(CountHistogram, PulsedSourceGivesExactCounts) {
    const std::int64_t period = 1000, binTicks = 3001, duration = 10'000'000;  // 1.5625 ns bins
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    char text[200];
    std::snprintf(text, sizeof text, "source=pulsed period=%.17g clock=virtual step=%.17g",
                  static_cast<double>(period) * kFineBin, static_cast<double>(duration) * kFineBin);
    dev.start(0, static_cast<int>(binTicks), 1, text);
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    const std::int64_t binFine = binTicks * kFineStepsPerTick;
    std::vector<double> expected(kHistogramBins);
    for (std::int64_t i = 0; i < duration / binFine; ++i) {
        expected[static_cast<std::size_t>(pulsesBefore((i + 1) * binFine, period) -
                                          pulsesBefore(i * binFine, period))] += 1;
    }
    for (std::size_t j = 0; j < kHistogramBins; ++j) {
        ASSERT_EQ(r.histogram[j], expected[j]) << "channel 1, entry " << j;
        ASSERT_EQ(r.histogram[kHistogramBins + j], expected[j]) << "channel 2, entry " << j;
    }
}

}  // namespace
// Every photon in the bin its time divides into, whether it lies in the
// same bin, the next, a few on (found without dividing) or far on, for
// narrow and wide bins, with readouts inside bins between the photons; the
// photons given one by one or in batches of any size.
TEST(CountHistogram, CountsEveryBinAsDividingTheTimesDoes) {
    for (const std::int64_t binFine : {std::int64_t{1}, std::int64_t{7}, std::int64_t{640}, std::int64_t{524280}}) {
        SCOPED_TRACE("bins of " + std::to_string(binFine) + " steps");
        virtual_correlator::RandomStream random(static_cast<std::uint64_t>(binFine));
        virtual_correlator::CountHistogram histogram(binFine), batched(binFine);
        std::vector<virtual_correlator::Photon> batch;
        const auto addBatch = [&] {
            for (std::size_t from = 0; from < batch.size();) {
                const std::size_t n = std::min<std::size_t>(batch.size() - from, 1 + random.next() % 3000);
                batched.addPhotons(batch.data() + from, n);
                from += n;
            }
            batch.clear();
        };
        std::int64_t t = 0, completed = 0;
        std::vector<double> want[2] = {std::vector<double>(kHistogramBins), std::vector<double>(kHistogramBins)};
        std::vector<std::int64_t> counts[2];
        for (int i = 0; i < 200000; ++i) {
            const std::uint64_t r = random.next();
            // Within the bin, up to six bins on, or far on.
            const std::int64_t bins = r % 8 == 0
                                          ? static_cast<std::int64_t>(random.next() % 7)
                                          : (r % 97 == 0 ? 20 + static_cast<std::int64_t>(random.next() % 5000) : 0);
            t += bins * binFine + static_cast<std::int64_t>(random.next() % static_cast<std::uint64_t>(binFine));
            const int detector = static_cast<int>((r >> 8) % 2);
            histogram.addPhoton(t, detector);
            batch.push_back({t, detector});
            const auto bin = static_cast<std::size_t>(t / binFine);
            for (auto& c : counts) {
                if (c.size() <= bin) {
                    c.resize(bin + 1);
                }
            }
            ++counts[detector][bin];
            if (i % 5000 == 0) {
                completed = std::max(completed, t);
                histogram.completeUntil(completed);
                addBatch();
                batched.completeUntil(completed);
            }
        }
        histogram.completeUntil(t + 1);
        addBatch();
        batched.completeUntil(t + 1);
        const std::int64_t complete = (t + 1) / binFine;  // bins wholly before t + 1
        for (int d = 0; d < 2; ++d) {
            for (std::int64_t b = 0; b < complete; ++b) {
                const std::int64_t n =
                    b < static_cast<std::int64_t>(counts[d].size()) ? counts[d][static_cast<std::size_t>(b)] : 0;
                want[d][static_cast<std::size_t>(std::min<std::int64_t>(n, kHistogramBins - 1))] += 1;
            }
        }
        std::vector<double> got[2] = {std::vector<double>(kHistogramBins), std::vector<double>(kHistogramBins)};
        histogram.read(got[0].data(), got[1].data());
        EXPECT_EQ(got[0], want[0]);
        EXPECT_EQ(got[1], want[1]);
        batched.read(got[0].data(), got[1].data());
        EXPECT_EQ(got[0], want[0]) << "in batches";
        EXPECT_EQ(got[1], want[1]) << "in batches";
    }
}

// The trace's windows count the same photons given one by one or in
// batches, batches that reach over one window, several, or a long gap.
TEST(CountTraceWindows, CountTheSamePhotonsInBatchesAsOneByOne) {
    virtual_correlator::RandomStream random(5);
    virtual_correlator::CountTrace single, batched;
    std::vector<virtual_correlator::Photon> photons;
    std::int64_t t = 0;
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t r = random.next();
        t += r % 50000 == 0 ? static_cast<std::int64_t>(random.next() % (600 * kTraceWindowFine))
                            : static_cast<std::int64_t>(random.next() % 3000);
        photons.push_back({t, static_cast<int>((r >> 8) % 2)});
        single.addPhoton(t, photons.back().detector);
    }
    for (std::size_t from = 0; from < photons.size();) {
        const std::size_t n = std::min<std::size_t>(photons.size() - from, 1 + random.next() % 70000);
        batched.addPhotons(photons.data() + from, n);
        from += n;
    }
    single.completeUntil(t + kTraceWindowFine);
    batched.completeUntil(t + kTraceWindowFine);
    std::vector<float> want[2] = {std::vector<float>(512), std::vector<float>(512)};
    std::vector<float> got[2] = {std::vector<float>(512), std::vector<float>(512)};
    const int n = single.read(want[0].data(), want[1].data());
    ASSERT_EQ(batched.read(got[0].data(), got[1].data()), n);
    ASSERT_GT(n, 100);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
}

}  // namespace virtual_correlator_test
