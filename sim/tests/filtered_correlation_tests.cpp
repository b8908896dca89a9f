// Lifetime filters (FLCS) on the two-kind pulsed sample against the exact
// theory of docs/virtual-correlator.md, "Lifetime filters": filters built from
// the true decays pick each kind's own correlation 1 + X h_k / N_k out of the
// mixture, with a flat cross-correlation; filters built from a wrong lifetime
// give the general formula's value instead; here on the photons weighed in the
// test (the theory and the sample), filtered_replay_tests.cpp through the
// correlator's `filters` key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "lifetime_filter_theory.h"
#include "photon_source.h"
#include "sample_settings.h"
#include "two_kind_filtering.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::Photon;
using virtual_correlator::PhotonSource;
using virtual_correlator::SampleSettings;

// The exact filters undo the mixture on the theory's own terms: each picks its
// pattern and no other, so the components' G are 1 + X h_k / N_k and the
// cross is flat; a wrong lifetime leaves kind 2 in component 1.
TEST(FilteredTheory, OfTheTrueDecaysSeparatesTheKinds) {
    const TwoKinds sample;
    const FilteredSample exact = sample.filtered(sample.lifetime, kFilterMicroStep);
    const std::vector<Pattern> truth = sample.patterns(sample.lifetime, kFilterMicroStep);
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
    const FilteredSample wrong = sample.filtered(wrongLifetimes, kFilterMicroStep);
    EXPECT_GT(std::fabs(wrong.excess(2e-5, 0, 1)), 0.02);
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
    const FilteredSample theory = sample.filtered(c.assumed, kFilterMicroStep);
    constexpr std::int64_t kBinFine = 1280;  // 2 us
    const std::int64_t end = std::llround(kFilteredDuration / kFineBin);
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
}  // namespace
}  // namespace virtual_correlator_test
