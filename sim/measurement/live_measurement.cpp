/*
 * Runs a measurement on one feed thread and a number of correlating workers. The feed thread takes
 * photons slice by slice, counts its own share and pushes each slice to the workers' queues; a
 * worker correlates the slices whose run it owns. A slice with a nonzero epoch makes every thread
 * add its sums for the slice's end time to that epoch's staging record. Threads start in run() and
 * end in stop(), where the feed thread's last slice tells the workers to return. Correlators and
 * now_ outlive the threads, so a later run() carries on.
 */
#include "live_measurement.h"

#include <exception>
#include <utility>

#include "publication.h"
#include "slice_queue.h"
#include "weighted_multi_tau_correlator.h"

namespace virtual_correlator {
namespace {

// The fine stages, which threads take turns on: as many as keep the photons
// a run needs from before it (the lead-in, 2k bins of the widest fine stage)
// within a sixteenth of a slice, but at least the photon stages. The coarse
// stages above hold few bins; one thread counts them throughout.
int stageCountOf(const LiveLayout& layout) { return layout.lags / layout.lagsPerStage - 1; }

// Each turn tests the lead-in with one stage more, whose bins are 2^fine wide. With 8 lags a stage
// and a slice of 2^20, 16 * (16 << 12) still equals the slice, so stage 12 is taken and the loop
// ends at 13 fine stages, if the layout has that many and the photon stages are no more.
int fineStagesFor(const LiveLayout& layout, double photonsPerFineBin, std::int64_t sliceFine) {
    const int stageCount = stageCountOf(layout);
    int fine = MultiTauCorrelator::photonStagesAt(layout.lagsPerStage, layout.lags, photonsPerFineBin);
    while (fine < stageCount &&
           16 * (std::int64_t{2 * layout.lagsPerStage} << fine) <= sliceFine) {  // the lead-in with one stage more
        ++fine;
    }
    return fine;
}

// The correlator of `stages` for the feed: of weighted photons when it has
// lifetime filters, of photons otherwise.
std::unique_ptr<PhotonCorrelator> correlatorFor(const LiveLayout& layout, const PhotonFeed& feed, StageRange stages) {
    const double rate = feed.photonsPerFineBin();
    if (std::shared_ptr<const MicroTimeFilters> filters = feed.filters()) {
        return std::make_unique<WeightedMultiTauCorrelator>(layout.lagsPerStage, layout.lags, layout.columns,
                                                            std::move(filters), rate, stages);
    }
    return std::make_unique<MultiTauCorrelator>(layout.lagsPerStage, layout.lags, layout.columns, rate, stages);
}

}  // namespace

// When the fine stages are all there are, the range's end is given as 0, the same end the coarse
// correlator's range has. Each worker is held by pointer, so its address stays fixed while its
// thread refers to it.
struct LiveMeasurement::Worker {
    Worker(const LiveLayout& layout, int fineStages, const PhotonFeed& feed, std::size_t i)
        : correlator(correlatorFor(layout, feed, {0, fineStages == stageCountOf(layout) ? 0 : fineStages})), index(i) {}
    std::unique_ptr<PhotonCorrelator> correlator;  // the fine stages, of the runs this worker takes
    std::size_t index;
    SliceQueue queue;
    std::thread thread;
};

LiveMeasurement::LiveMeasurement(const LiveLayout& layout, int binTicks, std::unique_ptr<PhotonFeed> feed, int threads)
    : binTicks_(binTicks), feed_(std::move(feed)), histogram_(static_cast<std::int64_t>(binTicks) * kFineStepsPerTick) {
    const double rate = feed_->photonsPerFineBin();
    const std::int64_t sliceFine = RunScheduler::sliceLengthAt(rate);
    std::int64_t runLength = RunScheduler::kNoTurns, leadInSpan = 0;
    const int workers = threads - 1;
    // With one thread there are no workers, and the feed thread correlates all stages itself.
    if (workers <= 0) {
        inlineCorrelator_ = correlatorFor(layout, *feed_, {});
    } else {
        const int fine = fineStagesFor(layout, rate, sliceFine);
        // The first worker is built ahead of the rest because its correlator gives the lead-in
        // span, from which the run length follows. If that comes out as kNoTurns, this worker
        // stays the only one: four threads allowed then become two.
        workers_.push_back(std::make_unique<Worker>(layout, fine, *feed_, 0));
        leadInSpan = workers_[0]->correlator->leadInSpan();
        runLength = RunScheduler::runLengthFor(sliceFine, leadInSpan, fine);
        if (runLength != RunScheduler::kNoTurns) {
            for (int i = 1; i < workers; ++i) {
                workers_.push_back(std::make_unique<Worker>(layout, fine, *feed_, static_cast<std::size_t>(i)));
            }
        }
        if (fine < stageCountOf(layout)) {
            inlineCorrelator_ = correlatorFor(layout, *feed_, StageRange{fine, 0});
        }
    }
    clock_ = std::make_unique<MeasurementClock>(sliceFine);
    scheduler_ = std::make_unique<RunScheduler>(workers_.size(), sliceFine, runLength, leadInSpan);
    // Counts the contributions each epoch needs: one from the feed thread and one from each
    // worker.
    publication_ = std::make_unique<Publication>(1 + static_cast<int>(workers_.size()));
}

LiveMeasurement::~LiveMeasurement() { stop(); }

void LiveMeasurement::run(Pacing pacing, std::int64_t stepFine) {
    if (running_) {
        return;
    }
    // The clock and the feed are made ready before the threads that use them exist. The clock
    // takes up at now_, which is 0 the first time and the time reached after a stop().
    clock_->start(pacing, stepFine, now_);
    feed_->resume();
    running_ = true;
    for (auto& w : workers_) {
        Worker& worker = *w;
        worker.thread = std::thread([this, &worker] { workerLoop(worker); });
    }
    feedThread_ = std::thread([this] { feedLoop(); });
}

void LiveMeasurement::advance() {
    std::int64_t target;
    if (running_ && clock_->step(target)) {
        publication_->waitUntil(target);
    }
}

void LiveMeasurement::stop() {
    if (!running_) {
        return;
    }
    // The stop request ends the feed loop at its next target, and the interrupt cuts short a feed
    // still emitting. The feed thread then pushes the slice marked last, without which the workers
    // would not return from their loops.
    clock_->requestStop();
    feed_->interrupt();  // a feed amid a long stretch of a file returns at once
    feedThread_.join();
    for (auto& w : workers_) {
        w->thread.join();
    }
    running_ = false;
}

void LiveMeasurement::abandon() {
    if (!running_) {
        return;
    }
    feedThread_.detach();
    for (auto& w : workers_) {
        w->thread.detach();
    }
    running_ = false;
}

void LiveMeasurement::waitForEnd(std::chrono::milliseconds patience, std::int64_t nearEnd, std::int64_t readBy) const {
    if (running_) {
        publication_->waitForEnd(patience, nearEnd, readBy);
    }
}

std::unique_ptr<PhotonFeed> LiveMeasurement::releaseFeed() {
    // The feed thread uses feed_ while it runs. Once the feed is moved out this object has none,
    // so run() must not follow.
    if (running_) {
        return nullptr;
    }
    return std::move(feed_);
}

void LiveMeasurement::readLatest(RawSnapshot& out) const { publication_->readLatest(out); }

std::int64_t LiveMeasurement::publishedTime() const { return publication_->publishedTime(); }

bool LiveMeasurement::ended() const { return publication_->ended(); }

std::string LiveMeasurement::failure() const { return publication_->failure(); }

void LiveMeasurement::feedLoop() {
    std::vector<Photon> photons;
    // After a measurement that has ended, a new run() skips the loop and just publishes the final
    // state again.
    bool atEnd = publication_->ended();
    std::int64_t target = 0;
    while (!atEnd && clock_->nextTarget(now_, target)) {
        const std::int64_t start = now_;
        photons.clear();
        try {
            // The feed returns the time it reached, and the next slice starts there.
            now_ = feed_->emitUntil(scheduler_->sliceEnd(now_, target, feed_->quietUntil()), photons);
            atEnd = feed_->finished();
            monitor(photons);
        } catch (const std::exception& e) {
            // Out of memory: the measurement ends where it stands.
            publication_->noteFailure(e.what());
            // The slice becomes empty and of no length, so the workers correlate nothing from the
            // failed stretch.
            photons.clear();
            now_ = start;
            atEnd = true;
        }
        // Epoch 0 means no publication with this slice. The end of the feed forces one, even when
        // the clock has none due.
        const std::uint64_t epoch = atEnd || clock_->publishDue(now_, target) ? publication_->nextEpoch() : 0;
        if (!workers_.empty()) {
            // Handed on before the feed thread adds its own sums, so that the workers can go ahead
            // meanwhile.
            handOn(scheduler_->stamp(photons, start, now_, epoch));
        }
        if (epoch != 0) {
            contributeMonitors(epoch, now_);
        }
    }
    // The frozen state: everything up to now_, published once more, and the
    // workers told to end.
    const std::uint64_t epoch = publication_->nextEpoch();
    // Done before the slice is handed on, so the mark is set before any thread can contribute to
    // this epoch.
    if (atEnd) {
        publication_->endsWith(epoch);  // ended once this last publication is out, not before
    }
    if (!workers_.empty()) {
        handOn(scheduler_->lastSlice(now_, epoch));
    }
    contributeMonitors(epoch, now_);
}

// Trace, histogram and inline correlator are touched by the feed thread alone while it runs, here
// and in contributeMonitors(), so they need no lock.
void LiveMeasurement::monitor(const std::vector<Photon>& photons) {
    for (const Photon& p : photons) {
        trace_.addPhoton(p.fineTime, p.detector);
        histogram_.addPhoton(p.fineTime, p.detector);
    }
    if (inlineCorrelator_) {
        inlineCorrelator_->addPhotons(photons.data(), photons.size());
    }
}

// Every worker gets every slice, also those of other owners, as each must take part in all epochs
// and see the last slice. They share one slice, so none may change it.
void LiveMeasurement::handOn(const SlicePtr& slice) {
    for (auto& w : workers_) {
        w->queue.push(slice);
    }
}

void LiveMeasurement::workerLoop(Worker& w) {
    // A worker that fails (out of memory) keeps taking its slices and taking
    // part in every publication, so nothing waits for it; its sums stay as
    // they were.
    bool failed = false;
    for (;;) {
        const SlicePtr slice = w.queue.pop();
        const bool own = slice->owner == w.index;
        try {
            if (!failed && own) {
                if (slice->runStarts) {
                    // A new run starts with the photons from just before it, so that its first
                    // bins find their earlier partners at the longer lags.
                    w.correlator->restartAt(slice->start, slice->leadIn.data(), slice->leadIn.size());
                }
                w.correlator->addPhotons(slice->photons.data(), slice->photons.size());
                if (slice->runEnds) {
                    scheduler_->runDone(w.index);
                }
            }
        } catch (const std::exception& e) {
            failed = true;
            publication_->noteFailure(e.what());
        }
        // Comes after the photons are counted, as the sums are published for the slice's end.
        // Workers that do not own the slice still add what their earlier runs gathered.
        if (slice->epoch != 0) {
            RawSnapshot& staging = publication_->stagingFor(slice->epoch);
            try {
                if (!failed) {
                    w.correlator->completeUntil(slice->end);
                    publication_->addRawSums(staging, *w.correlator, slice->end, own);
                }
            } catch (const std::exception& e) {
                failed = true;
                publication_->noteFailure(e.what());
            }
            // Outside the try block, so that it is reached after a failure too; the epoch counts
            // on one contribution from each worker.
            publication_->contributed(slice->epoch, slice->end);
        }
        if (slice->last) {
            return;
        }
    }
}

void LiveMeasurement::contributeMonitors(std::uint64_t epoch, std::int64_t t) {
    RawSnapshot& staging = publication_->stagingFor(epoch);
    try {
        // Closes what is complete at t before reading; the window and bin holding t stay out of
        // the record.
        trace_.completeUntil(t);
        histogram_.completeUntil(t);
        ReadoutRecord& raw = *staging.raw;
        raw.traceLength = static_cast<std::uint16_t>(trace_.read(raw.trace[0], raw.trace[1]));
        histogram_.read(raw.histogram[0], raw.histogram[1]);
        if (inlineCorrelator_) {
            inlineCorrelator_->completeUntil(t);
            inlineCorrelator_->readRawSums(t, raw.numerator, raw.lagWeight, raw.denomFirst, raw.denomSecond);
        }
    } catch (const std::exception& e) {
        publication_->noteFailure(e.what());
    }
    // Comes last, once the feed thread has finished writing to the staging record, and also after
    // a failure.
    publication_->contributed(epoch, t);
}

}  // namespace virtual_correlator
