/*
 * Collects the partial sums of several threads into one snapshot per epoch and hands finished
 * snapshots to readers. A thread takes the staging slot of an epoch, adds its sums to it, then
 * reports its contribution; the last report swaps the slot with the latest snapshot and wakes the
 * waiters. Adding must come before reporting, because the swap takes whatever the slot holds by
 * then.
 */
#include "publication.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace virtual_correlator {

void Publication::endsWith(std::uint64_t epoch) {
    std::lock_guard<std::mutex> lock(mutex_);
    endingEpoch_ = epoch;
}

RawSnapshot& Publication::stagingFor(std::uint64_t epoch) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Epochs 8 apart share a slot: epoch 9 uses slot 1, so it waits until epoch 1 is out and its
    // slot cleared.
    published_.wait(lock, [&] { return publishedEpoch_ + kStagingCount >= epoch; });
    return staging_[epoch % kStagingCount].snapshot;
}

void Publication::addRawSums(RawSnapshot& staging, const PhotonCorrelator& correlator, std::int64_t t, bool latestRun) {
    const std::size_t lags = static_cast<std::size_t>(correlator.lagCount());
    const std::size_t columns = static_cast<std::size_t>(correlator.columnCount());
    const std::size_t n = columns * lags;
    std::vector<double> numerator(n), lagWeight(lags), first(n), second(n);
    // Read into local buffers before taking the lock, so threads wait for each other only during
    // the additions.
    correlator.readRawSums(t, numerator.data(), lagWeight.data(), first.data(), second.data(), latestRun);
    // The threads' sums of the same stages add up to those of all photons.
    // Their own lock, not the publication's.
    const std::size_t rowsFrom = static_cast<std::size_t>(correlator.firstRow());
    const std::size_t rowsEnd = static_cast<std::size_t>(correlator.endRow());
    std::lock_guard<std::mutex> lock(adding_);
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t row = rowsFrom; row < rowsEnd; ++row) {
            const std::size_t at = c * lags + row;
            staging.raw->numerator[at] += numerator[at];
            staging.raw->denomFirst[at] += first[at];
            staging.raw->denomSecond[at] += second[at];
        }
    }
    // Overwritten, not added: threads that share rows would otherwise multiply the weights.
    std::copy(lagWeight.begin() + static_cast<std::ptrdiff_t>(rowsFrom),
              lagWeight.begin() + static_cast<std::ptrdiff_t>(rowsEnd), staging.raw->lagWeight + rowsFrom);
}

void Publication::contributed(std::uint64_t epoch, std::int64_t t) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Staging& s = staging_[epoch % kStagingCount];
        if (++s.contributions < contributors_) {
            return;
        }
        s.contributions = 0;
        s.snapshot.fineTime = t;
        {
            // Readouts take only this lock, never the one the threads pass
            // their work on under, and only for as long as a copy.
            std::lock_guard<std::mutex> latest(latestLock_);
            // Done under both locks, so holding either one is enough to read latest_. The slot
            // gets the previous snapshot back, whose old sums must be cleared before reuse.
            std::swap(s.snapshot, latest_);
        }
        // The threads add their sums into the staging snapshot: it starts from zero.
        for (double* sums : {s.snapshot.raw->numerator, s.snapshot.raw->denomFirst, s.snapshot.raw->denomSecond}) {
            std::fill(sums, sums + kCorrelationCapacity, 0.0);
        }
        publishedEpoch_ = epoch;
        if (epoch == endingEpoch_) {
            ended_.store(true);
        }
    }
    published_.notify_all();
}

void Publication::noteFailure(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The prefix keeps failure_ non-empty even when `what` is empty, so a later failure cannot
    // replace the first.
    if (failure_.empty()) {
        failure_ = "the correlation stopped: " + what;
    }
}

std::string Publication::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void Publication::readLatest(RawSnapshot& out) const {
    std::lock_guard<std::mutex> lock(latestLock_);
    out = latest_;
}

std::int64_t Publication::publishedTime() const {
    std::lock_guard<std::mutex> lock(latestLock_);
    return latest_.fineTime;
}

void Publication::waitUntil(std::int64_t t) const {
    std::unique_lock<std::mutex> lock(mutex_);
    published_.wait(lock, [&] { return latest_.fineTime >= t || ended_.load(); });
}

void Publication::waitForEnd(std::chrono::milliseconds patience, std::int64_t nearEnd, std::int64_t readBy) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // With readBy 100 and nearEnd 200, a publication at 150 ends the wait at once. One at 200 does
    // not, and the second wait then has no time limit.
    published_.wait_for(lock, patience,
                        [&] { return ended_.load() || (latest_.fineTime >= readBy && latest_.fineTime < nearEnd); });
    if (latest_.fineTime >= nearEnd) {
        published_.wait(lock, [&] { return ended_.load(); });
    }
}

}  // namespace virtual_correlator
