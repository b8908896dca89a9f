// The multi-tau correlator itself against the definition of the raw sums, for
// every choice of where photon-pair stages hand over to binned stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "multi_tau_correlator.h"
#include "photon_source.h"
#include "raw_sum_reference.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::MultiTauCorrelator;
using virtual_correlator::Photon;
using virtual_correlator::RawSums;
using virtual_correlator::StageRange;

// Every row from its definition, on the correlator's own layout.
RawSums definition(const MultiTauCorrelator& layout, const std::vector<ColumnChannels>& columns,
                   const std::vector<Photon>& photons, std::int64_t now) {
    std::vector<std::vector<std::int64_t>> photonsOfDetector(2);
    for (const Photon& p : photons) {
        photonsOfDetector[static_cast<std::size_t>(p.detector)].push_back(p.fineTime);
    }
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
    std::vector<ColumnChannels> columns;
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
            // One by one for a while, then in uneven batches.
            std::size_t upto = next;
            while (upto < photons.size() && photons[upto].fineTime < now) {
                ++upto;
            }
            for (; next < upto && next < 3000; ++next) {
                correlator.addPhoton(photons[next].fineTime, photons[next].detector);
            }
            for (; next < upto; next += std::min<std::size_t>(997, upto - next)) {
                correlator.addPhotons(photons.data() + next, std::min<std::size_t>(997, upto - next));
            }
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
        // The last range starts where its first bins hold many photons.
        const int split[] = {0, photonStages, photonStages + 1, photonStages + 4, photonStages + 12, 0};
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
        std::vector<int> contiguous = {0};
        for (std::size_t i = 1; i + 1 < rows.size(); i += 2) {
            contiguous.insert(contiguous.end(), {rows[i], rows[i]});
        }
        contiguous.push_back(l.lags);
        EXPECT_EQ(rows, contiguous) << "the shares' rows follow each other without a gap";
        const RawSums want = definition(MultiTauCorrelator(l.lagsPerStage, l.lags, l.columns), l.columns, photons, now);
        const std::string where = "shared at stages " + std::to_string(photonStages) + ", +1, +4 and +12";
        EXPECT_EQ(got.lagWeight, want.lagWeight) << where;
        EXPECT_EQ(got.numerator, want.numerator) << where;
        EXPECT_EQ(got.denomFirst, want.denomFirst) << where;
        EXPECT_EQ(got.denomSecond, want.denomSecond) << where;
    }
}

// Correlators that take turns on runs of time (as the threads of a
// measurement do for the fine stages), beside one that counts the coarse
// stages throughout, give the definition as the sum of their raw sums: at a
// readout on a run's end and at one inside a run.
TEST_P(CorrelatorMatchesDefinition, WhenRunsOfTimeTakeTurns) {
    const Layout& l = GetParam();
    const std::vector<Photon> photons = burstyPhotons(90'123'457);
    for (const double photonsPerFineBin : {0.02, 1e-3}) {
        const int photonStages = MultiTauCorrelator::photonStagesAt(l.lagsPerStage, l.lags, photonsPerFineBin);
        const int fineStages = photonStages + 3;
        std::vector<MultiTauCorrelator> turns;
        for (int i = 0; i < 3; ++i) {
            turns.emplace_back(l.lagsPerStage, l.lags, l.columns, photonsPerFineBin, StageRange{0, fineStages});
        }
        MultiTauCorrelator coarse(l.lagsPerStage, l.lags, l.columns, photonsPerFineBin, StageRange{fineStages, 0});
        const std::int64_t widestBin = std::int64_t{1} << (fineStages - 1);
        const std::int64_t leadIn = turns[0].leadInSpan();
        const std::int64_t run = (4 * leadIn / widestBin + 1) * widestBin;  // a quarter of it the lead-in
        // Runs follow each other from 0. The readouts fall on the end of a run
        // just after a photon, just after the start of a run (the other
        // correlators' last bins still within the window) and inside a run.
        const auto runEndAfter = [&](std::size_t i) { return (photons[i].fineTime / run + 1) * run; };
        const std::size_t n = photons.size();
        for (const std::int64_t now : {runEndAfter(n / 4), runEndAfter(n / 2) + 5, photons[3 * n / 4].fineTime + 1}) {
            for (auto& c : turns) {
                c = MultiTauCorrelator(l.lagsPerStage, l.lags, l.columns, photonsPerFineBin, StageRange{0, fineStages});
            }
            coarse =
                MultiTauCorrelator(l.lagsPerStage, l.lags, l.columns, photonsPerFineBin, StageRange{fineStages, 0});
            std::size_t latest = 0;
            for (std::int64_t start = 0, r = 0; start < now; start += run, ++r) {
                const std::int64_t end = std::min(start + run, now);
                const auto from = [&](std::int64_t t) {
                    return std::lower_bound(photons.begin(), photons.end(), t,
                                            [](const Photon& p, std::int64_t u) { return p.fineTime < u; });
                };
                const std::vector<Photon> mine(from(start), from(end)), lead(from(start - leadIn), from(start));
                latest = static_cast<std::size_t>(r % 3);
                if (start > 0) {
                    turns[latest].restartAt(start, lead.data(), lead.size());
                }
                turns[latest].addPhotons(mine.data(), mine.size());
                coarse.addPhotons(mine.data(), mine.size());
            }
            RawSums got(l.columns.size(), static_cast<std::size_t>(l.lags));
            coarse.completeUntil(now);
            coarse.readRawSums(now, got.numerator.data(), got.lagWeight.data(), got.denomFirst.data(),
                               got.denomSecond.data());
            for (std::size_t i = 0; i < turns.size(); ++i) {
                RawSums part(l.columns.size(), static_cast<std::size_t>(l.lags));
                turns[i].completeUntil(now);
                turns[i].readRawSums(now, part.numerator.data(), part.lagWeight.data(), part.denomFirst.data(),
                                     part.denomSecond.data(), i == latest);
                for (std::size_t c = 0; c < l.columns.size(); ++c) {
                    for (int row = turns[i].firstRow(); row < turns[i].endRow(); ++row) {
                        const std::size_t at = c * static_cast<std::size_t>(l.lags) + static_cast<std::size_t>(row);
                        got.numerator[at] += part.numerator[at];
                        got.denomFirst[at] += part.denomFirst[at];
                        got.denomSecond[at] += part.denomSecond[at];
                        got.lagWeight[static_cast<std::size_t>(row)] = part.lagWeight[static_cast<std::size_t>(row)];
                    }
                }
            }
            const RawSums want = definition(coarse, l.columns, photons, now);
            const std::string where =
                "fine stages 0 .. " + std::to_string(fineStages - 1) + ", readout at " + std::to_string(now);
            EXPECT_EQ(got.lagWeight, want.lagWeight) << where;
            EXPECT_EQ(got.numerator, want.numerator) << where;
            EXPECT_EQ(got.denomFirst, want.denomFirst) << where;
            EXPECT_EQ(got.denomSecond, want.denomSecond) << where;
        }
    }
}

TEST(CorrelatorStageRange, RefusesARangeThatSplitsThePhotonStages) {
    const int photonStages = MultiTauCorrelator::photonStagesAt(32, 1120, 1e-5);
    ASSERT_GT(photonStages, 2);
    const std::vector<ColumnChannels> auto1 = {{0, 0}};
    EXPECT_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {1, 0}), std::invalid_argument);
    EXPECT_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {0, photonStages - 1}), std::invalid_argument);
    EXPECT_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {photonStages + 2, photonStages + 2}),
                 std::invalid_argument);
    EXPECT_NO_THROW(MultiTauCorrelator(32, 1120, auto1, 1e-5, {0, photonStages}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CorrelatorMatchesDefinition,
                         testing::Values(Layout{"SingleAuto", 32, 1120, {{0, 0}}},
                                         Layout{"SingleCross", 32, 1120, {{0, 1}}},
                                         Layout{"DualCross", 16, 624, {{0, 1}, {1, 0}}},
                                         Layout{"QuadAuto", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}}),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test

namespace virtual_correlator_test {

// The 8-wide kernels (AVX2) give the sums of the portable 4-wide ones to the
// bit, for every mode's layout, over runs of bins with counts up to the
// narrow stages' limit; and a correlator of a mode's layout uses them where
// the processor has AVX2.
TEST(BinnedKernels, EightWideGiveTheFourWideSums) {
    using namespace virtual_correlator;
    struct Layout {
        int k, columns;
        NarrowMultiplyAdd portable;  // the 4-wide kernel the correlator inlines
    };
    const ColumnChannels pairs[4] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (const Layout& layout : {Layout{32, 1, &multiplyAddRun<32, 1, 4>}, Layout{16, 2, &multiplyAddRun<16, 2, 4>},
                                 Layout{8, 4, &multiplyAddRun<8, 4, 4>}}) {
        SCOPED_TRACE(std::to_string(layout.k) + " lags, " + std::to_string(layout.columns) + " columns");
        std::vector<ColumnChannels> columns(pairs, pairs + layout.columns);
        const MultiTauCorrelator correlator(layout.k, 6 * layout.k, columns);
        const NarrowMultiplyAdd wide = wideMultiplyAdd(layout.k, layout.columns);
        EXPECT_EQ(correlator.wideVectors(), wide != nullptr);
        if (!wide) {
            EXPECT_FALSE(wideKernelsBuilt() && __builtin_cpu_supports("avx2"))
                << "a processor with AVX2 runs the 8-wide kernels of a build that has them";
            continue;
        }
        RandomStream random(static_cast<std::uint64_t>(layout.k));
        std::vector<float> counts[2] = {std::vector<float>(1024), std::vector<float>(1024)};
        std::vector<BinCount> bins;
        for (std::int64_t b = 2 * layout.k; b < 1024; b += 1 + static_cast<std::int64_t>(random.next() % 3)) {
            bins.push_back({b, {0, 0}});
        }
        for (auto& c : counts) {
            for (float& x : c) {
                x = static_cast<float>(random.next() % 4 == 0 ? random.next() % 257 : random.next() % 3);
            }
        }
        int direct[4], delayed[4];
        for (int c = 0; c < layout.columns; ++c) {
            direct[c] = pairs[c].direct;
            delayed[c] = pairs[c].delayed;
        }
        float four[kKernelMostColumns][kKernelMostLags] = {}, eight[kKernelMostColumns][kKernelMostLags] = {};
        // Two runs: the sums carried from the first into the second.
        for (std::size_t from : {std::size_t{0}, bins.size() / 2}) {
            const std::size_t count = from == 0 ? bins.size() / 2 : bins.size() - from;
            layout.portable(
                {four, {counts[0].data(), counts[1].data()}, bins.data() + from, count, 0, direct, delayed});
            wide({eight, {counts[0].data(), counts[1].data()}, bins.data() + from, count, 0, direct, delayed});
        }
        for (int c = 0; c < layout.columns; ++c) {
            for (int l = 0; l < layout.k; ++l) {
                ASSERT_EQ(four[c][l], eight[c][l]) << "column " << c << ", lag " << l;
            }
        }
        EXPECT_GT(four[0][0], 0.0f);
    }
}

}  // namespace virtual_correlator_test
