// The simulated sample's generator itself: its exponential gaps against the
// exponential distribution, its molecules' stays against their survival
// functions, and its photons whatever the slices they are asked for in. The physics of the photons is judged through
// the device in correlation_tests and count_monitor_tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "photon_source.h"

namespace {

using namespace virtual_correlator;

// Chi-square over 512 bins of equal probability, and the tail beyond the
// ziggurat's base layer (r = 7.697, drawn by a path of its own) by its count
// and its mean excess, which is 1 for an exponential.
TEST(ZigguratExponential, DrawsTheExponentialDistribution) {
    const ZigguratExponential exponential;
    RandomStream random(4242);
    constexpr int kBins = 512;
    constexpr int kDraws = 10'000'000;
    constexpr double kTailStart = 7.69711747013104972;
    std::vector<double> counts(kBins, 0.0);
    double tailCount = 0, tailExcess = 0, sum = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double x = exponential.draw(random);
        ASSERT_GE(x, 0.0);
        sum += x;
        // P(X < x) = 1 - e^-x: the bin of equal probability that holds x.
        const int bin = static_cast<int>(-std::expm1(-x) * kBins);
        counts[static_cast<std::size_t>(bin < kBins ? bin : kBins - 1)] += 1;
        if (x >= kTailStart) {
            tailCount += 1;
            tailExcess += x - kTailStart;
        }
    }
    const double expected = static_cast<double>(kDraws) / kBins;
    double chi2 = 0;
    for (double c : counts) {
        chi2 += (c - expected) * (c - expected) / expected;
    }
    // 511 degrees of freedom: mean 511, standard deviation 32.
    EXPECT_LT(chi2, 511 + 5 * 32.0);
    EXPECT_GT(chi2, 511 - 5 * 32.0);
    EXPECT_NEAR(sum / kDraws, 1.0, 5 / std::sqrt(static_cast<double>(kDraws)));
    const double tailExpected = kDraws * std::exp(-kTailStart);
    EXPECT_NEAR(tailCount, tailExpected, 5 * std::sqrt(tailExpected));
    EXPECT_NEAR(tailExcess / tailCount, 1.0, 5 / std::sqrt(tailCount));
}

// The stays drawn for the molecules: the survival at the stay returned is the
// u asked for, over the structure parameters allowed and over u from the
// longest stays (u = 1e-300) to the shortest (u = 1), and longer stays for
// smaller u.
TEST(DwellQuantiles, HaveTheSurvivalAskedFor) {
    const auto shape = [](double x, double kappa2) { return 1 / ((1 + x) * std::sqrt(1 + x / kappa2)); };
    const auto decay = [](double x, double kappa2) { return 1 / (1 + x) + 0.5 / (kappa2 + x); };
    for (double kappa : {0.1, 1.0, 5.0, 1000.0}) {
        const double kappa2 = kappa * kappa;
        double previousWhole = 0, previousRest = 0;
        for (double u = 1; u > 1e-300; u *= u > 0.5 ? 0.9 : 0.5) {
            const double whole = dwellQuantile(u, kappa2), rest = residualDwellQuantile(u, kappa2);
            const double wholeSurvival = shape(whole, kappa2) * decay(whole, kappa2) / decay(0, kappa2);
            EXPECT_NEAR(wholeSurvival / u, 1.0, 1e-11) << "kappa " << kappa << ", u " << u << ": stay " << whole;
            EXPECT_NEAR(shape(rest, kappa2) / u, 1.0, 1e-11) << "kappa " << kappa << ", u " << u << ": rest " << rest;
            EXPECT_GE(whole, previousWhole);
            EXPECT_GE(rest, previousRest);
            previousWhole = whole;
            previousRest = rest;
        }
        EXPECT_EQ(dwellQuantile(1, kappa2), 0.0);
        EXPECT_EQ(residualDwellQuantile(1, kappa2), 0.0);
    }
}

struct SliceCase {
    const char* name;
    const char* settings;
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

std::vector<Photon> emitInSlices(const SampleSettings& s, std::int64_t endFine, std::uint64_t sliceSeed) {
    PhotonSource source(s, 17);
    std::vector<Photon> photons;
    if (sliceSeed == 0) {
        source.emitUntil(endFine, photons);
        return photons;
    }
    // Slices from a single bin to a few microseconds, some of them empty
    // (asked for twice), so that slices end inside gaps, on photons and
    // between molecule events.
    RandomStream lengths(sliceSeed);
    for (std::int64_t t = 0; t < endFine;) {
        t = std::min(endFine, t + static_cast<std::int64_t>(lengths.next() % 4000));
        source.emitUntil(t, photons);
    }
    return photons;
}

bool samePhotons(const std::vector<Photon>& a, const std::vector<Photon>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].fineTime != b[i].fineTime || a[i].detector != b[i].detector) {
            return false;
        }
    }
    return true;
}

class PhotonSourceSlices : public testing::TestWithParam<SliceCase> {};

TEST_P(PhotonSourceSlices, GiveTheSamePhotonsAsOneCallInTimeOrder) {
    SampleSettings s;
    ASSERT_EQ(parseSampleSettings(GetParam().settings, s), "");
    const std::int64_t endFine = std::llround(0.02 * kFineStepsPerSecond);
    const std::vector<Photon> whole = emitInSlices(s, endFine, 0);
    ASSERT_GT(whole.size(), 1000u);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        ASSERT_GE(whole[i].fineTime, i > 0 ? whole[i - 1].fineTime : 0) << "photon " << i;
        ASSERT_LT(whole[i].fineTime, endFine);
        ASSERT_TRUE(whole[i].detector == 0 || whole[i].detector == 1);
    }
    EXPECT_TRUE(samePhotons(whole, emitInSlices(s, endFine, 0))) << "the same seed, other photons";
    EXPECT_TRUE(samePhotons(whole, emitInSlices(s, endFine, 1))) << "sliced, other photons";
    EXPECT_TRUE(samePhotons(whole, emitInSlices(s, endFine, 2))) << "sliced, other photons";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PhotonSourceSlices,
    testing::Values(SliceCase{"Diffusion", "brightness=450000 background=100000"},
                    SliceCase{"ManyShortStays", "N=10 tauD=10e-6 brightness=50000 background=1000"},
                    SliceCase{"DarkState", "N=1 darkFraction=0.5 darkTime=2e-6 brightness=500000 background=0"},
                    SliceCase{"Constant", "source=constant rate=3e6"},
                    SliceCase{"Pulsed", "source=pulsed period=1e-6"}),
    [](const testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

// A detector without light of its own and without molecules gets nothing,
// the other one everything: the share of each photon's detector at its ends.
TEST(PhotonSource, ADetectorWithoutLightCountsNothing) {
    for (int dark = 0; dark < 2; ++dark) {
        SampleSettings s;
        ASSERT_EQ(parseSampleSettings(dark == 0 ? "brightness=0 background1=0 background2=1e6"
                                                : "brightness=0 background1=1e6 background2=0",
                                      s),
                  "");
        PhotonSource source(s, 3);
        std::vector<Photon> photons;
        source.emitUntil(std::llround(0.01 * kFineStepsPerSecond), photons);
        ASSERT_GT(photons.size(), 5000u);
        int onDark = 0;
        for (const Photon& p : photons) {
            onDark += p.detector == dark;
        }
        EXPECT_EQ(onDark, 0) << "detector " << dark + 1;
    }
}

}  // namespace
