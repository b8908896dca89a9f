// The live measurement's parts on their own: the clock's targets and stop,
// the run scheduler's slices, runs and lead-ins, and the publication's
// staging and readers. The whole measurement is tested in replay_tests.cpp
// and real_time_tests.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "measurement_clock.h"
#include "multi_tau_correlator.h"
#include "publication.h"
#include "run_scheduler.h"

namespace virtual_correlator_test {

using namespace virtual_correlator;

namespace {

// Long enough for a thread that does not wait to have finished; a thread
// that waits as it should is never failed by it, however slow the machine.
constexpr auto kSettleTime = std::chrono::milliseconds(30);

// Waits up to kSettleTime and reports whether the future is still not ready. Callers start their
// threads with std::launch::async, since a deferred task would report deferred rather than
// timeout. A call that should block but returns late on a slow machine can slip through, so true
// is weaker evidence than false.
template <class T>
bool stillWaiting(std::future<T>& f) {
    return f.wait_for(kSettleTime) == std::future_status::timeout;
}

// Photons every `gap` from `from` to before `to`, alternating detectors.
std::vector<Photon> photonsBetween(std::int64_t from, std::int64_t to, std::int64_t gap) {
    std::vector<Photon> photons;
    for (std::int64_t t = from; t < to; t += gap) {
        // t / gap grows by one with each photon, so the detectors alternate whatever `from` is;
        // with a gap of 30, a start at 1000 gives 33, so detector 1 comes first.
        photons.push_back({t, static_cast<int>((t / gap) % 2)});
    }
    return photons;
}

}  // namespace

TEST(MeasurementClock, VirtualStepsHandOutOneStepAtATime) {
    MeasurementClock clock(1000);
    // Steps of 100 from time 500, so the first step's target is 600 and the second's 700.
    clock.start(Pacing::kVirtualSteps, 100, 500);
    std::int64_t target = 0;
    ASSERT_TRUE(clock.step(target));
    EXPECT_EQ(target, 600);
    // Short of the target, nextTarget returns the step already handed out without waiting and
    // without using it up.
    ASSERT_TRUE(clock.nextTarget(500, target));
    EXPECT_EQ(target, 600);
    EXPECT_FALSE(clock.publishDue(550, 600));
    EXPECT_TRUE(clock.publishDue(600, 600));

    // At the target, the feed thread waits for the next step.
    auto next = std::async(std::launch::async, [&] {
        // The thread writes to its own t, because the test thread writes to target in step()
        // meanwhile. The -1 tells a refused target from a real one.
        std::int64_t t = 0;
        return clock.nextTarget(600, t) ? t : -1;
    });
    EXPECT_TRUE(stillWaiting(next));
    ASSERT_TRUE(clock.step(target));
    EXPECT_EQ(next.get(), 700);

    // A stop on the virtual clock ends the measurement where it stands.
    clock.requestStop();
    // Without the stop this call would wait for another step, as the one at 600 did.
    EXPECT_FALSE(clock.nextTarget(700, target));
}

TEST(MeasurementClock, StepsOnlyOnTheVirtualClock) {
    for (const Pacing pacing : {Pacing::kWallClock, Pacing::kFast}) {
        MeasurementClock clock(1000);
        clock.start(pacing, 100, 0);
        // A value no clock hands out here, so that a refused step is also seen to leave its output
        // alone.
        std::int64_t target = -1;
        EXPECT_FALSE(clock.step(target));
        EXPECT_EQ(target, -1);
    }
}

TEST(MeasurementClock, FastPaceHasNoTargetButTheStop) {
    MeasurementClock clock(1000);
    clock.start(Pacing::kFast, 0, 0);
    std::int64_t target = 0;
    ASSERT_TRUE(clock.nextTarget(123456, target));
    // The largest time means no limit, so code that adds to a target must take care not to
    // overflow.
    EXPECT_EQ(target, std::numeric_limits<std::int64_t>::max());
    clock.requestStop();
    EXPECT_FALSE(clock.nextTarget(123456, target));
}

TEST(MeasurementClock, AStopEndsAMeasurementThatKeepsUpAtItsMomentAndOneBehindWhereItStands) {
    // A fine bin is 1.5625 ns, so 5 ms are 5,000,000 / 1.5625 = 3,200,000 bins.
    const std::int64_t fiveMilliseconds = 3200000;
    {
        // The constructor's number is how far behind, in fine bins, a measurement may be at the
        // stop and still be given the stop's moment as a target.
        MeasurementClock clock(std::int64_t{1} << 40);  // catches up from anywhere
        clock.start(Pacing::kWallClock, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clock.requestStop();
        std::int64_t target = 0;
        ASSERT_TRUE(clock.nextTarget(0, target));
        // Only a lower bound can be checked: sleep_for may sleep longer than asked, never shorter.
        EXPECT_GE(target, fiveMilliseconds);
        // One last target, the stop's, however far the measurement got.
        std::int64_t again = 0;
        // Both calls are refused, halfway to the last target and at it: the stop's target is
        // handed out once, so a caller has to keep it until it gets there.
        EXPECT_FALSE(clock.nextTarget(target / 2, again));
        EXPECT_FALSE(clock.nextTarget(target, again));

        // Started again, it runs on from where it stood, the stop forgotten.
        clock.start(Pacing::kWallClock, 0, target);
        ASSERT_TRUE(clock.nextTarget(target, again));
        EXPECT_GT(again, target);
    }
    {
        MeasurementClock clock(1000);  // 1.5625 us: behind by more at the stop
        clock.start(Pacing::kWallClock, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clock.requestStop();
        std::int64_t target = 0;
        // At time 0 the measurement is at least 3,200,000 bins behind, far over the 1000 allowed,
        // so it gets no last target.
        EXPECT_FALSE(clock.nextTarget(0, target));
    }
}

TEST(RunScheduler, PlansSlicesOfAboutSixteenThousandPhotonsAndRunsOnTheWidestBins) {
    struct SliceCase {
        double photonsPerFineBin;
        std::int64_t sliceFine;
    };
    // The rate is per detector, so a slice is 16384 / (2 * rate) fine bins, held between 640000
    // and 64000000. At 1/1024 that is 8388608; at 0.5 it is 16384, raised to 640000. The rates 0
    // and 1e300 check that the limits hold even where the quotient is infinite or next to nothing.
    for (const SliceCase& c : std::vector<SliceCase>{
             {0, 64000000},          // no rate known: the longest slice
             {1e-9, 64000000},       // 100 ms at most
             {1.0 / 1024, 8388608},  // 16384 photons of both detectors
             {0.5, 640000},          // 1 ms at least
             {1e300, 640000},
         }) {
        EXPECT_EQ(RunScheduler::sliceLengthAt(c.photonsPerFineBin), c.sliceFine) << c.photonsPerFineBin;
    }

    struct RunCase {
        std::int64_t sliceFine, leadInSpan;
        int fineStages;
        std::int64_t runLength;
    };
    // A run is the longer of one slice and 16 lead-ins, rounded up to a multiple of the widest
    // fine bin, 2^(fineStages - 1). With four stages that bin is 8, so 640001 becomes 640008.
    // Sixteen lead-ins of 4000000 just reach the longest slice; one bin more in the lead-in gives
    // 64000016, and the work is no longer split into turns.
    for (const RunCase& c : std::vector<RunCase>{
             {640000, 1024, 3, 640000},                      // a slice, a multiple of the widest bin (4)
             {640001, 1024, 4, 640008},                      // rounded up to the widest bin (8)
             {640000, 65536, 12, 1048576},                   // 16 lead-ins
             {640000, 4000000, 12, 64000000},                // 16 lead-ins, the longest slice
             {640000, 4000001, 12, RunScheduler::kNoTurns},  // longer than the longest slice
             {64000000, 1, 1, 64000000},
         }) {
        EXPECT_EQ(RunScheduler::runLengthFor(c.sliceFine, c.leadInSpan, c.fineStages), c.runLength)
            << c.sliceFine << " " << c.leadInSpan << " " << c.fineStages;
    }
}

TEST(RunScheduler, SlicesEndAtTheTargetAfterASliceAtMostAndAtTheEndOfTheirRun) {
    // Three workers, slices of 1000, runs of 4096 and lead-ins of 256. The run is no multiple of
    // the slice, so the last slice of a run is cut short.
    const RunScheduler turns(3, 1000, 4096, 256);
    const RunScheduler oneRun(1, 1000, RunScheduler::kNoTurns, 0);
    struct EndCase {
        // A reference, so both schedulers have to outlive the table.
        const RunScheduler& scheduler;
        std::int64_t now, target, end;
    };
    const std::int64_t late = std::int64_t{1} << 60;
    // The earliest of three ends wins. From 3500 a slice would reach 4500, but the run ends at
    // 4096; from 8000 the run ends at 8192 and the slice at 9000, so the target 8100 comes first.
    // The rows with the largest target, and the one starting at 2^60, check that the sums do not
    // overflow.
    for (const EndCase& c : std::vector<EndCase>{
             {turns, 0, 10000, 1000},
             {turns, 0, 500, 500},
             {turns, 3500, 10000, 4096},
             {turns, 4096, 10000, 5096},
             {turns, 8000, 8100, 8100},
             {turns, 0, std::numeric_limits<std::int64_t>::max(), 1000},
             {oneRun, late, std::numeric_limits<std::int64_t>::max(), late + 1000},
             {oneRun, 3500, 10000, 4500},
         }) {
        EXPECT_EQ(c.scheduler.sliceEnd(c.now, c.target), c.end) << c.now << " to " << c.target;
    }
}

TEST(RunScheduler, GivesEachRunToTheWorkerWithTheFewestRunsInHand) {
    RunScheduler scheduler(3, 1000, 2000, 0);
    std::vector<Photon> photons;
    std::int64_t now = 0;
    // The slices of one run of two slices; returns its owner.
    const auto run = [&] {
        const SlicePtr first = scheduler.stamp(photons, now, now + 1000, 0);
        // A slice with no time sits in the middle of the run here: it must neither start nor end a
        // run, nor change the owner.
        const SlicePtr empty = scheduler.stamp(photons, now + 1000, now + 1000, 0);  // no time in it
        const SlicePtr second = scheduler.stamp(photons, now + 1000, now + 2000, 0);
        now += 2000;
        EXPECT_TRUE(first->runStarts && !first->runEnds);
        EXPECT_TRUE(!empty->runStarts && !empty->runEnds);
        EXPECT_TRUE(!second->runStarts && second->runEnds);
        EXPECT_EQ(empty->owner, first->owner);
        EXPECT_EQ(second->owner, first->owner);
        return first->owner;
    };
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(run(), 2u);
    // The counts in hand go from 1, 1, 1 to 1, 0, 1, so worker 1 is next; after that they are
    // level again and the lowest index wins.
    scheduler.runDone(1);
    EXPECT_EQ(run(), 1u);  // the only one with a run less in hand
    EXPECT_EQ(run(), 0u);  // all alike: the first
    // A slice without time after a run's end does not start the next run.
    const SlicePtr idle = scheduler.stamp(photons, now, now, 7);
    EXPECT_FALSE(idle->runStarts);
    EXPECT_EQ(idle->owner, 0u);
    EXPECT_EQ(idle->epoch, 7u);
    // The counts are now 2, 1, 1, so this run goes to worker 1, the first of the two with the
    // fewest.
    EXPECT_TRUE(scheduler.stamp(photons, now, now + 1000, 0)->runStarts);
    const SlicePtr last = scheduler.lastSlice(now + 1000, 9);
    EXPECT_TRUE(last->last);
    EXPECT_EQ(last->start, now + 1000);
    EXPECT_EQ(last->end, now + 1000);
    EXPECT_EQ(last->owner, 1u);  // the latest run's
}

TEST(RunScheduler, GivesTheFeedThreadARunOnlyWhileEveryWorkerHasEnoughInHand) {
    // With the last argument true, the feed thread takes runs too, under the index after the last
    // worker's. Each run is a single slice of 1000.
    RunScheduler scheduler(1, 1000, 1000, 500, true);
    std::vector<Photon> photons;
    std::int64_t now = 0;
    const auto run = [&] {
        photons = photonsBetween(now, now + 1000, 10);
        const SlicePtr slice = scheduler.stamp(photons, now, now + 1000, 0);
        now += 1000;
        EXPECT_TRUE(slice->runStarts && slice->runEnds);
        // now has already moved on, so 1000 means the first run, which has nothing before it.
        // Later lead-ins of 500 hold 500 / 10 = 50 photons, also when the feed thread takes the
        // run.
        EXPECT_EQ(slice->leadIn.size(), now == 1000 ? 0u : 50u) << "the lead-in, for every taker";
        return slice->owner;
    };
    const std::size_t feed = 1;
    // The sequence of owners below is worked out for two runs ahead and has to be redone if the
    // constant changes.
    ASSERT_EQ(RunScheduler::kRunsAhead, 2);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(run(), feed);  // the worker has two in hand
    EXPECT_EQ(run(), feed);  // and still has
    scheduler.runDone(feed);
    scheduler.runDone(feed);
    scheduler.runDone(0);
    // The feed thread has no run in hand and the worker has one, yet the worker gets it: what
    // counts is whether a worker is below kRunsAhead, not who has the fewest.
    EXPECT_EQ(run(), 0u);  // one in hand: the worker's again
    EXPECT_EQ(run(), feed);
    EXPECT_EQ(scheduler.lastSlice(now, 3)->owner, feed);  // the latest run's
}

TEST(RunScheduler, GivesTheRoomOfASliceDoneWithToTheNextSlices) {
    RunScheduler scheduler(1, 1000, RunScheduler::kNoTurns, 0);
    std::vector<Photon> photons = photonsBetween(0, 1000, 1);
    SlicePtr first = scheduler.stamp(photons, 0, 1000, 0);
    // The address and capacity are noted while the slice holds the buffer, to recognise it when it
    // comes back through photons.
    const Photon* room = first->photons.data();
    const std::size_t roomSize = first->photons.capacity();
    photons = photonsBetween(1000, 1100, 1);
    SlicePtr second = scheduler.stamp(photons, 1000, 2000, 0);
    EXPECT_NE(photons.data(), room) << "the first slice is still out there";
    // Until this reference is dropped the buffer must not be reused, or a worker's photons would
    // be overwritten while it reads them.
    first.reset();  // every worker through with it
    photons = photonsBetween(2000, 2100, 1);
    // stamp takes the photons into the slice and leaves photons with an empty buffer, here the
    // first slice's, keeping its capacity so that the feed need not allocate again.
    SlicePtr third = scheduler.stamp(photons, 2000, 3000, 0);
    EXPECT_TRUE(photons.empty());
    EXPECT_EQ(photons.data(), room) << "the next slice's photons go into its room";
    EXPECT_GE(photons.capacity(), roomSize);
    EXPECT_EQ(second->photons.size(), 100u);
    EXPECT_EQ(third->photons.front().fineTime, 2000);
}

TEST(RunScheduler, HandsEachRunThePhotonsOfTheLeadInBeforeIt) {
    // Lead-ins of 1.5 slices: they reach back into two slices.
    RunScheduler scheduler(2, 1000, 2000, 1500);
    std::vector<Photon> all;
    for (std::int64_t start = 0; start < 8000; start += 1000) {
        std::vector<Photon> photons = photonsBetween(start, start + 1000, 30);
        // Counted beforehand, because stamp empties the vector.
        const std::size_t count = photons.size();
        const SlicePtr slice = scheduler.stamp(photons, start, start + 1000, 0);
        // The photons go into the slice; the feed's room stays.
        EXPECT_EQ(slice->photons.size(), count);
        EXPECT_TRUE(photons.empty());
        EXPECT_GE(photons.capacity(), count);
        ASSERT_EQ(slice->runStarts, start % 2000 == 0);
        if (slice->runStarts) {
            // The expected lead-in is picked from all earlier photons. For the run from 4000 it
            // begins at 2500: 17 photons from 2510 to 2990, then all 34 of the slice from 3000.
            // The first run expects none.
            std::vector<std::int64_t> expected, got;
            for (const Photon& p : all) {
                if (p.fineTime >= start - 1500) {
                    expected.push_back(p.fineTime);
                }
            }
            for (const Photon& p : slice->leadIn) {
                got.push_back(p.fineTime);
            }
            EXPECT_EQ(got, expected) << "the run from " << start;
        }
        // Added only after the check, so that `all` holds just the photons before the slice being
        // checked.
        all.insert(all.end(), slice->photons.begin(), slice->photons.end());
    }
}

TEST(Publication, PublishesOnceEveryContributorIsThroughAndStagesEachFromZero) {
    Publication publication(2);
    // Twenty rounds are more than the eight publications that can be under way, so staging areas
    // are used again; sums left over from an earlier round would show as more than 2, 4 and 6.
    for (std::int64_t i = 1; i <= 20; ++i) {
        const std::uint64_t epoch = publication.nextEpoch();
        ASSERT_EQ(epoch, static_cast<std::uint64_t>(i));
        for (int contributor = 0; contributor < 2; ++contributor) {
            RawSnapshot& staging = publication.stagingFor(epoch);
            staging.raw->numerator[3] += 1;
            staging.raw->denomFirst[3] += 2;
            staging.raw->denomSecond[3] += 3;
            publication.contributed(epoch, 100 * i);
            // The first contributor's share must not show yet: readers still see the previous
            // round's time, or 0 in the first round.
            EXPECT_EQ(publication.publishedTime(), contributor == 0 ? 100 * (i - 1) : 100 * i);
        }
        RawSnapshot latest;
        publication.readLatest(latest);
        EXPECT_EQ(latest.fineTime, 100 * i);
        EXPECT_EQ(latest.raw->numerator[3], 2) << "publication " << i;
        EXPECT_EQ(latest.raw->denomFirst[3], 4) << "publication " << i;
        EXPECT_EQ(latest.raw->denomSecond[3], 6) << "publication " << i;
    }
    EXPECT_FALSE(publication.ended());
}

TEST(Publication, EndsOnlyOnceTheEndingPublicationIsOut) {
    Publication publication(1);
    // The declarators are evaluated from left to right, so before is epoch 1 and last is epoch 2.
    const std::uint64_t before = publication.nextEpoch(), last = publication.nextEpoch();
    // The ending epoch is named while an earlier one is still open; publishing that earlier one
    // must not end anything.
    publication.endsWith(last);
    publication.contributed(before, 10);
    EXPECT_FALSE(publication.ended());
    publication.contributed(last, 20);
    EXPECT_TRUE(publication.ended());
    EXPECT_EQ(publication.publishedTime(), 20);
}

TEST(Publication, ReadersWaitUntilTheSumsReachTheirTimeOrTheEnd) {
    Publication publication(1);
    auto reader = std::async(std::launch::async, [&] { publication.waitUntil(200); });
    publication.contributed(publication.nextEpoch(), 100);
    EXPECT_TRUE(stillWaiting(reader));
    publication.contributed(publication.nextEpoch(), 200);
    // The published time equals the awaited one, which is enough. A reader that is never woken
    // would hang the test here rather than fail it.
    reader.get();

    auto late = std::async(std::launch::async, [&] { publication.waitUntil(1000); });
    EXPECT_TRUE(stillWaiting(late));
    const std::uint64_t last = publication.nextEpoch();
    publication.endsWith(last);
    publication.contributed(last, 300);  // the end comes before the time
    late.get();
    EXPECT_EQ(publication.publishedTime(), 300);
}

TEST(Publication, HasAtMostEightPublicationsUnderWay) {
    Publication publication(1);
    std::uint64_t epoch = 0;
    // Handing out epochs does not wait, even for the ninth; the limit applies in stagingFor.
    for (int i = 0; i < 9; ++i) {
        epoch = publication.nextEpoch();
    }
    for (std::uint64_t e = 1; e < epoch; ++e) {
        publication.stagingFor(e);  // eight under way: no wait
    }
    auto ninth = std::async(std::launch::async, [&] { return &publication.stagingFor(epoch); });
    EXPECT_TRUE(stillWaiting(ninth));
    publication.contributed(1, 10);
    // Publishing epoch 1 frees a place for epoch 9. Asking again for the same epoch returns the
    // same staging area without waiting.
    EXPECT_EQ(ninth.get(), &publication.stagingFor(1 + 8));
}

TEST(Publication, AddsACorrelatorsSumsIntoTheRowsOfItsOwnStagesOnly) {
    const std::vector<ColumnChannels> columns{{0, 0}, {0, 1}};
    const double rate = 1.0 / 7;
    const int photonStages = MultiTauCorrelator::photonStagesAt(8, 64, rate);
    // Without stages beyond its own, the check that foreign rows stay untouched would check
    // nothing.
    ASSERT_LT(photonStages + 1, 7);  // of seven stages: some are not its own
    MultiTauCorrelator fine(8, 64, columns, rate, {0, photonStages + 1});
    const std::vector<Photon> photons = photonsBetween(0, 200000, 7);
    fine.addPhotons(photons.data(), photons.size());
    fine.completeUntil(200000);
    // The sums have one entry per column and row, the lag weights one per row, shared by the
    // columns.
    std::vector<double> numerator(columns.size() * 64), lagWeight(64), first(numerator.size()),
        second(numerator.size());
    fine.readRawSums(200000, numerator.data(), lagWeight.data(), first.data(), second.data());

    Publication publication(1);
    RawSnapshot& staging = publication.stagingFor(publication.nextEpoch());
    // Starting values other than zero show both that sums are added rather than stored and that
    // rows of other stages keep what they had.
    std::fill(staging.raw->numerator, staging.raw->numerator + kCorrelationCapacity, 0.5);
    std::fill(staging.raw->denomFirst, staging.raw->denomFirst + kCorrelationCapacity, 0.25);
    std::fill(staging.raw->lagWeight, staging.raw->lagWeight + kLagWeightCapacity, -1);
    publication.addRawSums(staging, fine, 200000, true);
    publication.addRawSums(staging, fine, 200000, true);  // a second thread's share of the same stages
    ASSERT_GT(fine.endRow(), 0);
    ASSERT_LT(fine.endRow(), 64);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (int row = 0; row < 64; ++row) {
            // Rows of one column lie together: column 1, row 3 is at 67.
            const std::size_t at = c * 64 + static_cast<std::size_t>(row);
            const bool own = row < fine.endRow();
            EXPECT_EQ(staging.raw->numerator[at], 0.5 + (own ? 2 * numerator[at] : 0)) << c << " " << row;
            EXPECT_EQ(staging.raw->denomFirst[at], 0.25 + (own ? 2 * first[at] : 0)) << c << " " << row;
        }
    }
    for (int row = 0; row < 64; ++row) {
        const std::size_t at = static_cast<std::size_t>(row);
        // Lag weights are set, not added: two shares of the same stages still give the weight
        // once, and -1 stays where the correlator has no rows.
        EXPECT_EQ(staging.raw->lagWeight[at], row < fine.endRow() ? lagWeight[at] : -1) << row;
    }
}

}  // namespace virtual_correlator_test
