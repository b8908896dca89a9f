#include "live_measurement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace virtual_correlator {
namespace {

// A slice holds about this many photons at the expected rate, and covers
// 1 ms to 100 ms of measurement time: at 1e8 Hz per detector 1 ms is 200,000
// photons, so slices stay small at any rate, and at low rates the cost of
// handing a slice on stays small beside its work.
constexpr double slicePhotons = 16384;
constexpr std::int64_t shortestSliceFine = 640000, longestSliceFine = 64000000;
// How often the sums are published on the wall clock and in fast pace.
constexpr auto publishInterval = std::chrono::milliseconds(2);
// How long the feed thread sleeps when it is ahead of the wall clock.
constexpr auto idleWait = std::chrono::microseconds(500);

std::int64_t wallFineSince(std::chrono::steady_clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<std::int64_t>(ns.count()) * 16 / 25;  // 0.64 bins per ns
}

// The fine stages, which threads take turns on: as many as keep the photons
// a run needs from before it (the lead-in, 2k bins of the widest fine stage)
// within a sixteenth of a slice, but at least the photon stages. The coarse
// stages above hold few bins; one thread counts them throughout.
int stageCountOf(const LiveLayout& layout) { return layout.lags / layout.lagsPerStage - 1; }

int fineStagesFor(const LiveLayout& layout, double photonsPerFineBin, std::int64_t sliceFine) {
    const int stageCount = stageCountOf(layout);
    int fine = MultiTauCorrelator::photonStagesAt(layout.lagsPerStage, layout.lags, photonsPerFineBin);
    while (fine < stageCount &&
           16 * (std::int64_t{2 * layout.lagsPerStage} << fine) <= sliceFine)  // the lead-in with one stage more
        ++fine;
    return fine;
}

}  // namespace

void LiveMeasurement::SliceQueue::push(SlicePtr slice) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slices_.size() < capacity; });
    slices_.push_back(std::move(slice));
    changed_.notify_all();
}

LiveMeasurement::SlicePtr LiveMeasurement::SliceQueue::pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !slices_.empty(); });
    SlicePtr slice = std::move(slices_.front());
    slices_.pop_front();
    changed_.notify_all();
    return slice;
}

LiveMeasurement::Worker::Worker(const LiveLayout& layout, int fineStages, double photonsPerFineBin, std::size_t i)
    : correlator(layout.lagsPerStage, layout.lags, layout.columns, photonsPerFineBin,
                 {0, fineStages == stageCountOf(layout) ? 0 : fineStages}),
      index(i) {}

LiveMeasurement::LiveMeasurement(const LiveLayout& layout, int binTicks, std::unique_ptr<PhotonFeed> feed, int threads)
    : layout_(layout),
      binTicks_(binTicks),
      feed_(std::move(feed)),
      histogram_(static_cast<std::int64_t>(binTicks) * fineBinsPerTick) {
    const double rate = feed_->photonsPerFineBin();
    const double sliceFine = rate > 0 ? slicePhotons / (2 * rate) : static_cast<double>(longestSliceFine);
    sliceFine_ = std::clamp(static_cast<std::int64_t>(std::min(sliceFine, 1e12)), shortestSliceFine, longestSliceFine);
    const int workers = threads - 1;
    if (workers <= 0) {
        inlineCorrelator_ =
            std::make_unique<MultiTauCorrelator>(layout.lagsPerStage, layout.lags, layout.columns, rate);
    } else {
        const int fine = fineStagesFor(layout, rate, sliceFine_);
        workers_.push_back(std::make_unique<Worker>(layout, fine, rate, 0));
        // A run is a whole number of the widest fine bins, and long beside its lead-in.
        leadInSpan_ = workers_[0]->correlator.leadInSpan();
        const std::int64_t widestBin = std::int64_t{1} << (fine - 1);
        const std::int64_t length = std::max(sliceFine_, 16 * std::min(leadInSpan_, longestSliceFine));
        runLength_ = (length + widestBin - 1) / widestBin * widestBin;
        // At rates so low that runs would be longer than the longest slice,
        // one thread keeps up easily: no turns, no lead-in kept.
        if (runLength_ <= longestSliceFine) {
            for (int i = 1; i < workers; ++i)
                workers_.push_back(std::make_unique<Worker>(layout, fine, rate, static_cast<std::size_t>(i)));
        } else {
            runLength_ = std::numeric_limits<std::int64_t>::max();
        }
        if (fine < stageCountOf(layout))
            inlineCorrelator_ = std::make_unique<MultiTauCorrelator>(layout.lagsPerStage, layout.lags, layout.columns,
                                                                     rate, StageRange{fine, 0});
    }
    contributors_ = 1 + static_cast<int>(workers_.size());
}

LiveMeasurement::~LiveMeasurement() { stop(); }

void LiveMeasurement::run(Pacing pacing, std::int64_t stepFine) {
    if (running_) return;
    {
        std::lock_guard<std::mutex> lock(control_);
        stopRequested_ = false;
        pacing_ = pacing;
        stepFine_ = stepFine;
        virtualTarget_ = now_;
        runBase_ = now_;
        runStart_ = std::chrono::steady_clock::now();
    }
    running_ = true;
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        Worker& w = *workers_[i];
        w.thread = std::thread([this, &w] { workerLoop(w); });
    }
    feedThread_ = std::thread([this] { feedLoop(); });
}

void LiveMeasurement::advance() {
    std::int64_t target;
    {
        std::lock_guard<std::mutex> lock(control_);
        if (!running_ || pacing_ != Pacing::virtualSteps) return;
        virtualTarget_ += stepFine_;
        target = virtualTarget_;
    }
    controlChanged_.notify_all();
    std::unique_lock<std::mutex> lock(publication_);
    published_.wait(lock, [&] { return latest_.fineTime >= target || ended_.load(); });
}

void LiveMeasurement::stop() {
    if (!running_) return;
    {
        std::lock_guard<std::mutex> lock(control_);
        stopRequested_ = true;
        stopTarget_ = pacing_ == Pacing::wallClock ? targetTime() : 0;
    }
    controlChanged_.notify_all();
    feedThread_.join();
    for (auto& w : workers_) w->thread.join();
    running_ = false;
}

void LiveMeasurement::abandon() {
    if (!running_) return;
    feedThread_.detach();
    for (auto& w : workers_) w->thread.detach();
    running_ = false;
}

void LiveMeasurement::readLatest(RawSnapshot& out) const {
    std::lock_guard<std::mutex> lock(latestLock_);
    out = latest_;
}

std::int64_t LiveMeasurement::publishedTime() const {
    std::lock_guard<std::mutex> lock(latestLock_);
    return latest_.fineTime;
}

std::string LiveMeasurement::problem() const {
    {
        std::lock_guard<std::mutex> lock(publication_);
        if (!failure_.empty()) return failure_;
    }
    // The feed's problem is set by the feed thread before `ended_`.
    if (!ended_.load() || feed_->problem().empty()) return {};
    return "the replay ended early: " + feed_->problem();
}

std::int64_t LiveMeasurement::targetTime() const {
    switch (pacing_) {
        case Pacing::wallClock: return runBase_ + wallFineSince(runStart_);
        case Pacing::virtualSteps: return virtualTarget_;
        case Pacing::fast: break;
    }
    return std::numeric_limits<std::int64_t>::max();
}

void LiveMeasurement::feedLoop() {
    std::vector<Photon> photons;
    auto lastPublish = std::chrono::steady_clock::now();
    bool atEnd = ended_.load(), finishing = false;
    while (!atEnd) {
        std::int64_t target;
        {
            std::unique_lock<std::mutex> lock(control_);
            if (stopRequested_) {
                // A measurement that keeps up ends at the moment of the stop;
                // one that has fallen behind ends where it stands.
                if (finishing || stopTarget_ <= now_ || stopTarget_ - now_ > sliceFine_) break;
                finishing = true;
                target = stopTarget_;
            } else {
                target = targetTime();
            }
            if (target <= now_) {
                if (pacing_ == Pacing::virtualSteps)
                    controlChanged_.wait(lock);
                else
                    controlChanged_.wait_for(lock, idleWait);
                continue;
            }
        }
        std::int64_t end = now_ + std::min(sliceFine_, target - now_);
        // A slice never runs past the end of its run.
        if (!workers_.empty()) end = std::min(end, (now_ / runLength_ + 1) * runLength_);
        const std::int64_t start = now_;
        photons.clear();
        std::int64_t complete = now_;
        try {
            complete = feed_->emitUntil(end, photons);
            atEnd = feed_->finished();
            for (const Photon& p : photons) {
                trace_.addPhoton(p.fineTime, p.detector);
                histogram_.addPhoton(p.fineTime, p.detector);
            }
            if (inlineCorrelator_) inlineCorrelator_->addPhotons(photons.data(), photons.size());
        } catch (const std::exception& e) {
            // Out of memory: the measurement ends where it stands.
            noteFailure(e.what());
            photons.clear();
            complete = now_;
            atEnd = true;
        }
        now_ = complete;

        const auto wall = std::chrono::steady_clock::now();
        const bool publish =
            atEnd || (pacing_ == Pacing::virtualSteps ? now_ >= target : wall - lastPublish >= publishInterval);
        const std::uint64_t epoch = publish ? ++epoch_ : 0;
        if (publish) lastPublish = wall;
        if (!workers_.empty()) {
            auto slice = std::make_shared<Slice>();
            slice->photons.swap(photons);
            // The next slice's photons go into room of the same size at once,
            // not into a vector that grows (and faults in new pages) photon by photon.
            photons.reserve(slice->photons.capacity());
            slice->start = start;
            slice->end = now_;
            slice->epoch = epoch;
            if (runStarts_ && now_ > start) {
                // A run begins with the first slice that has time in it. It
                // goes to the worker with the fewest runs in hand, and brings
                // the photons just before it.
                owner_ = 0;
                for (std::size_t i = 1; i < workers_.size(); ++i)
                    if (workers_[i]->runsInHand.load() < workers_[owner_]->runsInHand.load()) owner_ = i;
                workers_[owner_]->runsInHand.fetch_add(1);
                slice->runStarts = true;
                slice->leadIn = photonsBefore(start);
                runStarts_ = false;
            }
            slice->owner = owner_;  // a slice without time in it: the latest run's
            if (now_ > start && workers_.size() > 1) {
                recent_.push_back(slice);
                while (recent_.front()->end <= now_ - leadInSpan_) recent_.pop_front();
            }
            if (now_ % runLength_ == 0 && now_ > start) {
                slice->runEnds = true;
                runStarts_ = true;
            }
            for (auto& w : workers_) w->queue.push(slice);
        }
        if (publish) contributeMonitors(epoch, now_);
    }
    // The frozen state: everything up to now_, published once more, and the
    // workers told to end.
    const std::uint64_t epoch = ++epoch_;
    if (atEnd) {
        // Ended once this last publication is out, not before.
        std::lock_guard<std::mutex> lock(publication_);
        endingEpoch_ = epoch;
    }
    if (!workers_.empty()) {
        auto slice = std::make_shared<Slice>();
        slice->start = slice->end = now_;
        slice->epoch = epoch;
        slice->last = true;
        slice->owner = owner_;  // the latest run's
        for (auto& w : workers_) w->queue.push(slice);
    }
    contributeMonitors(epoch, now_);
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
                if (slice->runStarts) w.correlator.restartAt(slice->start, slice->leadIn.data(), slice->leadIn.size());
                w.correlator.addPhotons(slice->photons.data(), slice->photons.size());
                if (slice->runEnds) w.runsInHand.fetch_sub(1);
            }
        } catch (const std::exception& e) {
            failed = true;
            noteFailure(e.what());
        }
        if (slice->epoch != 0) {
            Staging& s = stagingFor(slice->epoch);
            try {
                if (!failed) {
                    w.correlator.completeUntil(slice->end);
                    addRawSums(s.snapshot, w.correlator, slice->end, own);
                }
            } catch (const std::exception& e) {
                failed = true;
                noteFailure(e.what());
            }
            finishContribution(slice->epoch, slice->end);
        }
        if (slice->last) return;
    }
}

std::vector<Photon> LiveMeasurement::photonsBefore(std::int64_t t) const {
    // The slices are in time order and so are their photons: only the tail of
    // the slices reaching back to t - leadInSpan_ is copied.
    std::vector<Photon> leadIn;
    const auto recentEnough = [&](const Photon& p, std::int64_t from) { return p.fineTime < from; };
    for (const SlicePtr& slice : recent_) {
        const auto from = std::lower_bound(slice->photons.begin(), slice->photons.end(), t - leadInSpan_, recentEnough);
        for (auto p = from; p != slice->photons.end() && p->fineTime < t; ++p) leadIn.push_back(*p);
    }
    return leadIn;
}

void LiveMeasurement::noteFailure(const std::string& what) {
    std::lock_guard<std::mutex> lock(publication_);
    if (failure_.empty()) failure_ = "the correlation stopped: " + what;
}

LiveMeasurement::Staging& LiveMeasurement::stagingFor(std::uint64_t epoch) {
    // Several publications may be under way at once, so a thread that is
    // through with its runs need not wait for the others at every one; one
    // more waits for the oldest.
    std::unique_lock<std::mutex> lock(publication_);
    published_.wait(lock, [&] { return publishedEpoch_ + stagingCount >= epoch; });
    return staging_[epoch % stagingCount];
}

void LiveMeasurement::finishContribution(std::uint64_t epoch, std::int64_t t) {
    {
        std::lock_guard<std::mutex> lock(publication_);
        Staging& s = staging_[epoch % stagingCount];
        if (++s.contributions < contributors_) return;
        s.contributions = 0;
        s.snapshot.fineTime = t;
        {
            // Readouts take only this lock, never the one the threads pass
            // their work on under, and only for as long as a copy.
            std::lock_guard<std::mutex> latest(latestLock_);
            std::swap(s.snapshot, latest_);
        }
        // The workers add their sums into the staging snapshot: it starts from zero.
        for (double* sums : {s.snapshot.raw->numerator, s.snapshot.raw->denomFirst, s.snapshot.raw->denomSecond})
            std::fill(sums, sums + kCorrelationCapacity, 0.0);
        publishedEpoch_ = epoch;
        if (epoch == endingEpoch_) ended_.store(true);
    }
    published_.notify_all();
}

void LiveMeasurement::addRawSums(RawSnapshot& snapshot, const MultiTauCorrelator& correlator, std::int64_t t,
                                 bool latestRun) {
    const std::size_t lags = static_cast<std::size_t>(layout_.lags);
    const std::size_t n = layout_.columns.size() * lags;
    std::vector<double> numerator(n), lagWeight(lags), first(n), second(n);
    correlator.readRawSums(t, numerator.data(), lagWeight.data(), first.data(), second.data(), latestRun);
    // The workers' sums of the fine stages add up to those of all photons.
    // Their own lock, not the publication's, which readouts take.
    const std::size_t rowsFrom = static_cast<std::size_t>(correlator.firstRow());
    const std::size_t rowsEnd = static_cast<std::size_t>(correlator.endRow());
    std::lock_guard<std::mutex> lock(adding_);
    for (std::size_t c = 0; c < layout_.columns.size(); ++c)
        for (std::size_t row = rowsFrom; row < rowsEnd; ++row) {
            const std::size_t at = c * lags + row;
            snapshot.raw->numerator[at] += numerator[at];
            snapshot.raw->denomFirst[at] += first[at];
            snapshot.raw->denomSecond[at] += second[at];
        }
    std::copy(lagWeight.begin() + static_cast<std::ptrdiff_t>(rowsFrom),
              lagWeight.begin() + static_cast<std::ptrdiff_t>(rowsEnd), snapshot.raw->lagWeight + rowsFrom);
}

void LiveMeasurement::contributeMonitors(std::uint64_t epoch, std::int64_t t) {
    Staging& s = stagingFor(epoch);
    try {
        trace_.completeUntil(t);
        histogram_.completeUntil(t);
        ReadoutRecord& raw = *s.snapshot.raw;
        raw.traceLength = static_cast<std::uint16_t>(trace_.read(raw.trace[0], raw.trace[1]));
        histogram_.read(raw.histogram[0], raw.histogram[1]);
        if (inlineCorrelator_) {
            inlineCorrelator_->completeUntil(t);
            inlineCorrelator_->readRawSums(t, raw.numerator, raw.lagWeight, raw.denomFirst, raw.denomSecond);
        }
    } catch (const std::exception& e) {
        noteFailure(e.what());
    }
    finishContribution(epoch, t);
}

}  // namespace virtual_correlator
