// The correlator of weighted photons (lifetime filters) against the raw sums
// from their definition with weights, in every mode's layout, with negative
// and fractional weights, photons sharing a time, micro bins past the
// filters' table; against MultiTauCorrelator itself when the weights pick
// the detectors; and its turns on runs of time and its stage ranges, which
// must add up to the sums of one correlator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "multi_tau_correlator.h"
#include "photon_source.h"
#include "raw_sum_reference.h"
#include "weighted_multi_tau_correlator.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::MicroTimeFilters;
using virtual_correlator::MultiTauCorrelator;
using virtual_correlator::Photon;
using virtual_correlator::PhotonCorrelator;
using virtual_correlator::RawSums;
using virtual_correlator::StageRange;
using virtual_correlator::WeightedMultiTauCorrelator;

constexpr std::size_t kFilterBins = 40;
constexpr std::int32_t kMicroBinsDrawn = 48;  // some past the filters' table: weight 0

// Photons in bursts with gaps of every scale; within a burst several often
// share a time, on one detector or on both.
std::vector<Photon> burstyPhotons(std::int64_t end, std::uint64_t seed) {
    virtual_correlator::RandomStream random(seed);
    std::vector<Photon> photons;
    std::int64_t t = 2;
    while (t < end) {
        const int burst = 1 + static_cast<int>(random.next() % 30);
        for (int i = 0; i < burst && t < end; ++i) {
            const int shared = 1 + static_cast<int>(random.next() % 3);
            for (int j = 0; j < shared; ++j) {
                photons.push_back({t, static_cast<int>(random.next() % 2),
                                   static_cast<std::int32_t>(random.next() % kMicroBinsDrawn)});
            }
            t += static_cast<std::int64_t>(random.next() % 20);  // 0: the same time again
        }
        t += static_cast<std::int64_t>(random.next() % (std::uint64_t{1} << (random.next() % 20)));
    }
    return photons;
}

// The photons with dense stretches added around each of `centres` (a
// photon every 0 to 5 steps for 2000 steps either side): where runs of time
// meet and just before readouts, so that pairs cross the runs' edges and the
// incomplete bins of a readout hold photons.
std::vector<Photon> withDenseStretches(std::vector<Photon> photons, const std::vector<std::int64_t>& centres,
                                       std::uint64_t seed) {
    virtual_correlator::RandomStream random(seed);
    for (std::int64_t c : centres) {
        for (std::int64_t t = std::max<std::int64_t>(c - 2000, 0); t < c + 2000;
             t += static_cast<std::int64_t>(random.next() % 6)) {
            photons.push_back(
                {t, static_cast<int>(random.next() % 2), static_cast<std::int32_t>(random.next() % kMicroBinsDrawn)});
        }
    }
    std::stable_sort(photons.begin(), photons.end(),
                     [](const Photon& a, const Photon& b) { return a.fineTime < b.fineTime; });
    return photons;
}

// Weights from -1.5 to 2.5 in steps that no sum of few keeps whole.
std::shared_ptr<MicroTimeFilters> randomFilters(std::uint64_t seed) {
    virtual_correlator::RandomStream random(seed);
    auto f = std::make_shared<MicroTimeFilters>(kFilterBins, 0.0);
    for (int d = 0; d < 2; ++d) {
        for (int ch = 0; ch < 2; ++ch) {
            for (std::size_t m = 0; m < kFilterBins; ++m) {
                f->weight(d, ch, m) = -1.5 + 4.0 * random.uniform() + (m % 7 == 0 ? 0.0 : 1.0 / 3.0);
            }
        }
    }
    f->weight(0, 1, 3) = 0;  // a photon that counts on one channel only
    f->weight(1, 0, 5) = 0;
    f->weight(1, 1, 5) = 0;  // ... and one on none
    return f;
}

std::shared_ptr<MicroTimeFilters> filtersOf(double d0ch0, double d0ch1, double d1ch0, double d1ch1) {
    auto f = std::make_shared<MicroTimeFilters>(kMicroBinsDrawn, 0.0);
    for (std::size_t m = 0; m < f->bins; ++m) {
        f->weight(0, 0, m) = d0ch0;
        f->weight(0, 1, m) = d0ch1;
        f->weight(1, 0, m) = d1ch0;
        f->weight(1, 1, m) = d1ch1;
    }
    return f;
}

struct Layout {
    const char* name;
    int lagsPerStage, lags;
    std::vector<ColumnChannels> columns;
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

const std::vector<Layout> kLayouts = {
    {"singleAuto", 32, 1120, {{0, 0}}},
    {"singleCross", 32, 1120, {{0, 1}}},
    {"dualAuto", 16, 624, {{0, 0}, {1, 1}}},
    {"dualCross", 16, 624, {{0, 1}, {1, 0}}},
    {"quad", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}},
    {"quadCross", 8, 288, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}},
};

RawSums readAll(const PhotonCorrelator& c, std::int64_t t) {
    RawSums r(static_cast<std::size_t>(c.columnCount()), static_cast<std::size_t>(c.lagCount()));
    c.readRawSums(t, r.numerator.data(), r.lagWeight.data(), r.denomFirst.data(), r.denomSecond.data());
    return r;
}

// Every sum within `relative` of the magnitudes of what the correlator adds
// and takes away for it: the weighted sums are doubles in another order.
// `scale` holds the sums of |weights| with every bin complete: for a
// numerator all its pairs, those of the incomplete bin included (counted,
// then taken out); for the denominators, which are a channel's total less
// its first or last bins, the channel's whole total (row 0).
void expectNear(const RawSums& want, const RawSums& got, const RawSums& scale, double relative,
                const std::string& what) {
    ASSERT_EQ(want.numerator.size(), got.numerator.size());
    EXPECT_EQ(want.lagWeight, got.lagWeight) << what;
    const std::size_t rows = want.lagWeight.size();
    int reported = 0;
    for (std::size_t i = 0; i < want.numerator.size() && reported < 5; ++i) {
        const std::size_t total = i / rows * rows;
        const struct {
            const char* name;
            double want, got, scale;
        } sums[] = {{"numerator", want.numerator[i], got.numerator[i], scale.numerator[i]},
                    {"denomFirst", want.denomFirst[i], got.denomFirst[i], scale.denomFirst[total]},
                    {"denomSecond", want.denomSecond[i], got.denomSecond[i], scale.denomSecond[total]}};
        for (const auto& s : sums) {
            if (!(std::fabs(s.got - s.want) <= relative * s.scale + 1e-300)) {
                ADD_FAILURE() << what << ": " << s.name << " column " << i / rows << " row " << i % rows << " is "
                              << s.got << ", wants " << s.want << " (scale " << s.scale << ")";
                ++reported;
            }
        }
    }
}

std::shared_ptr<MicroTimeFilters> magnitudes(const MicroTimeFilters& f) {
    auto a = std::make_shared<MicroTimeFilters>(f);
    for (MicroTimeFilters::Pair& p : a->pairs) {
        p.channel[0] = std::fabs(p.channel[0]);
        p.channel[1] = std::fabs(p.channel[1]);
    }
    return a;
}

// The weighted sums of the photons from their definition, and their scale
// (the same with every weight's magnitude, all bins complete).
struct Definition {
    RawSums sums, scale;
};
Definition definitionOf(const Layout& l, const std::vector<Photon>& photons, const MicroTimeFilters& filters,
                        std::int64_t t) {
    const MultiTauCorrelator layout(l.lagsPerStage, l.lags, l.columns);
    const auto rows = lagRowsOf(layout);
    return {
        rawSumsFromDefinition(rows, weightedChannels(photons, filters), l.columns, t),
        rawSumsFromDefinition(rows, weightedChannels(photons, *magnitudes(filters)), l.columns, std::int64_t{1} << 50)};
}

// Tolerance of every comparison of weighted sums summed in different orders:
// 1e-12 of the sum of the terms' magnitudes (a few thousand terms, each
// addition off by at most 2^-53 of what it adds up).
constexpr double kTolerance = 1e-12;

class WeightedCorrelator : public ::testing::TestWithParam<Layout> {};

// Every row at a few readout times, at expected rates that put the hand-over
// from photon to binned stages low and high.
TEST_P(WeightedCorrelator, GivesTheWeightedSumsOfTheDefinition) {
    const Layout& l = GetParam();
    const std::vector<Photon> photons =
        withDenseStretches(burstyPhotons(3'000'000, 7), {1'000'003, 2'097'152, 3'000'000}, 8);
    const auto filters = randomFilters(11);
    for (double rate : {0.3, 1e-4}) {
        WeightedMultiTauCorrelator c(l.lagsPerStage, l.lags, l.columns, filters, rate);
        std::size_t fed = 0;
        for (std::int64_t t : {std::int64_t{1'000'003}, std::int64_t{2'097'152}, std::int64_t{3'000'000}}) {
            const std::size_t until = static_cast<std::size_t>(
                std::partition_point(photons.begin(), photons.end(), [t](const Photon& p) { return p.fineTime < t; }) -
                photons.begin());
            // In uneven pieces, as slices come.
            while (fed < until) {
                const std::size_t n = std::min<std::size_t>(until - fed, 1 + fed % 1500);
                c.addPhotons(photons.data() + fed, n);
                fed += n;
            }
            c.completeUntil(t);
            const std::vector<Photon> before(photons.begin(), photons.begin() + static_cast<std::ptrdiff_t>(until));
            const Definition d = definitionOf(l, before, *filters, t);
            expectNear(d.sums, readAll(c, t), d.scale, kTolerance,
                       std::string(l.name) + " at rate " + std::to_string(rate) + ", t " + std::to_string(t) +
                           ", photon stages " + std::to_string(c.photonStageCount()));
        }
    }
}

// Weights that put each detector on its own channel are counts: the sums are
// MultiTauCorrelator's to the bit (whole numbers, exact in any order). All
// weights 1 put every photon on both channels: the counts of the photons
// each seen by both detectors.
TEST_P(WeightedCorrelator, GivesTheCountsSumsForWeightsOfOne) {
    const Layout& l = GetParam();
    const std::vector<Photon> photons = burstyPhotons(2'000'000, 5);
    std::vector<Photon> onBoth;
    for (const Photon& p : photons) {
        onBoth.push_back({p.fineTime, 0, p.microTime});
        onBoth.push_back({p.fineTime, 1, p.microTime});
    }
    for (double rate : {0.3, 1e-4}) {
        const struct {
            const char* name;
            std::shared_ptr<MicroTimeFilters> filters;
            const std::vector<Photon>& counted;
        } cases[] = {{"detectors on their channels", filtersOf(1, 0, 0, 1), photons},
                     {"all weights 1", filtersOf(1, 1, 1, 1), onBoth}};
        for (const auto& w : cases) {
            WeightedMultiTauCorrelator weighted(l.lagsPerStage, l.lags, l.columns, w.filters, rate);
            MultiTauCorrelator counts(l.lagsPerStage, l.lags, l.columns, rate);
            weighted.addPhotons(photons.data(), photons.size());
            counts.addPhotons(w.counted.data(), w.counted.size());
            for (std::int64_t t : {std::int64_t{2'000'000}, std::int64_t{2'000'001}}) {
                weighted.completeUntil(t);
                counts.completeUntil(t);
                const RawSums got = readAll(weighted, t), want = readAll(counts, t);
                EXPECT_EQ(got.numerator, want.numerator) << l.name << ", " << w.name;
                EXPECT_EQ(got.lagWeight, want.lagWeight) << l.name << ", " << w.name;
                EXPECT_EQ(got.denomFirst, want.denomFirst) << l.name << ", " << w.name;
                EXPECT_EQ(got.denomSecond, want.denomSecond) << l.name << ", " << w.name;
            }
        }
    }
}

// As the measurement shares the work: correlators of the fine stages take
// runs of time in turns (each restarting with the photons of its lead-in
// before the run), one more correlates the coarse stages throughout, and the
// rows of each range add up; only the latest run's correlator takes away
// the last bins. The sum is the single correlator's, to rounding.
TEST_P(WeightedCorrelator, RunsInTurnsAndStageRangesAddUpToOneCorrelator) {
    const Layout& l = GetParam();
    const std::int64_t runLength = std::int64_t{1} << 19;  // a multiple of the widest fine bin
    // Read just after a run began: the last bins before the readout lie in
    // the run before, in its owner's photons and in the lead-in of the latest.
    const std::int64_t t = 11 * runLength + 777;
    std::vector<std::int64_t> edges;
    for (std::int64_t edge = runLength; edge <= t; edge += runLength) {
        edges.push_back(edge);
    }
    edges.push_back(t);
    std::vector<Photon> photons = withDenseStretches(burstyPhotons(t, 3), edges, 4);
    photons.erase(std::partition_point(photons.begin(), photons.end(), [&](const Photon& p) { return p.fineTime < t; }),
                  photons.end());
    const auto filters = randomFilters(13);
    for (double rate : {0.3, 1e-4}) {
        WeightedMultiTauCorrelator whole(l.lagsPerStage, l.lags, l.columns, filters, rate);
        const int fine = whole.photonStageCount() + 3;
        std::vector<std::unique_ptr<WeightedMultiTauCorrelator>> turns;
        for (int i = 0; i < 3; ++i) {
            turns.push_back(std::make_unique<WeightedMultiTauCorrelator>(l.lagsPerStage, l.lags, l.columns, filters,
                                                                         rate, StageRange{0, fine}));
        }
        WeightedMultiTauCorrelator coarse(l.lagsPerStage, l.lags, l.columns, filters, rate, StageRange{fine, 0});
        const std::int64_t leadIn = turns[0]->leadInSpan();
        ASSERT_LT(leadIn, runLength);
        whole.addPhotons(photons.data(), photons.size());
        coarse.addPhotons(photons.data(), photons.size());
        std::size_t owner = 0;
        for (std::int64_t t0 = 0; t0 < t; t0 += runLength) {
            owner = static_cast<std::size_t>(t0 / runLength) % turns.size();
            const auto at = [&](std::int64_t t) {
                return std::partition_point(photons.begin(), photons.end(),
                                            [t](const Photon& p) { return p.fineTime < t; });
            };
            const auto leadFrom = at(t0 - leadIn), from = at(t0), to = at(t0 + runLength);
            const std::vector<Photon> lead(leadFrom, from);
            turns[owner]->restartAt(t0, lead.data(), lead.size());
            turns[owner]->addPhotons(photons.data() + (from - photons.begin()), static_cast<std::size_t>(to - from));
        }
        RawSums sum(l.columns.size(), static_cast<std::size_t>(l.lags));
        const std::size_t rows = static_cast<std::size_t>(l.lags);
        const auto add = [&](const PhotonCorrelator& c, bool latest) {
            RawSums r(l.columns.size(), rows);
            c.readRawSums(t, r.numerator.data(), r.lagWeight.data(), r.denomFirst.data(), r.denomSecond.data(), latest);
            for (std::size_t c2 = 0; c2 < l.columns.size(); ++c2) {
                for (std::size_t row = static_cast<std::size_t>(c.firstRow());
                     row < static_cast<std::size_t>(c.endRow()); ++row) {
                    sum.numerator[c2 * rows + row] += r.numerator[c2 * rows + row];
                    sum.denomFirst[c2 * rows + row] += r.denomFirst[c2 * rows + row];
                    sum.denomSecond[c2 * rows + row] += r.denomSecond[c2 * rows + row];
                    sum.lagWeight[row] = r.lagWeight[row];
                }
            }
        };
        coarse.completeUntil(t);
        add(coarse, true);
        for (std::size_t i = 0; i < turns.size(); ++i) {
            turns[i]->completeUntil(t);
            add(*turns[i], i == owner);
        }
        whole.completeUntil(t);
        const Definition d = definitionOf(l, photons, *filters, t);
        expectNear(readAll(whole, t), sum, d.scale, kTolerance, std::string(l.name) + " in turns");
        expectNear(d.sums, sum, d.scale, kTolerance, std::string(l.name) + " in turns against the definition");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WeightedCorrelator, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
