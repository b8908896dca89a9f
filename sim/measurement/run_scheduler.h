// How the feed thread cuts the measurement into slices, and how the
// correlating threads take turns on runs of measurement time: runs start on
// multiples of the run length (which lie on the bins of every fine stage),
// each goes to the thread with the fewest runs in hand, and comes with the
// photons of the lead-in span just before it. The scheduler stamps every
// slice with its run's owner; every slice goes to every thread, and only its
// owner correlates its photons.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "photon.h"

namespace virtual_correlator {

struct Slice {
    std::vector<Photon> photons;
    std::int64_t start = 0;      // the photons from this time ...
    std::int64_t end = 0;        // ... to before this one, all of them
    std::uint64_t epoch = 0;     // publish the sums at `end` under this number; 0: do not
    bool last = false;           // the worker ends after this slice
    std::size_t owner = 0;       // the worker of the run that holds the slice
    bool runStarts = false;      // the first slice of its owner's run: then
    std::vector<Photon> leadIn;  // the photons just before it
    bool runEnds = false;        // the last slice of its run
};
using SlicePtr = std::shared_ptr<const Slice>;

class RunScheduler {
  public:
    // The longest slice at an expected rate (photons per 1.5625 ns bin of the
    // busier detector).
    static std::int64_t sliceLengthAt(double photonsPerFineBin);
    // The run length for slices of `sliceFine`, a lead-in of `leadInSpan` and
    // fine stages up to `fineStages`; the largest time when the rate is so low
    // that one thread keeps up easily and no turns are taken.
    static std::int64_t runLengthFor(std::int64_t sliceFine, std::int64_t leadInSpan, int fineStages);
    static constexpr std::int64_t kNoTurns = std::numeric_limits<std::int64_t>::max();

    // `workers` threads take turns on runs of `runLength` (kNoTurns: one run).
    // With `feedTakesRuns`, the feed thread is one more taker, number
    // `workers`: it takes a run only when every worker has kRunsAhead runs
    // in hand (its own work comes first, and the workers never wait for it).
    RunScheduler(std::size_t workers, std::int64_t sliceFine, std::int64_t runLength, std::int64_t leadInSpan,
                 bool feedTakesRuns = false);
    static constexpr int kRunsAhead = 2;

    // Where the slice from `now` towards `target` ends: at most a slice on,
    // and never past the end of its run; but when no photon comes before
    // `quietUntil`, the stretch without photons up to it in one slice (to
    // the last run's end before it, where runs are taken in turns), so a
    // file with long gaps costs its photons' work, not its span's.
    std::int64_t sliceEnd(std::int64_t now, std::int64_t target, std::int64_t quietUntil = 0) const;
    // The slice of `photons` (taken: `photons` gets room of the same size)
    // from `start` to `end`, to be published under `epoch` (0: not), stamped
    // with its run.
    SlicePtr stamp(std::vector<Photon>& photons, std::int64_t start, std::int64_t end, std::uint64_t epoch);
    // The slice after which the workers end, at the time the measurement stands.
    SlicePtr lastSlice(std::int64_t end, std::uint64_t epoch) const;
    // Taker `worker` is through with one of its runs (any thread).
    void runDone(std::size_t worker) { runsInHand_[worker].fetch_sub(1); }

  private:
    // The photons' room of slices that are done with, for the next slices:
    // room of a megabyte at high rates, freed and taken anew at every slice,
    // came back from the system as fresh pages, each a fault to clear.
    class SpareRoom {
      public:
        std::vector<Photon> take();
        void giveBack(std::vector<Photon>&& photons);

      private:
        static constexpr std::size_t kMostKept = 8;
        std::mutex mutex_;
        std::vector<std::vector<Photon>> kept_;
    };

    // The photons of the last lead-in span before `t`, from the recent slices.
    std::vector<Photon> photonsBefore(std::int64_t t) const;

    std::size_t workers_;
    std::size_t takers_;  // the workers, and the feed thread when it takes runs
    std::int64_t sliceFine_;
    std::int64_t runLength_;
    std::int64_t leadInSpan_;
    std::unique_ptr<std::atomic<int>[]> runsInHand_;  // per worker: runs given and not yet correlated
    std::size_t owner_ = 0;                           // the worker of the latest run
    bool runStarts_ = true;                           // the next slice with time in it begins a run
    std::deque<SlicePtr> recent_;                     // the last slices, back to leadInSpan_ before the latest
    std::shared_ptr<SpareRoom> spareRoom_ = std::make_shared<SpareRoom>();  // shared with the slices out there
};

}  // namespace virtual_correlator
