/*
 * Sorts photons into consecutive time bins for each detector: the trace keeps the latest window
 * counts in a ring, the histogram tallies how many bins held each count. Both hold one open bin,
 * which is closed when a later photon or completeUntil() moves past it, so read() shows complete
 * bins alone. Photons must come in time order, as a closed bin is not opened again.
 */
#include "count_monitors.h"

#include <algorithm>

namespace virtual_correlator {

void CountTrace::closeWindowsBefore(std::int64_t window) {
    while (current_ < window) {
        const int slot = static_cast<int>(closed_ % kLength);
        for (int d = 0; d < 2; ++d) {
            ring_[d][slot] = static_cast<float>(counts_[d]);
            counts_[d] = 0;
        }
        ++closed_;
        ++current_;
        // A long empty gap only needs the last `kLength` windows written.
        if (window - current_ > kLength) {
            // The open window's counts were stored and zeroed above, so all that remain are empty.
            // Going from window 0 to 1000, window 0 is written, 487 are skipped, and 488 to 999
            // put zeros in all 512 slots. current_ and closed_ move by the same amount, so the
            // ring's order holds.
            const std::int64_t skip = window - current_ - kLength;
            current_ += skip;
            closed_ += skip;
        }
    }
}

void CountTrace::addPhoton(std::int64_t fineTime, int detector) {
    const std::int64_t window = fineTime >> 25;  // fineTime / kWindowFine
    if (window != current_) {
        closeWindowsBefore(window);
    }
    counts_[detector] += 1;
}

void CountTrace::addPhotons(const Photon* photons, std::size_t count) {
    const Photon* p = photons;
    const Photon* const end = photons + count;
    while (p != end) {
        const std::int64_t window = p->fineTime >> 25;
        if (window != current_) {
            closeWindowsBefore(window);
        }
        // The photons of the window, found by halving (a slice seldom
        // reaches past one), counted without a branch.
        const std::int64_t windowEnd = (current_ + 1) * kWindowFine;
        // The halving relies on time order. The photon at p lies before windowEnd, so next is past
        // p and the outer loop advances.
        const Photon* const next =
            std::lower_bound(p, end, windowEnd, [](const Photon& q, std::int64_t t) { return q.fineTime < t; });
        std::int64_t second = 0;
        for (const Photon* q = p; q != next; ++q) {
            second += q->detector;
        }
        // Detectors are 0 or 1, so their sum is the second one's count: 10 photons with sum 3 give
        // 7 and 3.
        counts_[0] += static_cast<double>((next - p) - second);
        counts_[1] += static_cast<double>(second);
        p = next;
    }
}

void CountTrace::completeUntil(std::int64_t fineTime) { closeWindowsBefore(fineTime / kWindowFine); }

int CountTrace::read(float* first, float* second) const {
    const int n = static_cast<int>(std::min<std::int64_t>(closed_, kLength));
    for (int i = 0; i < n; ++i) {
        // With 600 windows closed, n is 512 and the oldest kept is window 88, in slot 88.
        const int slot = static_cast<int>((closed_ - n + i) % kLength);
        first[i] = ring_[0][slot];
        second[i] = ring_[1][slot];
    }
    return n;
}

void CountHistogram::closeBinsBefore(std::int64_t bin) {
    if (bin <= current_) {
        return;
    }
    for (int d = 0; d < 2; ++d) {
        histogram_[d][std::min<std::uint32_t>(counts_[d], kEntries - 1)] += 1;
        counts_[d] = 0;
    }
    if (bin > current_ + 1) {
        // Going from bin 5 to bin 9, bin 5 was booked above and bins 6 to 8 add 3 to entry 0 in
        // one step.
        const double empty = static_cast<double>(bin - current_ - 1);  // empty bins in between
        histogram_[0][0] += empty;
        histogram_[1][0] += empty;
    }
    current_ = bin;
    currentEnd_ = (bin + 1) * binFine_;
}

void CountHistogram::moveOnTo(std::int64_t fineTime) {
    // Nearly always one of the next few bins: found by adding, as a
    // division costs more than the rest of a photon's counting here.
    std::int64_t bin = current_ + 1;
    std::int64_t end = currentEnd_ + binFine_;
    while (fineTime >= end && bin < current_ + kBinsStepped) {
        ++bin;
        end += binFine_;
    }
    // Four bins on is the furthest reached by adding; beyond that the division finds the bin.
    closeBinsBefore(fineTime >= end ? fineTime / binFine_ : bin);
}

void CountHistogram::addPhoton(std::int64_t fineTime, int detector) {
    if (fineTime >= currentEnd_) {
        moveOnTo(fineTime);
    }
    ++counts_[detector];
}

void CountHistogram::addPhotons(const Photon* photons, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        if (photons[i].fineTime >= currentEnd_) {
            moveOnTo(photons[i].fineTime);
        }
        // The photons of the current bin (tens of them at high rates).
        const std::int64_t end = currentEnd_;
        std::size_t j = i;
        std::uint32_t second = 0;
        for (; j < count && photons[j].fineTime < end; ++j) {
            second += static_cast<std::uint32_t>(photons[j].detector);
        }
        counts_[0] += static_cast<std::uint32_t>(j - i) - second;
        counts_[1] += second;
        i = j;
    }
}

// The bin holding fineTime stays open with its counts, so measuring can go on after a readout.
void CountHistogram::completeUntil(std::int64_t fineTime) { closeBinsBefore(fineTime / binFine_); }

void CountHistogram::read(double* first, double* second) const {
    std::copy(histogram_[0].begin(), histogram_[0].end(), first);
    std::copy(histogram_[1].begin(), histogram_[1].end(), second);
}

}  // namespace virtual_correlator
