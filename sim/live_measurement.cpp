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

// One thread's part of the correlation: some columns, some stages.
struct Share {
    std::vector<int> columns;
    StageRange stages;
};

// A rough cost of the stages, in nanoseconds per 1.5625 ns of measurement, as
// measured on the correlator: photon pairs per photon and column, a binned
// stage per occupied bin and column, and every share's pass over the photons.
constexpr double photonCost = 21, pairCostPerColumn = 5.5, binCost = 17, binCostPerColumn = 0.5, passCost = 6;

struct StageCosts {
    double photons;                 // photons of the used detectors per fine bin
    std::vector<double> occupied;   // occupied bins per fine bin, per stage
    int photonStages;
};

StageCosts stageCostsOf(const LiveLayout& layout, double photonsPerFineBin) {
    StageCosts c;
    bool used[2] = {false, false};
    for (const ChannelPair& p : layout.columns) used[p.direct] = used[p.delayed] = true;
    c.photons = photonsPerFineBin * ((used[0] ? 1 : 0) + (used[1] ? 1 : 0));
    c.photonStages = MultiTauCorrelator::photonStagesAt(layout.lagsPerStage, layout.lags, photonsPerFineBin);
    for (int s = 0; s < layout.lags / layout.lagsPerStage - 1; ++s) {
        const double width = std::ldexp(1.0, s);
        c.occupied.push_back(-std::expm1(-c.photons * width) / width);
    }
    return c;
}

double photonPartCost(const StageCosts& c, int columns) {
    return c.photons * (photonCost + pairCostPerColumn * columns);
}

double binnedCost(const StageCosts& c, int first, int end, int columns) {
    double cost = 0;
    for (int s = first; s < end; ++s) cost += c.occupied[static_cast<std::size_t>(s)] * (binCost + binCostPerColumn * columns);
    return cost;
}

// Splits the columns among `groups`, the dearer cross-correlations spread
// first, so every group gets about the same work.
std::vector<std::vector<int>> shareColumns(const std::vector<ChannelPair>& columns, int groups) {
    std::vector<std::vector<int>> shares(static_cast<std::size_t>(groups));
    std::vector<int> load(static_cast<std::size_t>(groups), 0);
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t c = 0; c < columns.size(); ++c)
            if ((columns[c].direct != columns[c].delayed) == (pass == 0)) order.push_back(static_cast<int>(c));
    for (int c : order) {
        const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shares[least].push_back(c);
        const ChannelPair& p = columns[static_cast<std::size_t>(c)];
        load[least] += p.direct != p.delayed ? 3 : 2;
    }
    for (auto& s : shares) std::sort(s.begin(), s.end());
    return shares;
}

// The shares for at most `workers` threads whose dearest share costs least:
// the stages cut into consecutive ranges of all columns, or the photon stages
// split by columns beside one range of all the binned stages. One range of
// stages is never split by columns otherwise: every share would repeat the
// bins' hand-over from stage to stage.
std::vector<Share> planShares(const LiveLayout& layout, double photonsPerFineBin, int workers) {
    const StageCosts c = stageCostsOf(layout, photonsPerFineBin);
    const int stages = static_cast<int>(c.occupied.size()), columns = static_cast<int>(layout.columns.size());
    const int firstBinned = c.photonStages;
    std::vector<int> all;
    for (int i = 0; i < columns; ++i) all.push_back(i);
    auto rangeCost = [&](int first, int end) {
        return passCost * c.photons + (first == 0 ? photonPartCost(c, columns) : 0) +
               binnedCost(c, std::max(first, firstBinned), end, columns);
    };
    // Cuts after the photon stages: a share starts at 0 or at a binned stage.
    std::vector<Share> best = {{all, {0, 0}}};
    double bestCost = rangeCost(0, stages);
    for (int parts = 2; parts <= workers && parts <= stages - firstBinned + 1; ++parts) {
        // Every choice of parts - 1 cuts among the binned stages (at most 3 parts).
        for (int a = firstBinned; a < stages; ++a)
            for (int b = parts == 3 ? a + 1 : stages; b <= stages; ++b) {
                const std::vector<int> ends = parts == 2 ? std::vector<int>{0, a, stages} : std::vector<int>{0, a, b, stages};
                if (parts == 3 && b == stages) continue;
                double worst = 0;
                for (std::size_t i = 0; i + 1 < ends.size(); ++i) worst = std::max(worst, rangeCost(ends[i], ends[i + 1]));
                if (worst < bestCost) {
                    bestCost = worst;
                    best.clear();
                    for (std::size_t i = 0; i + 1 < ends.size(); ++i)
                        best.push_back({all, {ends[i], ends[i + 1] == stages ? 0 : ends[i + 1]}});
                }
            }
    }
    if (workers >= 3 && columns >= 2 && firstBinned < stages) {
        const std::vector<std::vector<int>> halves = shareColumns(layout.columns, 2);
        double worst = passCost * c.photons + binnedCost(c, firstBinned, stages, columns);
        for (const auto& h : halves) worst = std::max(worst, passCost * c.photons + photonPartCost(c, static_cast<int>(h.size())));
        if (worst < bestCost) best = {{halves[0], {0, firstBinned}}, {halves[1], {0, firstBinned}}, {all, {firstBinned, 0}}};
    }
    return best;
}

std::vector<ChannelPair> pairsOf(const std::vector<ChannelPair>& all, const std::vector<int>& columns) {
    std::vector<ChannelPair> pairs;
    for (int c : columns) pairs.push_back(all[static_cast<std::size_t>(c)]);
    return pairs;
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

LiveMeasurement::Worker::Worker(const LiveLayout& layout, std::vector<int> shared, StageRange stages,
                                double photonsPerFineBin, bool writesLags)
    : columns(std::move(shared)),
      correlator(layout.lagsPerStage, layout.lags, pairsOf(layout.columns, columns), photonsPerFineBin, stages),
      writesLagWeights(writesLags) {}

LiveMeasurement::LiveMeasurement(const LiveLayout& layout, int binTicks, std::unique_ptr<PhotonFeed> feed,
                                 int threads)
    : layout_(layout),
      binTicks_(binTicks),
      feed_(std::move(feed)),
      histogram_(static_cast<std::int64_t>(binTicks) * fineBinsPerTick) {
    for (std::size_t c = 0; c < layout.columns.size(); ++c) allColumns_.push_back(static_cast<int>(c));
    const double rate = feed_->photonsPerFineBin();
    const int workers = threads - 1;
    if (workers <= 0) {
        inlineCorrelator_ = std::make_unique<MultiTauCorrelator>(layout.lagsPerStage, layout.lags, layout.columns, rate);
    } else {
        std::vector<int> lagWeightsWritten;  // the first stage of every range whose lag weights have a writer
        for (Share& share : planShares(layout, rate, workers)) {
            const bool writes = std::find(lagWeightsWritten.begin(), lagWeightsWritten.end(), share.stages.first) ==
                                lagWeightsWritten.end();
            if (writes) lagWeightsWritten.push_back(share.stages.first);
            workers_.push_back(std::make_unique<Worker>(layout, std::move(share.columns), share.stages, rate, writes));
        }
    }
    contributors_ = 1 + static_cast<int>(workers_.size());
    const double sliceFine = rate > 0 ? slicePhotons / (2 * rate) : static_cast<double>(longestSliceFine);
    sliceFine_ = std::clamp(static_cast<std::int64_t>(std::min(sliceFine, 1e12)), shortestSliceFine, longestSliceFine);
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
    std::lock_guard<std::mutex> lock(publication_);
    out = latest_;
}

std::int64_t LiveMeasurement::publishedTime() const {
    std::lock_guard<std::mutex> lock(publication_);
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
                if (pacing_ == Pacing::virtualSteps) controlChanged_.wait(lock);
                else controlChanged_.wait_for(lock, idleWait);
                continue;
            }
        }
        const std::int64_t end = now_ + std::min(sliceFine_, target - now_);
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
        const bool publish = atEnd || (pacing_ == Pacing::virtualSteps ? now_ >= target
                                                                         : wall - lastPublish >= publishInterval);
        const std::uint64_t epoch = publish ? ++epoch_ : 0;
        if (publish) lastPublish = wall;
        if (!workers_.empty()) {
            auto slice = std::make_shared<Slice>();
            slice->photons.swap(photons);
            // The next slice's photons go into room of the same size at once,
            // not into a vector that grows (and faults in new pages) photon by photon.
            photons.reserve(slice->photons.capacity());
            slice->end = now_;
            slice->epoch = epoch;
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
        slice->end = now_;
        slice->epoch = epoch;
        slice->last = true;
        for (auto& w : workers_) w->queue.push(slice);
    }
    contributeMonitors(epoch, now_);
}

void LiveMeasurement::workerLoop(Worker& w) {
    // A worker that fails (out of memory) keeps taking its slices and taking
    // part in every publication, so nothing waits for it; its columns stay as
    // they were.
    bool failed = false;
    for (;;) {
        const SlicePtr slice = w.queue.pop();
        try {
            if (!failed) w.correlator.addPhotons(slice->photons.data(), slice->photons.size());
        } catch (const std::exception& e) {
            failed = true;
            noteFailure(e.what());
        }
        if (slice->epoch != 0) {
            Staging& s = stagingFor(slice->epoch);
            try {
                if (!failed) {
                    w.correlator.completeUntil(slice->end);
                    writeColumns(s.snapshot, w.correlator, w.columns, w.writesLagWeights, slice->end);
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

void LiveMeasurement::noteFailure(const std::string& what) {
    std::lock_guard<std::mutex> lock(publication_);
    if (failure_.empty()) failure_ = "the correlation stopped: " + what;
}

LiveMeasurement::Staging& LiveMeasurement::stagingFor(std::uint64_t epoch) {
    // Two publications may be under way at once; a third waits for the first.
    std::unique_lock<std::mutex> lock(publication_);
    published_.wait(lock, [&] { return publishedEpoch_ + 2 >= epoch; });
    return staging_[epoch % 2];
}

void LiveMeasurement::finishContribution(std::uint64_t epoch, std::int64_t t) {
    {
        std::lock_guard<std::mutex> lock(publication_);
        Staging& s = staging_[epoch % 2];
        if (++s.contributions < contributors_) return;
        s.contributions = 0;
        s.snapshot.fineTime = t;
        std::swap(s.snapshot, latest_);
        publishedEpoch_ = epoch;
        if (epoch == endingEpoch_) ended_.store(true);
    }
    published_.notify_all();
}

void LiveMeasurement::writeColumns(RawSnapshot& snapshot, const MultiTauCorrelator& correlator,
                                   const std::vector<int>& columns, bool writesLagWeights, std::int64_t t) {
    const std::size_t lags = static_cast<std::size_t>(layout_.lags);
    const std::size_t n = columns.size() * lags;
    // The correlator writes its own columns one after the other, and in them
    // the rows of its own stages; they go to their places among all columns.
    std::vector<double> numerator(n), lagWeight(lags), first(n), second(n);
    correlator.readRawSums(t, numerator.data(), lagWeight.data(), first.data(), second.data());
    const std::size_t rowsFrom = static_cast<std::size_t>(correlator.firstRow());
    const std::size_t rows = static_cast<std::size_t>(correlator.endRow()) - rowsFrom;
    for (std::size_t j = 0; j < columns.size(); ++j) {
        const std::size_t from = j * lags + rowsFrom, to = static_cast<std::size_t>(columns[j]) * lags + rowsFrom;
        std::copy_n(numerator.begin() + from, rows, snapshot.numerator.begin() + to);
        std::copy_n(first.begin() + from, rows, snapshot.denomFirst.begin() + to);
        std::copy_n(second.begin() + from, rows, snapshot.denomSecond.begin() + to);
    }
    if (writesLagWeights) std::copy_n(lagWeight.begin() + rowsFrom, rows, snapshot.lagWeight.begin() + rowsFrom);
}

void LiveMeasurement::contributeMonitors(std::uint64_t epoch, std::int64_t t) {
    Staging& s = stagingFor(epoch);
    try {
        trace_.completeUntil(t);
        histogram_.completeUntil(t);
        s.snapshot.traceLength = trace_.read(s.snapshot.trace[0].data(), s.snapshot.trace[1].data());
        histogram_.read(s.snapshot.histogram[0].data(), s.snapshot.histogram[1].data());
        if (inlineCorrelator_) {
            inlineCorrelator_->completeUntil(t);
            inlineCorrelator_->readRawSums(t, s.snapshot.numerator.data(), s.snapshot.lagWeight.data(),
                                           s.snapshot.denomFirst.data(), s.snapshot.denomSecond.data());
        }
    } catch (const std::exception& e) {
        noteFailure(e.what());
    }
    finishContribution(epoch, t);
}

}  // namespace virtual_correlator
