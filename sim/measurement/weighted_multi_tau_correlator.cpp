#include "weighted_multi_tau_correlator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace virtual_correlator {
namespace {

// No bin has this number: the bin before a stage's first.
constexpr std::int64_t kNoBin = std::numeric_limits<std::int64_t>::min();

// a * 2^s for a that may be negative.
std::int64_t scaled(std::int64_t a, int s) { return a * (std::int64_t{1} << s); }

// yes ? a : b without a branch (which stage holds a pair is a coin toss).
inline std::uint64_t pick(bool yes, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(yes);
    return (a & mask) | (b & ~mask);
}

// The row of the photon-stage pair (tp, t), tp < t, or noRow: stage 0 for
// distances 1 .. 2k (row distance - 1), stage s for k + 1 .. 2k bins of 2^s
// between them (row s k + m - 1). Of stages 1 .. stages - 1 only the two
// whose range can hold the distance are tried: with e = floor(log2 2k),
// (distance - 1) >> e has s or s + 1 binary digits.
inline std::uint64_t pairRow(std::int64_t t, std::int64_t tp, std::uint64_t k, int stages, int log2Window,
                             std::uint64_t noRow) {
    const std::uint64_t lag0 = static_cast<std::uint64_t>(t - tp - 1);
    std::uint64_t row = pick(lag0 < 2 * k, lag0, noRow);
    if (stages > 1) {
        const auto tryStage = [&](int s) {
            const std::uint64_t above = static_cast<std::uint64_t>((t >> s) - (tp >> s)) - k - 1;
            row = pick(above < k, static_cast<std::uint64_t>(s) * k + k + above, row);
        };
        const int digits = 64 - __builtin_clzll((lag0 >> log2Window) | 1);
        tryStage(std::clamp(digits - 1, 1, stages - 1));
        tryStage(std::clamp(digits, 1, stages - 1));
    }
    return row;
}

// Two doubles in one SSE2 register, copied with memcpy (no alignment
// assumed); never passed to or returned from a function.
using Doubles2 = double __attribute__((vector_size(16)));

template <class T>
void keepOnly(T* values, std::int64_t from, std::int64_t kept, int capacity) {
    std::copy(values + from, values + from + kept, values);
    std::fill(values + kept, values + capacity, T{0});
}

}  // namespace

WeightedMultiTauCorrelator::WeightedMultiTauCorrelator(int lagsPerStage, int lagCount,
                                                       const std::vector<ColumnChannels>& columns,
                                                       std::shared_ptr<const MicroTimeFilters> filters,
                                                       double photonsPerFineBin, StageRange stages)
    : k_(lagsPerStage), lagCount_(lagCount), filters_(std::move(filters)) {
    if (k_ < 1 || k_ > kMaxLagsPerStage || lagCount_ % k_ != 0 || lagCount_ < 2 * k_ || columns.empty() ||
        columns.size() > static_cast<std::size_t>(kMostColumns) || !filters_) {
        throw std::invalid_argument("unsupported correlator layout");
    }
    for (const ColumnChannels& c : columns) {
        if (c.direct < 0 || c.direct > 1 || c.delayed < 0 || c.delayed > 1) {
            throw std::invalid_argument("unsupported correlator layout");
        }
        channelUsed_[c.direct] = channelUsed_[c.delayed] = true;
        direct_[columnCount_] = c.direct;
        delayed_[columnCount_] = c.delayed;
        ++columnCount_;
    }
    planStages(photonsPerFineBin, stages);
    while ((std::int64_t{2} << log2Window_) <= 2 * k_) {
        ++log2Window_;
    }
}

// The same plan as MultiTauCorrelator's, so that the two share stage ranges.
void WeightedMultiTauCorrelator::planStages(double photonsPerFineBin, StageRange stages) {
    stageCount_ = lagCount_ / k_ - 1;
    photonStages_ = MultiTauCorrelator::photonStagesAt(k_, lagCount_, photonsPerFineBin);
    firstStage_ = stages.first;
    endStage_ = stages.end == 0 ? stageCount_ : stages.end;
    if (endStage_ > stageCount_ ||
        (firstStage_ == 0 ? endStage_ < photonStages_ : firstStage_ < photonStages_ || firstStage_ >= endStage_)) {
        throw std::invalid_argument("unsupported stage range");
    }
    ownPhotonStages_ = firstStage_ == 0 ? photonStages_ : 0;
    firstBinned_ = std::max(firstStage_, photonStages_);
    keepSpan_ = scaled(2 * k_ + 2, photonStages_ - 1);
    startLimit_ = ownPhotonStages_ > 0 ? scaled(2 * k_, photonStages_ - 1) : 0;
    pairSums_.assign(static_cast<std::size_t>(lagCount_ + 1) * kMostColumns, 0.0);
    startSum_.assign(static_cast<std::size_t>(stageCount_ * 2 * 2 * k_), 0.0);
    binned_.resize(static_cast<std::size_t>(std::max(endStage_ - firstBinned_, 0)));
    for (BinnedStage& s : binned_) {
        s.base = -2 * k_;  // the bins before the start are empty
        s.last = -1;
    }
    weighed_.resize(kBatchSize);
    for (auto& buffer : scratch_) {
        buffer.resize(kBatchSize + 2);
    }
}

std::int64_t WeightedMultiTauCorrelator::leadInSpan() const {
    return std::max(ownPhotonStages_ > 0 ? keepSpan_ : 0, scaled(2 * k_, endStage_ - 1));
}

std::size_t WeightedMultiTauCorrelator::weigh(const Photon* photons, std::size_t count, WeightedPhoton* out) const {
    const MicroTimeFilters& f = *filters_;
    const double used[2] = {channelUsed_[0] ? 1.0 : 0.0, channelUsed_[1] ? 1.0 : 0.0};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Photon& p = photons[i];
        const MicroTimeFilters::Pair w = f.of(p.detector, p.microTime);
        const double w0 = w.channel[0] * used[0], w1 = w.channel[1] * used[1];
        out[kept] = WeightedPhoton{p.fineTime, {w0, w1}};
        kept += (w0 != 0) | (w1 != 0);
    }
    return kept;
}

void WeightedMultiTauCorrelator::addPhotons(const Photon* photons, std::size_t count) {
    for (std::size_t from = 0; from < count; from += kBatchSize) {
        const std::size_t n = weigh(photons + from, std::min(kBatchSize, count - from), weighed_.data());
        if (ownPhotonStages_ > 0) {
            pairPhotons(weighed_.data(), n);
        }
        if (!binned_.empty()) {
            binPhotons(weighed_.data(), n);
        }
    }
}

void WeightedMultiTauCorrelator::History::makeRoom(std::int64_t keepFrom) {
    while (oldest != end && entries[oldest & mask].time < keepFrom) {
        ++oldest;
    }
    if (end - oldest < entries.size()) {
        return;
    }
    std::vector<Entry> grown(2 * entries.size());
    for (std::size_t i = oldest; i != end; ++i) {
        grown[i - oldest] = entries[i & mask];
    }
    end -= oldest;
    oldest = 0;
    entries.swap(grown);
    mask = entries.size() - 1;
}

// A photon joins the recent ones: into the newest entry when it has the
// same time, else as a new one.
void WeightedMultiTauCorrelator::remember(const WeightedPhoton& p) {
    History& h = history_;
    if (h.end != h.oldest) {
        Entry& newest = h.entries[(h.end - 1) & h.mask];
        if (newest.time == p.time) {
            for (int ch = 0; ch < 2; ++ch) {
                newest.weight[ch] += p.weight[ch];
            }
            for (int c = 0; c < columnCount_; ++c) {
                newest.direct[c] += p.weight[direct_[c]];
            }
            return;
        }
    }
    // Old entries stay until the ring is full: every reader stops at the
    // first entry too old for it.
    if (h.end - h.oldest == h.entries.size()) {
        h.makeRoom(p.time - keepSpan_);
    }
    Entry& e = h.entries[h.end & h.mask];
    e.time = p.time;
    e.weight[0] = p.weight[0];
    e.weight[1] = p.weight[1];
    for (int c = 0; c < kMostColumns; ++c) {
        e.direct[c] = c < columnCount_ ? p.weight[direct_[c]] : 0.0;
    }
    ++h.end;
}

void WeightedMultiTauCorrelator::countStartOfPhoton(const WeightedPhoton& p) {
    for (int s = 0; s < photonStages_; ++s) {
        if ((p.time >> s) < 2 * k_) {
            startSum(s, 0, p.time >> s) += p.weight[0];
            startSum(s, 1, p.time >> s) += p.weight[1];
        }
    }
}

// Every photon is paired with the recent photons back to the last photon
// stage's window; each pair adds the products of all columns to the row of
// its distance (or to the spare row), two columns to a vector.
void WeightedMultiTauCorrelator::pairPhotons(const WeightedPhoton* photons, std::size_t count) {
    const int lastStage = photonStages_ - 1;
    const std::uint64_t k = static_cast<std::uint64_t>(k_);
    const std::uint64_t noRow = static_cast<std::uint64_t>(lagCount_);
    double* sums = pairSums_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const WeightedPhoton& p = photons[i];
        const std::int64_t t = p.time;
        const std::int64_t oldestPaired = scaled((t >> lastStage) - 2 * k_, lastStage);
        double delayedWeights[kMostColumns] = {0, 0, 0, 0};
        for (int c = 0; c < columnCount_; ++c) {
            delayedWeights[c] = p.weight[delayed_[c]];
        }
        Doubles2 a01, a23;
        std::memcpy(&a01, delayedWeights, sizeof a01);
        std::memcpy(&a23, delayedWeights + 2, sizeof a23);
        const History& h = history_;
        const Entry* entries = h.entries.data();
        const std::size_t mask = h.mask;
        for (std::size_t j = h.end; j != h.oldest;) {
            const Entry& e = entries[--j & mask];
            if (e.time < oldestPaired) {
                break;
            }
            const std::uint64_t row = pairRow(t, e.time, k, photonStages_, log2Window_, noRow);
            double* into = sums + row * kMostColumns;
            Doubles2 d01, d23, s01, s23;
            std::memcpy(&d01, e.direct, sizeof d01);
            std::memcpy(&d23, e.direct + 2, sizeof d23);
            std::memcpy(&s01, into, sizeof s01);
            std::memcpy(&s23, into + 2, sizeof s23);
            s01 += d01 * a01;
            s23 += d23 * a23;
            std::memcpy(into, &s01, sizeof s01);
            std::memcpy(into + 2, &s23, sizeof s23);
        }
        counted_[0] += p.weight[0];
        counted_[1] += p.weight[1];
        if (t < startLimit_) {
            countStartOfPhoton(p);
        }
        remember(p);
    }
}

// The photons into the bins of the first binned stage, without a branch per
// photon: the newest bin is written out at every photon and overwritten by
// the next unless the photon opened a new bin.
void WeightedMultiTauCorrelator::binPhotons(const WeightedPhoton* photons, std::size_t count) {
    BinnedStage& s = binned_[0];
    const int shift = firstBinned_;
    Bin* out = scratch_[0].data();
    Bin newest = s.hasPending ? s.pending : Bin{kNoBin, {0, 0}};
    std::size_t complete = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t bin = photons[i].time >> shift;
        const bool opens = bin != newest.bin;
        const double keep = opens ? 0.0 : 1.0;
        out[complete] = newest;
        complete += opens;
        newest.bin = bin;
        newest.weight[0] = newest.weight[0] * keep + photons[i].weight[0];
        newest.weight[1] = newest.weight[1] * keep + photons[i].weight[1];
    }
    if (newest.bin == kNoBin) {
        return;  // no photon yet
    }
    const std::size_t first = s.hasPending ? 0 : 1;  // out[0] is the empty start when nothing was pending
    s.pending = newest;
    s.hasPending = true;
    passOn(0, out + first, complete - first, 0);
}

void WeightedMultiTauCorrelator::completeUntil(std::int64_t fineTime) {
    for (std::size_t i = 0; i < binned_.size(); ++i) {
        BinnedStage& s = binned_[i];
        if (s.hasPending && s.pending.bin < (fineTime >> (firstBinned_ + static_cast<int>(i)))) {
            const Bin done = s.pending;
            s.hasPending = false;
            passOn(i, &done, 1, -1);
        }
    }
}

void WeightedMultiTauCorrelator::passOn(std::size_t i, const Bin* bins, std::size_t count, int buffer) {
    for (;;) {
        if (count == 0) {
            return;
        }
        correlateBins(i, bins, count);
        if (++i == binned_.size()) {
            return;
        }
        // Two bins of this stage make one of the next, merged as the photons were binned.
        BinnedStage& up = binned_[i];
        const int into = buffer == 0 ? 1 : 0;
        Bin* out = scratch_[into].data();
        Bin newest = up.hasPending ? up.pending : Bin{kNoBin, {0, 0}};
        std::size_t complete = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const std::int64_t bin = bins[j].bin >> 1;
            const bool opens = bin != newest.bin;
            const double keep = opens ? 0.0 : 1.0;
            out[complete] = newest;
            complete += opens;
            newest.bin = bin;
            newest.weight[0] = newest.weight[0] * keep + bins[j].weight[0];
            newest.weight[1] = newest.weight[1] * keep + bins[j].weight[1];
        }
        const std::size_t first = up.hasPending ? 0 : 1;
        up.pending = newest;
        up.hasPending = true;
        bins = out + first;
        count = complete - first;
        buffer = into;
    }
}

void WeightedMultiTauCorrelator::correlateBins(std::size_t i, const Bin* bins, std::size_t count) {
    BinnedStage& s = binned_[i];
    const int stage = firstBinned_ + static_cast<int>(i);
    switch (k_) {
        case 8: correlateBinsOf<8>(s, stage, bins, count); return;
        case 16: correlateBinsOf<16>(s, stage, bins, count); return;
        case 32: correlateBinsOf<32>(s, stage, bins, count); return;
        default: correlateBinsOf<0>(s, stage, bins, count); return;
    }
}

// The bins in runs up to the end of the window's room: first every bin's
// weights go into the window, then, column by column, each bin's delayed
// weight times the direct weights of the 2k .. k+1 bins before it (all
// stored by then: no bin reads a later one). A column's k sums stay in
// registers over the whole run.
template <int lagsPerStage>
void WeightedMultiTauCorrelator::correlateBinsOf(BinnedStage& s, int stage, const Bin* bins, std::size_t count) {
    constexpr int kRoom = lagsPerStage != 0 ? lagsPerStage : kMaxLagsPerStage;
    const int k = lagsPerStage != 0 ? lagsPerStage : k_;
    const int window = 2 * k;
    for (std::size_t j = 0; j < count;) {
        if (bins[j].bin - s.base >= BinnedStage::kCapacity) {
            keepLastWindow(s, bins[j].bin);
        }
        const std::size_t runStart = j;
        const std::int64_t base = s.base, roomEnd = base + BinnedStage::kCapacity;
        double added[2] = {0, 0};
        for (; j < count && bins[j].bin < roomEnd; ++j) {
            const Bin& b = bins[j];
            s.weights[0][b.bin - base] = b.weight[0];
            s.weights[1][b.bin - base] = b.weight[1];
            added[0] += b.weight[0];
            added[1] += b.weight[1];
            if (b.bin < window) {
                startSum(stage, 0, b.bin) += b.weight[0];
                startSum(stage, 1, b.bin) += b.weight[1];
            }
        }
        s.last = bins[j - 1].bin;
        s.total[0] += added[0];
        s.total[1] += added[1];
        for (int c = 0; c < columnCount_; ++c) {
            const double* direct = s.weights[direct_[c]];
            const double* delayed = s.weights[delayed_[c]];
            double sums[kRoom];
            std::copy(s.products[c], s.products[c] + k, sums);
            for (std::size_t i = runStart; i < j; ++i) {
                const std::int64_t at = bins[i].bin - base;
                const double* from = direct + (at - window);
                const double w = delayed[at];
                for (int r = 0; r < k; ++r) {
                    sums[r] += from[r] * w;
                }
            }
            std::copy(sums, sums + k, s.products[c]);
        }
    }
}

void WeightedMultiTauCorrelator::keepLastWindow(BinnedStage& s, std::int64_t bin) {
    // Keep the last 2k bins; after a long gap the old ones lie beyond the array: all empty.
    const int window = 2 * k_;
    const std::int64_t from = std::min<std::int64_t>(bin - window - s.base, BinnedStage::kCapacity);
    const std::int64_t kept = std::min<std::int64_t>(window, BinnedStage::kCapacity - from);
    for (int ch = 0; ch < 2; ++ch) {
        if (channelUsed_[ch]) {
            keepOnly(s.weights[ch], from, kept, BinnedStage::kCapacity);
        }
    }
    s.base = bin - window;
}

void WeightedMultiTauCorrelator::restartAt(std::int64_t t0, const Photon* leadIn, std::size_t count) {
    completeUntil(t0);  // the last run's bins, all complete now
    std::vector<WeightedPhoton> weighed(count);
    weighed.resize(weigh(leadIn, count, weighed.data()));
    if (ownPhotonStages_ > 0) {
        history_.oldest = history_.end;
        for (const WeightedPhoton& p : weighed) {
            if (p.time >= t0 - keepSpan_) {
                remember(p);
            }
        }
    }
    const int window = 2 * k_;
    for (std::size_t i = 0; i < binned_.size(); ++i) {
        BinnedStage& s = binned_[i];
        const int stage = firstBinned_ + static_cast<int>(i);
        const std::int64_t next = t0 >> stage;  // t0 lies on this stage's bins
        for (int ch = 0; ch < 2; ++ch) {
            std::fill(s.weights[ch], s.weights[ch] + BinnedStage::kCapacity, 0.0);
        }
        s.base = next - window;
        s.last = next - 1;
        s.hasPending = false;
        for (const WeightedPhoton& p : weighed) {
            const std::int64_t bin = p.time >> stage;
            if (bin >= s.base && bin < next) {
                s.weights[0][bin - s.base] += p.weight[0];
                s.weights[1][bin - s.base] += p.weight[1];
            }
        }
    }
}

// The pairs of the entry at `laterIndex` with the recent entries before it,
// for one stage only, into rowSums[row * kMostColumns + column].
void WeightedMultiTauCorrelator::countPairsAtStage(const Entry& later, std::size_t laterIndex, int s,
                                                   double* rowSums) const {
    const std::int64_t t = later.time;
    const std::int64_t bin = t >> s;
    const std::int64_t lo = s == 0 ? t - 2 * k_ : scaled(bin - 2 * k_, s);
    const std::int64_t hi = s == 0 ? t : scaled(bin - k_, s);
    const History& h = history_;
    for (std::size_t j = laterIndex; j != h.oldest;) {
        const Entry& e = h.at(--j);
        if (e.time < lo) {
            return;
        }
        if (e.time < hi) {
            double* into =
                rowSums + static_cast<std::size_t>(rowOf(s, static_cast<int>(bin - (e.time >> s)))) * kMostColumns;
            for (int c = 0; c < columnCount_; ++c) {
                into[c] += e.direct[c] * later.weight[delayed_[c]];
            }
        }
    }
}

void WeightedMultiTauCorrelator::readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight,
                                             double* denomFirst, double* denomSecond, bool latestRun) const {
    const int window = 2 * k_;
    const std::size_t lags = static_cast<std::size_t>(lagCount_);
    std::vector<double> incompletePairs;
    for (int stage = firstStage_; stage < endStage_; ++stage) {
        const std::int64_t complete = fineTime >> stage;
        // tail[ch][m]: weights of the last m complete bins; head[ch][m]: of the first m.
        double tail[2][2 * kMaxLagsPerStage + 1] = {};
        double head[2][2 * kMaxLagsPerStage + 1] = {};
        double total[2];
        const bool photonStage = stage < photonStages_;
        const BinnedStage* binned = photonStage ? nullptr : &binned_[static_cast<std::size_t>(stage - firstBinned_)];
        if (photonStage) {
            const History& h = history_;
            double incomplete[2] = {0, 0};
            for (std::size_t j = h.end; j != h.oldest;) {
                const Entry& e = h.at(--j);
                const std::int64_t age = complete - (e.time >> stage);
                for (int ch = 0; ch < 2; ++ch) {
                    if (age <= 0) {
                        incomplete[ch] += e.weight[ch];
                    } else if (age <= window && latestRun) {
                        tail[ch][age] += e.weight[ch];
                    }
                }
                if (age > window) {
                    break;
                }
            }
            for (int ch = 0; ch < 2; ++ch) {
                total[ch] = counted_[ch] - incomplete[ch];
            }
            // Photons in the incomplete bin were paired already; take those pairs out.
            incompletePairs.assign((lags + 1) * kMostColumns, 0.0);
            const std::int64_t incompleteFrom = scaled(complete, stage);
            for (std::size_t j = h.end; j != h.oldest;) {
                const Entry& e = h.at(--j);
                if (e.time < incompleteFrom) {
                    break;
                }
                countPairsAtStage(e, j, stage, incompletePairs.data());
            }
        } else {
            for (int ch = 0; ch < 2; ++ch) {
                for (int m = 1; m <= window && latestRun; ++m) {
                    const std::int64_t b = complete - m;
                    if (b >= binned->base && b <= binned->last) {
                        tail[ch][m] = binned->weights[ch][b - binned->base];
                    }
                }
                total[ch] = binned->total[ch];
            }
        }
        for (int ch = 0; ch < 2; ++ch) {
            for (int m = 1; m <= window; ++m) {
                tail[ch][m] += tail[ch][m - 1];
                head[ch][m] = head[ch][m - 1] + startSum(stage, ch, m - 1);
            }
        }
        for (int c = 0; c < columnCount_; ++c) {
            const int x = direct_[c], y = delayed_[c];
            for (int m = firstLag(stage); m <= window; ++m) {
                const int row = rowOf(stage, m);
                const std::size_t r = static_cast<std::size_t>(row);
                const std::int64_t terms = complete > m ? complete - m : 0;
                lagWeight[row] = static_cast<double>(terms);
                const std::size_t at = static_cast<std::size_t>(c) * lags + r;
                const std::size_t pairAt = r * kMostColumns + static_cast<std::size_t>(c);
                numerator[at] =
                    photonStage ? pairSums_[pairAt] - incompletePairs[pairAt] : binned->products[c][window - m];
                denomFirst[at] = terms > 0 ? total[x] - tail[x][m] : 0.0;
                denomSecond[at] = terms > 0 ? total[y] - head[y][m] : 0.0;
            }
        }
    }
}

}  // namespace virtual_correlator
