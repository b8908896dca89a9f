// The multi-tau correlator itself against the definition of the raw sums, for
// every choice of where photon-pair stages hand over to binned stages.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "multi_tau_correlator.hpp"
#include "photon_source.hpp"
#include "raw_sum_reference.hpp"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::ChannelPair;
using virtual_correlator::MultiTauCorrelator;
using virtual_correlator::Photon;
using virtual_correlator::RawSums;

// Every row from its definition, on the correlator's own layout.
RawSums definition(const MultiTauCorrelator& layout, const std::vector<ChannelPair>& columns,
                   const std::vector<Photon>& photons, std::int64_t now) {
    std::vector<std::vector<std::int64_t>> photonsOfDetector(2);
    for (const Photon& p : photons) photonsOfDetector[static_cast<std::size_t>(p.detector)].push_back(p.fineTime);
    return rawSumsFromDefinition(lagRowsOf(layout), photonsOfDetector, columns, now);
}

// Bursts of photons on both detectors, several in one 1.5625 ns bin at times,
// with gaps from a few bins to far longer than a stage's window.
std::vector<Photon> burstyPhotons(std::int64_t end) {
    virtual_correlator::RandomStream random(99);
    std::vector<Photon> photons;
    std::int64_t t = 3;
    while (t < end) {
        const int burst = 1 + static_cast<int>(random.next() % 40);
        for (int i = 0; i < burst && t < end; ++i) {
            photons.push_back({t, static_cast<int>(random.next() % 2)});
            t += static_cast<std::int64_t>(random.next() % 24);  // 0: the same bin
        }
        const std::uint64_t gapScale = std::uint64_t{1} << (random.next() % 22);
        t += static_cast<std::int64_t>(random.next() % gapScale);
    }
    return photons;
}

struct Layout {
    const char* name;
    int lagsPerStage, lags;
    std::vector<ChannelPair> columns;
};

// Printed as its name, so test names show it instead of raw bytes.
void PrintTo(const Layout& c, std::ostream* os) { *os << c.name; }

class CorrelatorMatchesDefinition : public testing::TestWithParam<Layout> {};

TEST_P(CorrelatorMatchesDefinition, ForEveryHandOverAndAtReadoutsInsideBins) {
    const Layout& l = GetParam();
    const std::int64_t firstReadout = 40'000'003, secondReadout = 90'123'457;  // not on bin edges
    const std::vector<Photon> photons = burstyPhotons(secondReadout);
    std::set<int> photonStageCounts;
    for (const double photonsPerFineBin : {1.0, 0.02, 1e-3, 1e-5, 1e-9}) {
        MultiTauCorrelator correlator(l.lagsPerStage, l.lags, l.columns, photonsPerFineBin);
        photonStageCounts.insert(correlator.photonStageCount());
        std::size_t next = 0;
        for (const std::int64_t now : {firstReadout, secondReadout}) {
            for (; next < photons.size() && photons[next].fineTime < now; ++next)
                correlator.addPhoton(photons[next].fineTime, photons[next].detector);
            correlator.completeUntil(now);
            RawSums got(l.columns.size(), static_cast<std::size_t>(l.lags));
            correlator.readRawSums(now, got.numerator.data(), got.lagWeight.data(), got.denomFirst.data(),
                                   got.denomSecond.data());
            const RawSums want = definition(correlator, l.columns, photons, now);
            const std::string where = "with " + std::to_string(correlator.photonStageCount()) +
                                      " photon stages, readout at " + std::to_string(now);
            EXPECT_EQ(got.lagWeight, want.lagWeight) << where;
            EXPECT_EQ(got.numerator, want.numerator) << where;
            EXPECT_EQ(got.denomFirst, want.denomFirst) << where;
            EXPECT_EQ(got.denomSecond, want.denomSecond) << where;
        }
    }
    EXPECT_EQ(photonStageCounts.size(), 5u) << "every expected rate should hand over at another stage";
}

// Correlators that share the stages between them (as the threads of a
// measurement do) write every row once, and together give the definition.
TEST_P(CorrelatorMatchesDefinition, WhenTheStagesAreSharedOut) {
    const Layout& l = GetParam();
    const std::int64_t now = 90'123'457;
    const std::vector<Photon> photons = burstyPhotons(now);
    for (const double photonsPerFineBin : {0.02, 1e-3}) {
        const int photonStages = MultiTauCorrelator::photonStagesAt(l.lagsPerStage, l.lags, photonsPerFineBin);
        const int split[] = {0, photonStages, photonStages + 1, photonStages + 4, 0};
        RawSums got(l.columns.size(), static_cast<std::size_t>(l.lags));
        std::vector<int> rows;
        for (std::size_t part = 0; part + 1 < std::size(split); ++part) {
            MultiTauCorrelator share(l.lagsPerStage, l.lags, l.columns, photonsPerFineBin,
                                     {split[part], split[part + 1]});
            share.addPhotons(photons.data(), photons.size());  // all before `now`
            share.completeUntil(now);
            share.readRawSums(now, got.numerator.data(), got.lagWeight.data(), got.denomFirst.data(),
                              got.denomSecond.data());
            rows.push_back(share.firstRow());
            rows.push_back(share.endRow());
        }
        const std::vector<int> contiguous = {0,        rows[1], rows[1], rows[3], rows[3],
                                             rows[5],  rows[5], l.lags};
        EXPECT_EQ(rows, contiguous) << "the shares' rows follow each other without a gap";
        const RawSums want = definition(MultiTauCorrelator(l.lagsPerStage, l.lags, l.columns), l.columns, photons, now);
        const std::string where = "shared at stages " + std::to_string(photonStages) + ", +1 and +4";
        EXPECT_EQ(got.lagWeight, want.lagWeight) << where;
        EXPECT_EQ(got.numerator, want.numerator) << where;
        EXPECT_EQ(got.denomFirst, want.denomFirst) << where;
        EXPECT_EQ(got.denomSecond, want.denomSecond) << where;
    }
}

TEST(CorrelatorStageRange, RefusesARangeThatSplitsThePhotonStages) {
    const int photonStages = MultiTauCorrelator::photonStagesAt(32, 1120, 1e-5);
    ASSERT_GT(photonStages, 2);
    const std::vector<ChannelPair> auto1 = {{0, 0}};
    EXPECT_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {1, 0}), std::invalid_argument);
    EXPECT_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {0, photonStages - 1}), std::invalid_argument);
    EXPECT_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {photonStages + 2, photonStages + 2}),
                 std::invalid_argument);
    EXPECT_NO_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {0, photonStages}));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CorrelatorMatchesDefinition,
    testing::Values(Layout{"SingleAuto", 32, 1120, {{0, 0}}}, Layout{"SingleCross", 32, 1120, {{0, 1}}},
                    Layout{"DualCross", 16, 624, {{0, 1}, {1, 0}}},
                    Layout{"QuadAuto", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
