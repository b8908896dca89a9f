#include "run_scheduler.h"

#include <algorithm>

namespace virtual_correlator {
namespace {

// A slice holds about this many photons at the expected rate, and covers
// 1 ms to 100 ms of measurement time: at 1e8 Hz per detector 1 ms is 200,000
// photons, so slices stay small at any rate, and at low rates the cost of
// handing a slice on stays small beside its work.
constexpr double kSlicePhotons = 16384;
constexpr std::int64_t kShortestSliceFine = 640000, kLongestSliceFine = 64000000;

}  // namespace

std::int64_t RunScheduler::sliceLengthAt(double photonsPerFineBin) {
    const double sliceFine =
        photonsPerFineBin > 0 ? kSlicePhotons / (2 * photonsPerFineBin) : static_cast<double>(kLongestSliceFine);
    return std::clamp(static_cast<std::int64_t>(std::min(sliceFine, 1e12)), kShortestSliceFine, kLongestSliceFine);
}

std::int64_t RunScheduler::runLengthFor(std::int64_t sliceFine, std::int64_t leadInSpan, int fineStages) {
    // A run is a whole number of the widest fine bins, and long beside its lead-in.
    const std::int64_t widestBin = std::int64_t{1} << (fineStages - 1);
    const std::int64_t length = std::max(sliceFine, 16 * std::min(leadInSpan, kLongestSliceFine));
    const std::int64_t runLength = (length + widestBin - 1) / widestBin * widestBin;
    // At rates so low that runs would be longer than the longest slice, one
    // thread keeps up easily: no turns, no lead-in kept.
    return runLength <= kLongestSliceFine ? runLength : kNoTurns;
}

RunScheduler::RunScheduler(std::size_t workers, std::int64_t sliceFine, std::int64_t runLength, std::int64_t leadInSpan,
                           bool feedTakesRuns)
    : workers_(workers),
      takers_(workers + (feedTakesRuns ? 1 : 0)),
      sliceFine_(sliceFine),
      runLength_(runLength),
      leadInSpan_(leadInSpan),
      runsInHand_(std::make_unique<std::atomic<int>[]>(std::max<std::size_t>(takers_, 1))) {}

std::int64_t RunScheduler::sliceEnd(std::int64_t now, std::int64_t target, std::int64_t quietUntil) const {
    const std::int64_t end = now + std::min(sliceFine_, target - now);
    const std::int64_t slice = std::min(end, runLength_ == kNoTurns ? end : (now / runLength_ + 1) * runLength_);
    const std::int64_t quiet = std::min(quietUntil, target);
    if (quiet <= slice) {
        return slice;
    }
    return std::max(slice, runLength_ == kNoTurns ? quiet : quiet / runLength_ * runLength_);
}

std::vector<Photon> RunScheduler::SpareRoom::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.empty()) {
        return {};
    }
    std::vector<Photon> room = std::move(kept_.back());
    kept_.pop_back();
    return room;
}

void RunScheduler::SpareRoom::giveBack(std::vector<Photon>&& photons) {
    std::vector<Photon> room = std::move(photons);
    room.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() < kMostKept) {
        kept_.push_back(std::move(room));
    }
}  // (else freed here, after the lock)

SlicePtr RunScheduler::stamp(std::vector<Photon>& photons, std::int64_t start, std::int64_t end, std::uint64_t epoch) {
    const std::shared_ptr<SpareRoom> spare = spareRoom_;
    const std::shared_ptr<Slice> slice(new Slice, [spare](Slice* done) {
        spare->giveBack(std::move(done->photons));
        delete done;
    });
    slice->photons.swap(photons);
    // The next slice's photons go into room of the same size at once, not
    // into a vector that grows (and faults in new pages) photon by photon:
    // the room of a slice that is done with, where there is one.
    photons = spare->take();
    photons.reserve(slice->photons.capacity());
    slice->start = start;
    slice->end = end;
    slice->epoch = epoch;
    const bool hasTime = end > start;
    if (runStarts_ && hasTime) {
        // A run begins with the first slice that has time in it. It goes to
        // the worker with the fewest runs in hand (in strict turns one slower
        // thread would set the pace of all), and brings the photons just
        // before it.
        owner_ = 0;
        for (std::size_t i = 1; i < workers_; ++i) {
            if (runsInHand_[i].load() < runsInHand_[owner_].load()) {
                owner_ = i;
            }
        }
        // The feed thread correlates a run only while the workers have
        // enough in hand to go on with meanwhile.
        if (takers_ > workers_ && (workers_ == 0 || runsInHand_[owner_].load() >= kRunsAhead)) {
            owner_ = workers_;
        }
        runsInHand_[owner_].fetch_add(1);
        slice->runStarts = true;
        slice->leadIn = photonsBefore(start);
        runStarts_ = false;
    }
    slice->owner = owner_;  // a slice without time in it: the latest run's
    if (hasTime && takers_ > 1) {
        recent_.push_back(slice);
        while (!recent_.empty() && recent_.front()->end <= end - leadInSpan_) {
            recent_.pop_front();
        }
    }
    if (hasTime && end % runLength_ == 0) {
        slice->runEnds = true;
        runStarts_ = true;
    }
    return slice;
}

SlicePtr RunScheduler::lastSlice(std::int64_t end, std::uint64_t epoch) const {
    auto slice = std::make_shared<Slice>();
    slice->start = slice->end = end;
    slice->epoch = epoch;
    slice->last = true;
    slice->owner = owner_;  // the latest run's
    return slice;
}

std::vector<Photon> RunScheduler::photonsBefore(std::int64_t t) const {
    // The slices are in time order and so are their photons: only the tail of
    // the slices reaching back to t - leadInSpan_ is copied.
    std::vector<Photon> leadIn;
    const auto recentEnough = [&](const Photon& p, std::int64_t from) { return p.fineTime < from; };
    for (const SlicePtr& slice : recent_) {
        const auto from = std::lower_bound(slice->photons.begin(), slice->photons.end(), t - leadInSpan_, recentEnough);
        for (auto p = from; p != slice->photons.end() && p->fineTime < t; ++p) {
            leadIn.push_back(*p);
        }
    }
    return leadIn;
}

}  // namespace virtual_correlator
