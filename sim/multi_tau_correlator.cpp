#include "multi_tau_correlator.hpp"

#include <algorithm>
#include <stdexcept>

namespace virtual_correlator {
namespace {
// A stage counts bins once this many photons fall in one of its bins on
// average; below that, pairing photons costs less than visiting bins.
constexpr double binnedFromOccupancy = 1.0 / 16;

// a * 2^s for a that may be negative (a left shift of it would not be defined).
std::int64_t scaled(std::int64_t a, int s) { return a * (std::int64_t{1} << s); }

// products[r] += direct[r] * w for r < n; a fixed n lets the compiler unroll
// and vectorise the loop. No branch on w (1 or 0 are common): it would be
// mispredicted more often than a multiplication costs.
template <int n>
void multiplyAdd(double* products, const double* direct, double w) {
    for (int r = 0; r < n; ++r) products[r] += direct[r] * w;
}

void multiplyAdd(double* products, const double* direct, double w, int n) {
    switch (n) {
        case 32: multiplyAdd<32>(products, direct, w); return;
        case 16: multiplyAdd<16>(products, direct, w); return;
        case 8: multiplyAdd<8>(products, direct, w); return;
        default:
            for (int r = 0; r < n; ++r) products[r] += direct[r] * w;
    }
}

// The same on floats, for the narrow stages. The pointers never overlap (the
// products and the counts are separate arrays); saying so lets the compiler
// vectorise every n, not only some.
template <int n>
inline void multiplyAddNarrow(float* __restrict products, const float* __restrict direct, float w) {
    for (int r = 0; r < n; ++r) products[r] += direct[r] * w;
}

inline void multiplyAddNarrow(float* __restrict products, const float* __restrict direct, float w, int n) {
    for (int r = 0; r < n; ++r) products[r] += direct[r] * w;
}

// Moves the `kept` counts from `from` on to the front and clears the rest.
// Forwards, so no entry is overwritten before it is read.
template <class Count>
void keepOnly(Count* counts, std::int64_t from, std::int64_t kept, int capacity) {
    std::copy(counts + from, counts + from + kept, counts);
    std::fill(counts + kept, counts + capacity, Count{0});
}
}  // namespace

int MultiTauCorrelator::photonStagesAt(int lagsPerStage, int lagCount, double photonsPerFineBin) {
    const int stageCount = lagCount / lagsPerStage - 1;
    int photonStages = 1;
    while (photonStages < stageCount &&
           photonsPerFineBin * static_cast<double>(std::int64_t{1} << photonStages) < binnedFromOccupancy)
        ++photonStages;
    return photonStages;
}

MultiTauCorrelator::MultiTauCorrelator(int lagsPerStage, int lagCount, const std::vector<ChannelPair>& columns,
                                       double photonsPerFineBin, StageRange stages)
    : k_(lagsPerStage), lagCount_(lagCount), columns_(columns) {
    if (k_ < 1 || k_ > maxLagsPerStage || lagCount % k_ != 0 || lagCount < 2 * k_ ||
        columns.empty() || columns.size() > static_cast<std::size_t>(maxColumns))
        throw std::invalid_argument("unsupported correlator layout");
    for (const ChannelPair& c : columns) {
        if (c.direct < 0 || c.direct > 1 || c.delayed < 0 || c.delayed > 1)
            throw std::invalid_argument("unsupported correlator layout");
        detectorUsed_[c.direct] = detectorUsed_[c.delayed] = true;
        column_[columnCount_++] = c;
    }
    stageCount_ = lagCount / k_ - 1;
    photonStages_ = photonStagesAt(k_, lagCount_, photonsPerFineBin);
    firstStage_ = stages.first;
    endStage_ = stages.end == 0 ? stageCount_ : stages.end;
    if (endStage_ > stageCount_ || (firstStage_ == 0 ? endStage_ < photonStages_
                                                     : firstStage_ < photonStages_ || firstStage_ >= endStage_))
        throw std::invalid_argument("unsupported stage range");
    ownPhotonStages_ = firstStage_ == 0 ? photonStages_ : 0;
    firstBinned_ = std::max(firstStage_, photonStages_);
    // A photon stage s needs the photons of its last 2k + 2 bins of 2^s.
    keepSpan_ = scaled(2 * k_ + 2, photonStages_ - 1);
    startLimit_ = ownPhotonStages_ > 0 ? scaled(2 * k_, photonStages_ - 1) : 0;
    pairCounts_.assign(columns_.size() * static_cast<std::size_t>(lagCount_), 0);
    startCount_.assign(static_cast<std::size_t>(stageCount_ * 2 * 2 * k_), 0.0);
    binned_.resize(static_cast<std::size_t>(std::max(endStage_ - firstBinned_, 0)));
    for (BinnedStage& s : binned_) {
        s.base = -2 * k_;  // the bins before the start are empty
        s.last = -1;
    }
}

std::int64_t MultiTauCorrelator::binWidthOfRow(int row) const {
    if (row < 2 * k_) return 1;
    return std::int64_t{1} << ((row - 2 * k_) / k_ + 1);
}

std::int64_t MultiTauCorrelator::lagOfRow(int row) const {
    if (row < 2 * k_) return row + 1;
    return binWidthOfRow(row) * (k_ + 1 + (row - 2 * k_) % k_);
}

void MultiTauCorrelator::History::push(std::int64_t t, std::int64_t keepFrom) {
    // Old photons stay until the ring is full: every reader stops at the first
    // photon too old for it.
    if (end - oldest == times.size())
        while (oldest != end && times[oldest & mask] < keepFrom) ++oldest;
    if (end - oldest == times.size()) {
        std::vector<std::int64_t> grown(2 * times.size());
        for (std::size_t i = oldest; i != end; ++i) grown[i - oldest] = times[i & mask];
        end -= oldest;
        oldest = 0;
        times.swap(grown);
        mask = times.size() - 1;
    }
    times[end++ & mask] = t;
    count += 1;
}

// Adds the pairs (earlier photon of `direct`, photon at t) to the row of every
// photon stage. Stage s takes the earlier photons in [lo, hi): those whose bin
// of 2^s lies 2k .. firstLag bins before the bin of t. Going back in time the
// ranges follow each other stage by stage, with at most a bin's gap between.
void MultiTauCorrelator::countPairs(const History& direct, std::int64_t t, std::int64_t* rowCounts) const {
    const int k = k_, photonStages = photonStages_;
    int s = 0;
    std::int64_t bin = t, lo = t - 2 * k, hi = t;
    std::int64_t* row = rowCounts - 1;  // row of lag m at stage s: s * k + m - 1
    const std::size_t oldest = direct.oldest, mask = direct.mask;
    const std::int64_t* times = direct.times.data();
    for (std::size_t j = direct.end; j != oldest;) {
        const std::int64_t tp = times[--j & mask];
        while (tp < lo) {
            if (++s == photonStages) return;
            bin = t >> s;
            lo = scaled(bin - 2 * k, s);
            hi = scaled(bin - k, s);
            row += k;
        }
        if (tp < hi) ++row[bin - (tp >> s)];
    }
}

// The pairs of countPairs for one stage only.
void MultiTauCorrelator::countPairsAtStage(const History& direct, std::int64_t t, int s, double* rowCounts) const {
    const std::int64_t bin = t >> s;
    const std::int64_t lo = s == 0 ? t - 2 * k_ : scaled(bin - 2 * k_, s);
    const std::int64_t hi = s == 0 ? t : scaled(bin - k_, s);
    for (std::size_t j = direct.end; j != direct.oldest;) {
        const std::int64_t tp = direct.at(--j);
        if (tp < lo) return;
        if (tp < hi) rowCounts[rowOf(s, static_cast<int>(bin - (tp >> s)))] += 1;
    }
}

void MultiTauCorrelator::addPhoton(std::int64_t fineTime, int detector) {
    if (!detectorUsed_[detector]) return;
    if (ownPhotonStages_ > 0) {
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].delayed == detector)
                countPairs(history_[columns_[c].direct], fineTime,
                           pairCounts_.data() + c * static_cast<std::size_t>(lagCount_));
        history_[detector].push(fineTime, fineTime - keepSpan_);
        if (fineTime < startLimit_)
            for (int s = 0; s < photonStages_; ++s)
                if ((fineTime >> s) < 2 * k_) startCount(s, detector, fineTime >> s) += 1;
    }

    if (binned_.empty()) return;
    BinnedStage& s = binned_[0];
    const std::int64_t bin = fineTime >> firstBinned_;
    if (s.hasPending) {
        if (s.pendingBin == bin) {
            s.pendingWeight[detector] += 1;
            return;
        }
        const std::int64_t done = s.pendingBin;
        const double w0 = s.pendingWeight[0], w1 = s.pendingWeight[1];
        s.pendingBin = bin;
        s.pendingWeight[0] = detector == 0;
        s.pendingWeight[1] = detector == 1;
        processChain(0, done, w0, w1);
        return;
    }
    s.hasPending = true;
    s.pendingBin = bin;
    s.pendingWeight[0] = detector == 0;
    s.pendingWeight[1] = detector == 1;
}

void MultiTauCorrelator::addPhotons(const Photon* photons, std::size_t count) {
    if (ownPhotonStages_ == 0 && !binned_.empty()) {
        binPhotons(photons, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) addPhoton(photons[i].fineTime, photons[i].detector);
}

// addPhoton for a correlator without photon stages: the bin being filled is
// kept in registers while the photons fall into it, most of them at high rates.
void MultiTauCorrelator::binPhotons(const Photon* photons, std::size_t count) {
    BinnedStage& s = binned_[0];
    const int shift = firstBinned_;
    bool has = s.hasPending;
    std::int64_t pending = s.pendingBin;
    double w[2] = {s.pendingWeight[0], s.pendingWeight[1]};
    const bool used[2] = {detectorUsed_[0], detectorUsed_[1]};
    for (std::size_t i = 0; i < count; ++i) {
        const int detector = photons[i].detector;
        if (!used[detector]) continue;
        const std::int64_t bin = photons[i].fineTime >> shift;
        if (has && bin == pending) {
            w[detector] += 1;
            continue;
        }
        if (has) processChain(0, pending, w[0], w[1]);
        has = true;
        pending = bin;
        w[0] = detector == 0;
        w[1] = detector == 1;
    }
    s.hasPending = has;
    s.pendingBin = pending;
    s.pendingWeight[0] = w[0];
    s.pendingWeight[1] = w[1];
}

void MultiTauCorrelator::completeUntil(std::int64_t fineTime) {
    // Ascending stages: completing a bin may hand a bin to the next stage.
    for (std::size_t i = 0; i < binned_.size(); ++i) {
        BinnedStage& s = binned_[i];
        if (s.hasPending && s.pendingBin < (fineTime >> (firstBinned_ + static_cast<int>(i)))) {
            s.hasPending = false;
            processChain(i, s.pendingBin, s.pendingWeight[0], s.pendingWeight[1]);
        }
    }
}

void MultiTauCorrelator::processChain(std::size_t i, std::int64_t bin, double w0, double w1) {
    switch (k_) {
        case 32: processChainOf<32>(i, bin, w0, w1); return;
        case 16: processChainOf<16>(i, bin, w0, w1); return;
        case 8: processChainOf<8>(i, bin, w0, w1); return;
        default: processChainOf<0>(i, bin, w0, w1);
    }
}

template <int lagsPerStage>
void MultiTauCorrelator::processChainOf(std::size_t i, std::int64_t bin, double w0, double w1) {
    const int k = lagsPerStage != 0 ? lagsPerStage : k_;
    const int window = 2 * k;
    BinnedStage* const stages = binned_.data();
    const std::size_t stageCount = binned_.size();
    for (;;) {
        // The completed bin of stage i, weights w0 and w1, into its sums.
        // (Written out here rather than called: this is the innermost loop.)
        BinnedStage& s = stages[i];
        if (bin - s.base >= BinnedStage::capacity) keepLastWindow(s, bin);
        const std::int64_t at = bin - s.base;
        s.last = bin;
        // Lag 2k first.
        if (w0 > s.narrowLimit || w1 > s.narrowLimit) {
            correlateWide(s, at, w0, w1);
        } else {
            // Whole numbers up to narrowCountLimit: exact as floats.
            const float weight[2] = {static_cast<float>(w0), static_cast<float>(w1)};
            s.narrowCounts[0][at] = weight[0];
            s.narrowCounts[1][at] = weight[1];
            for (int c = 0; c < columnCount_; ++c) {
                const float* direct = s.narrowCounts[column_[c].direct] + (at - window);
                const float delayed = weight[column_[c].delayed];
                if constexpr (lagsPerStage != 0) multiplyAddNarrow<lagsPerStage>(s.narrowProducts[c], direct, delayed);
                else multiplyAddNarrow(s.narrowProducts[c], direct, delayed, k);
            }
            if (--s.binsUntilFlush == 0) s.flushNarrowProducts();
        }
        s.total[0] += w0;
        s.total[1] += w1;
        if (bin < window) {
            const int stage = firstBinned_ + static_cast<int>(i);
            startCount(stage, 0, bin) += w0;
            startCount(stage, 1, bin) += w1;
        }

        if (++i == stageCount) return;
        BinnedStage& up = stages[i];
        const std::int64_t upBin = bin >> 1;
        if (!up.hasPending) {
            up.hasPending = true;
            up.pendingBin = upBin;
            up.pendingWeight[0] = w0;
            up.pendingWeight[1] = w1;
            return;
        }
        if (up.pendingBin == upBin) {
            up.pendingWeight[0] += w0;
            up.pendingWeight[1] += w1;
            return;
        }
        // The next stage's bin is complete now: it moves on, ours takes its place.
        const std::int64_t doneBin = up.pendingBin;
        const double d0 = up.pendingWeight[0], d1 = up.pendingWeight[1];
        up.pendingBin = upBin;
        up.pendingWeight[0] = w0;
        up.pendingWeight[1] = w1;
        bin = doneBin;
        w0 = d0;
        w1 = d1;
    }
}

void MultiTauCorrelator::BinnedStage::flushNarrowProducts() {
    for (int c = 0; c < maxColumns; ++c)
        for (int r = 0; r < maxLagsPerStage; ++r) {
            products[c][r] += static_cast<double>(narrowProducts[c][r]);
            narrowProducts[c][r] = 0;
        }
    binsUntilFlush = narrowFlushInterval;
}

void MultiTauCorrelator::BinnedStage::widen() {
    flushNarrowProducts();
    for (int d = 0; d < 2; ++d)
        for (int b = 0; b < capacity; ++b) counts[d][b] = static_cast<double>(narrowCounts[d][b]);
    wide = true;
    narrowLimit = -1;  // every bin takes the wide path now
}

void MultiTauCorrelator::keepLastWindow(BinnedStage& s, std::int64_t bin) {
    // Keep the last 2k bins: entries after `last` are always zero, so a new
    // bin needs no clearing of the gap. After a long gap the old entries lie
    // beyond the array: all empty.
    const int window = 2 * k_;
    const std::int64_t from = std::min<std::int64_t>(bin - window - s.base, BinnedStage::capacity);
    const std::int64_t kept = std::min<std::int64_t>(window, BinnedStage::capacity - from);
    for (int d = 0; d < 2; ++d) {
        if (!detectorUsed_[d]) continue;
        if (s.wide) keepOnly(s.counts[d], from, kept, BinnedStage::capacity);
        else keepOnly(s.narrowCounts[d], from, kept, BinnedStage::capacity);
    }
    s.base = bin - window;
}

void MultiTauCorrelator::correlateWide(BinnedStage& s, std::int64_t at, double w0, double w1) {
    if (!s.wide) s.widen();
    s.counts[0][at] = w0;
    s.counts[1][at] = w1;
    const double weight[2] = {w0, w1};
    for (int c = 0; c < columnCount_; ++c)
        multiplyAdd(s.products[c], s.counts[column_[c].direct] + (at - 2 * k_), weight[column_[c].delayed], k_);
}

void MultiTauCorrelator::readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight,
                                     double* denomFirst, double* denomSecond) const {
    const int window = 2 * k_;
    std::vector<double> incompletePairs(static_cast<std::size_t>(lagCount_));
    for (int stage = firstStage_; stage < endStage_; ++stage) {
        const std::int64_t complete = fineTime >> stage;
        // tail[d][m]: counts in the last m complete bins; head[d][m]: in the first m.
        double tail[2][2 * maxLagsPerStage + 1] = {};
        double head[2][2 * maxLagsPerStage + 1] = {};
        double total[2];
        const bool photonStage = stage < photonStages_;
        const BinnedStage* binned = photonStage ? nullptr : &binned_[static_cast<std::size_t>(stage - firstBinned_)];
        for (int d = 0; d < 2; ++d) {
            if (photonStage) {
                const History& h = history_[d];
                double incomplete = 0;
                for (std::size_t j = h.end; j != h.oldest;) {
                    const std::int64_t t = h.at(--j);
                    const std::int64_t age = complete - (t >> stage);
                    if (age <= 0) incomplete += 1;
                    else if (age <= window) tail[d][age] += 1;
                    else break;
                }
                total[d] = h.count - incomplete;
            } else {
                for (int m = 1; m <= window; ++m) {
                    const std::int64_t b = complete - m;
                    if (b >= binned->base && b <= binned->last)
                        tail[d][m] = binned->wide ? binned->counts[d][b - binned->base]
                                                  : static_cast<double>(binned->narrowCounts[d][b - binned->base]);
                }
                total[d] = binned->total[d];
            }
            for (int m = 1; m <= window; ++m) {
                tail[d][m] += tail[d][m - 1];
                head[d][m] = head[d][m - 1] + startCount(stage, d, m - 1);
            }
        }
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const int d = columns_[c].direct, y = columns_[c].delayed;
            const std::size_t columnStart = c * static_cast<std::size_t>(lagCount_);
            if (photonStage) {
                // Photons in the incomplete bin were paired already; take those pairs out.
                for (int m = firstLag(stage); m <= window; ++m)
                    incompletePairs[static_cast<std::size_t>(rowOf(stage, m))] = 0;
                const History& later = history_[y];
                const std::int64_t incompleteFrom = scaled(complete, stage);
                for (std::size_t j = later.end; j != later.oldest;) {
                    const std::int64_t t = later.at(--j);
                    if (t < incompleteFrom) break;
                    countPairsAtStage(history_[d], t, stage, incompletePairs.data());
                }
            }
            for (int m = firstLag(stage); m <= window; ++m) {
                const int row = rowOf(stage, m);
                const std::size_t r = static_cast<std::size_t>(row);
                const std::int64_t terms = complete > m ? complete - m : 0;
                lagWeight[row] = static_cast<double>(terms);
                const std::size_t at = columnStart + r;
                numerator[at] = photonStage ? static_cast<double>(pairCounts_[at]) - incompletePairs[r]
                                            : binned->products[c][window - m] +
                                                  static_cast<double>(binned->narrowProducts[c][window - m]);
                denomFirst[at] = terms > 0 ? total[d] - tail[d][m] : 0.0;
                denomSecond[at] = terms > 0 ? total[y] - head[y][m] : 0.0;
            }
        }
    }
}

}  // namespace virtual_correlator
