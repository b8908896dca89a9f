#include "multi_tau_correlator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace virtual_correlator {
namespace {
// A stage counts bins once this many photons fall in one of its bins on
// average; below that, pairing photons costs less than visiting bins.
constexpr double kBinnedFromOccupancy = 1.0 / 16;

// yes ? a : b, as arithmetic the compiler keeps free of branches.
inline std::uint64_t pick(bool yes, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(yes);
    return (a & mask) | (b & ~mask);
}

// The row of the photon-stage pair (tp, t), tp < t, or noRow. Stage 0: the
// distance 1 .. 2k, row distance - 1; stage s: m = k + 1 .. 2k bins of 2^s
// between them, row s k + m - 1. Unsigned compares test both ends; masks pick
// the row. Only stages s of 1 .. stages - 1 whose range can hold the
// distance are tried: with e = floor(log2 2k), (distance - 1) >> e has s or
// s + 1 binary digits, so two stages; with a fixed count of stages (a small
// one), every stage.
template <int fixedStages>
inline std::uint64_t pairRow(std::int64_t t, std::int64_t tp, std::uint64_t k, int stages, int log2Window,
                             std::uint64_t noRow) {
    const std::uint64_t lag0 = static_cast<std::uint64_t>(t - tp - 1);
    std::uint64_t row = pick(lag0 < 2 * k, lag0, noRow);
    const auto tryStage = [&](int s) {
        const std::uint64_t above = static_cast<std::uint64_t>((t >> s) - (tp >> s)) - k - 1;
        row = pick(above < k, static_cast<std::uint64_t>(s) * k + k + above, row);
    };
    if constexpr (fixedStages != 0) {
        for (int s = 1; s < fixedStages; ++s) {
            tryStage(s);
        }
    } else if (stages > 1) {
        const int digits = 64 - __builtin_clzll((lag0 >> log2Window) | 1);
        tryStage(std::clamp(digits - 1, 1, stages - 1));
        tryStage(std::clamp(digits, 1, stages - 1));
    }
    return row;
}

// a * 2^s for a that may be negative (a left shift of it would not be defined).
std::int64_t scaled(std::int64_t a, int s) { return a * (std::int64_t{1} << s); }

// products[r] += direct[r] * w for r < n; a fixed n lets the compiler unroll
// and vectorise the loop. No branch on w (1 or 0 are common): it would be
// mispredicted more often than a multiplication costs.
template <int n>
void multiplyAdd(double* products, const double* direct, double w) {
    for (int r = 0; r < n; ++r) {
        products[r] += direct[r] * w;
    }
}

void multiplyAdd(double* products, const double* direct, double w, int n) {
    switch (n) {
        case 32: multiplyAdd<32>(products, direct, w); return;
        case 16: multiplyAdd<16>(products, direct, w); return;
        case 8: multiplyAdd<8>(products, direct, w); return;
        default:
            for (int r = 0; r < n; ++r) {
                products[r] += direct[r] * w;
            }
    }
}

// Four floats that the compiler keeps in one vector register, copied to and
// from memory with memcpy, so no alignment is assumed. Never passed to or
// returned from a function: where the target has no vector registers (32-bit
// x86 without SSE) that would change the calling convention.
using Floats4 = float __attribute__((vector_size(16)));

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
           photonsPerFineBin * static_cast<double>(std::int64_t{1} << photonStages) < kBinnedFromOccupancy) {
        ++photonStages;
    }
    return photonStages;
}

MultiTauCorrelator::MultiTauCorrelator(int lagsPerStage, int lagCount, const std::vector<ColumnChannels>& columns,
                                       double photonsPerFineBin, StageRange stages)
    : k_(lagsPerStage), lagCount_(lagCount), columns_(columns) {
    checkLayout();
    planStages(photonsPerFineBin, stages);
    buildPairTables();
    chooseKernels();
}

// The lags per stage tile the lags, at least two stages; one to four columns
// of detectors 0 and 1.
void MultiTauCorrelator::checkLayout() {
    if (k_ < 1 || k_ > kMaxLagsPerStage || lagCount_ % k_ != 0 || lagCount_ < 2 * k_ || columns_.empty() ||
        columns_.size() > static_cast<std::size_t>(kMostColumns)) {
        throw std::invalid_argument("unsupported correlator layout");
    }
    for (const ColumnChannels& c : columns_) {
        if (c.direct < 0 || c.direct > 1 || c.delayed < 0 || c.delayed > 1) {
            throw std::invalid_argument("unsupported correlator layout");
        }
        detectorUsed_[c.direct] = detectorUsed_[c.delayed] = true;
        column_[columnCount_++] = c;
    }
}

// Which stages pair photons and which count bins at the expected rate, the
// stages this correlator counts, how far back photons are needed, and the
// room for the counts.
void MultiTauCorrelator::planStages(double photonsPerFineBin, StageRange stages) {
    stageCount_ = lagCount_ / k_ - 1;
    photonStages_ = photonStagesAt(k_, lagCount_, photonsPerFineBin);
    firstStage_ = stages.first;
    endStage_ = stages.end == 0 ? stageCount_ : stages.end;
    if (endStage_ > stageCount_ ||
        (firstStage_ == 0 ? endStage_ < photonStages_ : firstStage_ < photonStages_ || firstStage_ >= endStage_)) {
        throw std::invalid_argument("unsupported stage range");
    }
    ownPhotonStages_ = firstStage_ == 0 ? photonStages_ : 0;
    firstBinned_ = std::max(firstStage_, photonStages_);
    // A photon stage s needs the photons of its last 2k + 2 bins of 2^s.
    keepSpan_ = scaled(2 * k_ + 2, photonStages_ - 1);
    startLimit_ = ownPhotonStages_ > 0 ? scaled(2 * k_, photonStages_ - 1) : 0;
    pairCounts_.assign(columns_.size() * static_cast<std::size_t>(lagCount_) + 1, 0);
    startCount_.assign(static_cast<std::size_t>(stageCount_ * 2 * 2 * k_), 0.0);
    binned_.resize(static_cast<std::size_t>(std::max(endStage_ - firstBinned_, 0)));
    for (BinnedStage& s : binned_) {
        s.base = -2 * k_;  // the bins before the start are empty
        s.last = -1;
    }
    for (auto& buffer : scratch_) {
        buffer.resize(kBatchSize + 2);
    }
    crowdedFirstBins_ = photonsPerFineBin * static_cast<double>(std::int64_t{1} << firstBinned_) >= 8;
}

// Where the photon pairs of each column go: the columns each detector is the
// delayed one of, the pair counts' start per detector pair, and the width of
// the first stage's window for pairRow.
void MultiTauCorrelator::buildPairTables() {
    for (int c = 0; c < columnCount_; ++c) {
        const int delayed = column_[c].delayed;
        delayedColumn_[delayed][delayedColumnCount_[delayed]++] = c;
    }
    // A photon that is the delayed one of two columns (quad mode) is paired
    // in one pass over both detectors' recent photons.
    mergedPairs_ = delayedColumnCount_[0] == 2 || delayedColumnCount_[1] == 2;
    while ((std::int64_t{2} << log2Window_) <= 2 * k_) {
        ++log2Window_;
    }
    const std::size_t spare = columns_.size() * static_cast<std::size_t>(lagCount_);
    for (int d = 0; d < 2; ++d) {
        for (int y = 0; y < 2; ++y) {
            pairColumnStart_[d][y] = spare;  // no such column: every pair to the spare entry
            for (int c = 0; c < columnCount_; ++c) {
                if (column_[c].direct == d && column_[c].delayed == y) {
                    pairColumnStart_[d][y] = static_cast<std::size_t>(c) * static_cast<std::size_t>(lagCount_);
                }
            }
        }
    }
}

// The kernels compiled for the modes' layouts where one fits, the general
// ones otherwise.
void MultiTauCorrelator::chooseKernels() {
    static_assert(kMaxLagsPerStage == kKernelMostLags && kMostColumns == kKernelMostColumns,
                  "the kernels see the stages' products as they are");
    // Their inner loop 8 floats wide where the processor has AVX2, else 4.
    multiplyAdd_ = wideMultiplyAdd(k_, columnCount_);
    wide_ = multiplyAdd_ != nullptr;
    if (k_ == 32 && columnCount_ == 1) {
        narrowKernel_ = &MultiTauCorrelator::correlateNarrowOf<32, 1>;
    } else if (k_ == 16 && columnCount_ == 2) {
        narrowKernel_ = &MultiTauCorrelator::correlateNarrowOf<16, 2>;
    } else if (k_ == 8 && columnCount_ == 4) {
        narrowKernel_ = &MultiTauCorrelator::correlateNarrowOf<8, 4>;
    } else if (k_ % 4 == 0) {
        narrowKernel_ = &MultiTauCorrelator::correlateNarrowOf<0, 0>;
    }
    // Other layouts (no mode has one) count in doubles from the start.

    // One or two photon stages, the counts at high rates, unrolled.
    if (mergedPairs_) {
        pairKernel_ = photonStages_ == 1   ? &MultiTauCorrelator::pairPhotonsMerged<1>
                      : photonStages_ == 2 ? &MultiTauCorrelator::pairPhotonsMerged<2>
                                           : &MultiTauCorrelator::pairPhotonsMerged<0>;
    } else {
        pairKernel_ = photonStages_ == 1   ? &MultiTauCorrelator::pairPhotonsOf<1>
                      : photonStages_ == 2 ? &MultiTauCorrelator::pairPhotonsOf<2>
                                           : &MultiTauCorrelator::pairPhotonsOf<0>;
    }
}

std::int64_t MultiTauCorrelator::binWidthOfRow(int row) const {
    if (row < 2 * k_) {
        return 1;
    }
    return std::int64_t{1} << ((row - 2 * k_) / k_ + 1);
}

std::int64_t MultiTauCorrelator::lagOfRow(int row) const {
    if (row < 2 * k_) {
        return row + 1;
    }
    return binWidthOfRow(row) * (k_ + 1 + (row - 2 * k_) % k_);
}

void MultiTauCorrelator::History::makeRoom(std::int64_t keepFrom) {
    while (oldest != end && times[oldest & mask] < keepFrom) {
        ++oldest;
    }
    if (end - oldest < times.size()) {
        return;
    }
    std::vector<std::int64_t> grown(2 * times.size()), grownWeights(2 * times.size());
    for (std::size_t i = oldest; i != end; ++i) {
        grown[i - oldest] = times[i & mask];
        grownWeights[i - oldest] = weights[i & mask];
    }
    end -= oldest;
    oldest = 0;
    times.swap(grown);
    weights.swap(grownWeights);
    mask = times.size() - 1;
}

// The pairs of `weight` photons at t with the recent photons of `direct`,
// for one stage only.
void MultiTauCorrelator::countPairsAtStage(const History& direct, std::int64_t t, double weight, int s,
                                           double* rowCounts) const {
    const std::int64_t bin = t >> s;
    const std::int64_t lo = s == 0 ? t - 2 * k_ : scaled(bin - 2 * k_, s);
    const std::int64_t hi = s == 0 ? t : scaled(bin - k_, s);
    for (std::size_t j = direct.end; j != direct.oldest;) {
        const std::int64_t tp = direct.at(--j);
        if (tp < lo) {
            return;
        }
        if (tp < hi) {
            rowCounts[rowOf(s, static_cast<int>(bin - (tp >> s)))] += weight * static_cast<double>(direct.weightAt(j));
        }
    }
}

void MultiTauCorrelator::addPhoton(std::int64_t fineTime, int detector) {
    const Photon photon{fineTime, detector};
    addPhotons(&photon, 1);
}

void MultiTauCorrelator::addPhotons(const Photon* photons, std::size_t count) {
    if (ownPhotonStages_ > 0) {
        (this->*pairKernel_)(photons, count);
    }
    if (!binned_.empty()) {
        binPhotons(photons, count);
    }
}

// A photon once paired: it joins the recent photons of its detector, and a
// photon in the first 2k bins of a photon stage counts towards the start's sums.
// Inline in the pairing loops, where it runs for every photon; the start's
// sums, for the first photons only, in a call.
inline void MultiTauCorrelator::rememberPaired(std::int64_t t, int detector) {
    history_[detector].push(t, t - keepSpan_);
    if (t < startLimit_) {
        countStartPhoton(t, detector);
    }
}

void MultiTauCorrelator::countStartPhoton(std::int64_t t, int detector) {
    for (int s = 0; s < photonStages_; ++s) {
        if ((t >> s) < 2 * k_) {
            startCount(s, detector, t >> s) += 1;
        }
    }
}

// Every photon of a used detector is paired with the recent photons of the
// direct channel of each column it is the delayed photon of, and each pair
// counts on the row of the photon stage whose lags hold it: stage s takes the
// earlier photons whose bin of 2^s lies firstLag .. 2k bins before the bin of
// the photon. Going back in time the stages' ranges follow each other, with
// at most a bin's gap between, so a pair belongs to one stage or none. Every
// stage is tried for every pair, without a branch (which stage holds a pair
// is a coin toss at high rates), and a pair of no row counts on a spare entry.
template <int fixedStages>
void MultiTauCorrelator::pairPhotonsOf(const Photon* photons, std::size_t count) {
    const int photonStages = fixedStages != 0 ? fixedStages : photonStages_;
    const int lastStage = photonStages - 1;
    const std::uint64_t k = static_cast<std::uint64_t>(k_);
    const std::size_t lags = static_cast<std::size_t>(lagCount_);
    const std::size_t spare = static_cast<std::size_t>(columnCount_) * lags;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t t = photons[i].fineTime;
        const int detector = photons[i].detector;
        if (!detectorUsed_[detector]) {
            continue;
        }
        const std::int64_t oldestPaired = scaled((t >> lastStage) - 2 * k_, lastStage);
        for (int n = 0; n < delayedColumnCount_[detector]; ++n) {
            const std::size_t c = static_cast<std::size_t>(delayedColumn_[detector][n]);
            std::int64_t* rowCounts = pairCounts_.data() + c * lags;
            const std::uint64_t noRow = spare - c * lags;
            const History& direct = history_[column_[c].direct];
            // In locals: the compiler cannot tell them from the counts.
            const std::int64_t* times = direct.times.data();
            const std::int64_t* weights = direct.weights.data();
            const std::size_t mask = direct.mask, oldest = direct.oldest;
            for (std::size_t j = direct.end; j != oldest;) {
                const std::int64_t tp = times[--j & mask];
                if (tp < oldestPaired) {
                    break;
                }
                const std::uint64_t row = pairRow<fixedStages>(t, tp, k, photonStages, log2Window_, noRow);
                rowCounts[row] += weights[j & mask];
            }
        }
        rememberPaired(t, detector);
    }
}

// pairPhotonsOf in one pass over the photons of both detectors, newest first:
// `merged_` holds them as time * 2 + detector. Each pair counts on the row of
// its column (direct, delayed), or on the spare entry when there is none.
template <int fixedStages>
void MultiTauCorrelator::pairPhotonsMerged(const Photon* photons, std::size_t count) {
    const int photonStages = fixedStages != 0 ? fixedStages : photonStages_;
    const int lastStage = photonStages - 1;
    const std::uint64_t k = static_cast<std::uint64_t>(k_);
    const std::size_t spare = pairCounts_.size() - 1;
    std::int64_t* counts = pairCounts_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t t = photons[i].fineTime;
        const int detector = photons[i].detector;
        if (!detectorUsed_[detector]) {
            continue;
        }
        const std::int64_t oldestPaired = scaled((t >> lastStage) - 2 * k_, lastStage);
        const std::int64_t* times = merged_.times.data();
        const std::int64_t* weights = merged_.weights.data();
        const std::size_t mask = merged_.mask, oldest = merged_.oldest;
        for (std::size_t j = merged_.end; j != oldest;) {
            const std::int64_t tagged = times[--j & mask];
            const std::int64_t tp = tagged >> 1;
            if (tp < oldestPaired) {
                break;
            }
            const std::size_t start = pairColumnStart_[tagged & 1][detector];
            const std::uint64_t noRow = spare - start;
            const std::uint64_t row = pairRow<fixedStages>(t, tp, k, photonStages, log2Window_, noRow);
            counts[pick(start != spare, start + row, spare)] += weights[j & mask];
        }
        merged_.pushTagged(t * 2 + detector, (t - keepSpan_) * 2);
        rememberPaired(t, detector);
    }
}

namespace {
// No bin has this number: the bin before a stage's first.
constexpr std::int64_t kNoBin = std::numeric_limits<std::int64_t>::min();
}  // namespace

// The photons into the bins of the first binned stage. A batch of bins is
// built without a branch per photon (whether a photon adds to the newest bin
// or opens the next one is a coin toss at high rates): the newest bin is
// kept in registers and written out at every photon, where the next one
// overwrites it unless the photon opened a new bin. The newest bin stays
// pending (more photons may fall into it); the others are complete and go on
// up the stages.
void MultiTauCorrelator::binPhotons(const Photon* photons, std::size_t count) {
    BinnedStage& s = binned_[0];
    const int shift = firstBinned_;
    const std::int64_t used[2] = {detectorUsed_[0] ? 1 : 0, detectorUsed_[1] ? 1 : 0};
    for (std::size_t from = 0; from < count; from += kBatchSize) {
        const std::size_t n = std::min(kBatchSize, count - from);
        BinEntry* out = scratch_[0].data();
        // The newest bin in three scalars, each written out on its own: a
        // copy of the whole entry would load what was stored just before in
        // pieces, and wait for the stores at every photon.
        const BinEntry pending = s.hasPending ? s.pending : BinEntry{kNoBin, {0, 0}};
        std::int64_t newestBin = pending.bin, newest0 = pending.weight[0], newest1 = pending.weight[1];
        std::size_t complete = 0;
        if (crowdedFirstBins_) {
            // Most photons fall into the bin of the one before: a branch on it
            // is seldom mispredicted, and cheaper than the masks.
            for (std::size_t i = 0; i < n; ++i) {
                const Photon& p = photons[from + i];
                if (used[p.detector] == 0) {
                    continue;
                }
                const std::int64_t bin = p.fineTime >> shift;
                const std::int64_t add1 = p.detector, add0 = 1 - add1;
                if (bin == newestBin) {
                    newest0 += add0;
                    newest1 += add1;
                    continue;
                }
                out[complete].bin = newestBin;
                out[complete].weight[0] = newest0;
                out[complete].weight[1] = newest1;
                ++complete;
                newestBin = bin;
                newest0 = add0;
                newest1 = add1;
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const Photon& p = photons[from + i];
                const std::int64_t bin = p.fineTime >> shift;
                const std::int64_t add0 = used[0] & static_cast<std::int64_t>(p.detector == 0);
                const std::int64_t add1 = used[1] & static_cast<std::int64_t>(p.detector == 1);
                const bool opens = (bin != newestBin) & ((add0 | add1) != 0);
                // All ones while the photon stays in the newest bin, else zero:
                // masks, not selects, which the compiler might turn into branches.
                const std::int64_t stays = static_cast<std::int64_t>(opens) - 1;
                out[complete].bin = newestBin;
                out[complete].weight[0] = newest0;
                out[complete].weight[1] = newest1;
                complete += opens;
                newestBin = (newestBin & stays) | (bin & ~stays);
                newest0 = (newest0 & stays) + add0;
                newest1 = (newest1 & stays) + add1;
            }
        }
        if (newestBin == kNoBin) {
            continue;  // no photon of a used detector yet
        }
        const std::size_t first = s.hasPending ? 0 : 1;  // out[0] is the empty start when nothing was pending
        s.pending = BinEntry{newestBin, {newest0, newest1}};
        s.hasPending = true;
        passOn(0, out + first, complete - first, 0);
    }
}

void MultiTauCorrelator::completeUntil(std::int64_t fineTime) {
    // Ascending stages: completing a bin may hand a bin to the next stage.
    for (std::size_t i = 0; i < binned_.size(); ++i) {
        BinnedStage& s = binned_[i];
        if (s.hasPending && s.pending.bin < (fineTime >> (firstBinned_ + static_cast<int>(i)))) {
            const BinEntry done = s.pending;
            s.hasPending = false;
            passOn(i, &done, 1, -1);
        }
    }
}

void MultiTauCorrelator::passOn(std::size_t i, const BinEntry* bins, std::size_t count, int buffer) {
    for (;;) {
        if (count == 0) {
            return;
        }
        correlateBins(i, bins, count);
        if (++i == binned_.size()) {
            return;
        }
        // Two bins of this stage make one of the next: merged the same way
        // the photons were binned, the newest pending there.
        BinnedStage& up = binned_[i];
        const int into = buffer == 0 ? 1 : 0;
        BinEntry* out = scratch_[into].data();
        const BinEntry pending = up.hasPending ? up.pending : BinEntry{kNoBin, {0, 0}};
        std::int64_t newestBin = pending.bin, newest0 = pending.weight[0], newest1 = pending.weight[1];
        std::size_t complete = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const std::int64_t bin = bins[j].bin >> 1;
            const bool opens = bin != newestBin;
            const std::int64_t stays = static_cast<std::int64_t>(opens) - 1;
            out[complete].bin = newestBin;
            out[complete].weight[0] = newest0;
            out[complete].weight[1] = newest1;
            complete += opens;
            newestBin = bin;
            newest0 = (newest0 & stays) + bins[j].weight[0];
            newest1 = (newest1 & stays) + bins[j].weight[1];
        }
        const std::size_t first = up.hasPending ? 0 : 1;
        up.pending = BinEntry{newestBin, {newest0, newest1}};
        up.hasPending = true;
        bins = out + first;
        count = complete - first;
        buffer = into;
    }
}

void MultiTauCorrelator::correlateBins(std::size_t i, const BinEntry* bins, std::size_t count) {
    BinnedStage& s = binned_[i];
    const int stage = firstBinned_ + static_cast<int>(i);
    std::size_t j = 0;
    if (!s.wide) {
        if (narrowKernel_) {
            j = (this->*narrowKernel_)(s, stage, bins, 0, count);
        }
        if (j == count) {
            return;
        }
        s.widen();  // a bin holds too many photons for floats, from now on
    }
    for (; j < count; ++j) {
        correlateWide(s, stage, bins[j]);
    }
}

template <int lagsPerStage, int columnsGiven>
std::size_t MultiTauCorrelator::correlateNarrowOf(BinnedStage& s, int stage, const BinEntry* bins, std::size_t j,
                                                  std::size_t count) {
    const int k = lagsPerStage != 0 ? lagsPerStage : k_;
    const int columns = columnsGiven != 0 ? columnsGiven : columnCount_;
    const int window = 2 * k;
    // Four lags to a vector; a fixed count of them lets the compiler keep the
    // latest products in registers over a whole run of bins.
    constexpr int kVectors = lagsPerStage != 0 ? lagsPerStage / 4 : kMaxLagsPerStage / 4;
    constexpr int kColumnRoom = columnsGiven != 0 ? columnsGiven : kMostColumns;
    const int usedVectors = k / 4;
    int direct[kColumnRoom], delayed[kColumnRoom];
    for (int c = 0; c < columns; ++c) {
        direct[c] = column_[c].direct;
        delayed[c] = column_[c].delayed;
    }
    while (j < count) {
        if (bins[j].weight[0] > BinnedStage::kNarrowCountLimit || bins[j].weight[1] > BinnedStage::kNarrowCountLimit) {
            return j;  // too full for floats
        }
        if (bins[j].bin - s.base >= BinnedStage::kCapacity) {
            keepLastWindow(s, bins[j].bin);
        }
        // A run of bins up to the next flush, the next bin too full for floats
        // or the end of the counts' room. Their counts are stored first, then
        // multiplied: a load of counts stored only just before (by the last
        // few bins, within the window) would wait for the stores to finish.
        const std::size_t runStart = j, runEnd = std::min(count, j + static_cast<std::size_t>(s.binsUntilFlush));
        const std::int64_t roomEnd = s.base + BinnedStage::kCapacity;
        std::int64_t added0 = 0, added1 = 0;
        constexpr std::int64_t kLimit = static_cast<std::int64_t>(BinnedStage::kNarrowCountLimit);
        for (; j < runEnd; ++j) {
            const BinEntry& e = bins[j];
            // (The first bin of the run has been checked above.)
            if (((e.bin >= roomEnd) | (e.weight[0] > kLimit) | (e.weight[1] > kLimit)) & (j > runStart)) {
                break;
            }
            // Whole numbers up to kNarrowCountLimit: exact as floats.
            s.narrowCounts[0][e.bin - s.base] = static_cast<float>(e.weight[0]);
            s.narrowCounts[1][e.bin - s.base] = static_cast<float>(e.weight[1]);
            added0 += e.weight[0];
            added1 += e.weight[1];
            // The first bins of the stage also count towards the start's sums.
            if (e.bin < window) {
                countStart(stage, e);
            }
        }
        s.last = bins[j - 1].bin;
        if constexpr (lagsPerStage != 0) {
            const NarrowRun run{
                s.narrowProducts, {s.narrowCounts[0], s.narrowCounts[1]}, bins + runStart, j - runStart, s.base, direct,
                delayed};
            if (wide_) {
                multiplyAdd_(run);
            } else {
                multiplyAddRun<lagsPerStage, columnsGiven, 4>(run);  // inlined here
            }
        } else {
            // The layouts of no mode: k known only now.
            Floats4 sums[kColumnRoom][kVectors];
            for (int c = 0; c < columns; ++c) {
                for (int v = 0; v < usedVectors; ++v) {
                    std::memcpy(&sums[c][v], s.narrowProducts[c] + 4 * v, sizeof(Floats4));
                }
            }
            const float* counts[2] = {s.narrowCounts[0], s.narrowCounts[1]};
            const std::int64_t base = s.base;
            for (std::size_t i = runStart; i < j; ++i) {
                const std::int64_t at = bins[i].bin - base;
                // Lag 2k first.
                for (int c = 0; c < columns; ++c) {
                    const float* from = counts[direct[c]] + (at - window);
                    const float w = counts[delayed[c]][at];
                    const Floats4 ws = {w, w, w, w};
                    for (int v = 0; v < usedVectors; ++v) {
                        Floats4 counted;
                        std::memcpy(&counted, from + 4 * v, sizeof counted);
                        sums[c][v] += counted * ws;
                    }
                }
            }
            for (int c = 0; c < columns; ++c) {
                for (int v = 0; v < usedVectors; ++v) {
                    std::memcpy(s.narrowProducts[c] + 4 * v, &sums[c][v], sizeof(Floats4));
                }
            }
        }
        s.total[0] += static_cast<double>(added0);
        s.total[1] += static_cast<double>(added1);
        s.binsUntilFlush -= static_cast<int>(j - runStart);
        if (s.binsUntilFlush == 0) {
            s.flushNarrowProducts();
        }
    }
    return count;
}

void MultiTauCorrelator::BinnedStage::flushNarrowProducts() {
    for (int c = 0; c < kMostColumns; ++c) {
        for (int r = 0; r < kMaxLagsPerStage; ++r) {
            products[c][r] += static_cast<double>(narrowProducts[c][r]);
            narrowProducts[c][r] = 0;
        }
    }
    binsUntilFlush = kNarrowFlushInterval;
}

void MultiTauCorrelator::BinnedStage::widen() {
    flushNarrowProducts();
    for (int d = 0; d < 2; ++d) {
        for (int b = 0; b < kCapacity; ++b) {
            counts[d][b] = static_cast<double>(narrowCounts[d][b]);
        }
    }
    wide = true;
}

void MultiTauCorrelator::keepLastWindow(BinnedStage& s, std::int64_t bin) {
    // Keep the last 2k bins: entries after `last` are always zero, so a new
    // bin needs no clearing of the gap. After a long gap the old entries lie
    // beyond the array: all empty.
    const int window = 2 * k_;
    const std::int64_t from = std::min<std::int64_t>(bin - window - s.base, BinnedStage::kCapacity);
    const std::int64_t kept = std::min<std::int64_t>(window, BinnedStage::kCapacity - from);
    for (int d = 0; d < 2; ++d) {
        if (!detectorUsed_[d]) {
            continue;
        }
        if (s.wide) {
            keepOnly(s.counts[d], from, kept, BinnedStage::kCapacity);
        } else {
            keepOnly(s.narrowCounts[d], from, kept, BinnedStage::kCapacity);
        }
    }
    s.base = bin - window;
}

void MultiTauCorrelator::correlateWide(BinnedStage& s, int stage, const BinEntry& b) {
    if (b.bin - s.base >= BinnedStage::kCapacity) {
        keepLastWindow(s, b.bin);
    }
    const std::int64_t at = b.bin - s.base;
    s.last = b.bin;
    const double weight[2] = {static_cast<double>(b.weight[0]), static_cast<double>(b.weight[1])};
    s.counts[0][at] = weight[0];
    s.counts[1][at] = weight[1];
    for (int c = 0; c < columnCount_; ++c) {
        multiplyAdd(s.products[c], s.counts[column_[c].direct] + (at - 2 * k_), weight[column_[c].delayed], k_);
    }
    s.total[0] += weight[0];
    s.total[1] += weight[1];
    if (b.bin < 2 * k_) {
        countStart(stage, b);
    }
}

std::int64_t MultiTauCorrelator::leadInSpan() const {
    // The binned stages read back 2k bins; the photon stages keepSpan_.
    return std::max(ownPhotonStages_ > 0 ? keepSpan_ : 0, scaled(2 * k_, endStage_ - 1));
}

void MultiTauCorrelator::restartAt(std::int64_t t0, const Photon* leadIn, std::size_t count) {
    completeUntil(t0);  // the last run's bins, all complete now
    if (ownPhotonStages_ > 0) {
        for (History& h : history_) {
            h.oldest = h.end;
        }
        merged_.oldest = merged_.end;
        for (std::size_t i = 0; i < count; ++i) {
            const Photon& p = leadIn[i];
            if (!detectorUsed_[p.detector] || p.fineTime < t0 - keepSpan_) {
                continue;
            }
            history_[p.detector].remember(p.fineTime, p.fineTime - keepSpan_);
            if (mergedPairs_) {
                merged_.rememberTagged(p.fineTime * 2 + p.detector, (p.fineTime - keepSpan_) * 2);
            }
        }
    }
    const int window = 2 * k_;
    for (std::size_t i = 0; i < binned_.size(); ++i) {
        BinnedStage& s = binned_[i];
        const int stage = firstBinned_ + static_cast<int>(i);
        const std::int64_t next = t0 >> stage;  // t0 lies on this stage's bins
        for (int d = 0; d < 2; ++d) {
            std::fill(s.counts[d], s.counts[d] + BinnedStage::kCapacity, 0.0);
            std::fill(s.narrowCounts[d], s.narrowCounts[d] + BinnedStage::kCapacity, 0.0f);
        }
        s.base = next - window;
        s.last = next - 1;
        s.hasPending = false;
        bool tooFullForFloats = false;
        for (std::size_t j = 0; j < count; ++j) {
            const Photon& p = leadIn[j];
            const std::int64_t bin = p.fineTime >> stage;
            if (!detectorUsed_[p.detector] || bin < s.base || bin >= next) {
                continue;
            }
            if (s.wide) {
                s.counts[p.detector][bin - s.base] += 1;
            } else {
                float& c = s.narrowCounts[p.detector][bin - s.base];
                c += 1;
                tooFullForFloats |= c > BinnedStage::kNarrowCountLimit;
            }
        }
        if (tooFullForFloats) {
            s.widen();
        }
    }
}

void MultiTauCorrelator::readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight, double* denomFirst,
                                     double* denomSecond, bool latestRun) const {
    const int window = 2 * k_;
    std::vector<double> incompletePairs(static_cast<std::size_t>(lagCount_));
    for (int stage = firstStage_; stage < endStage_; ++stage) {
        const std::int64_t complete = fineTime >> stage;
        // tail[d][m]: counts in the last m complete bins; head[d][m]: in the first m.
        double tail[2][2 * kMaxLagsPerStage + 1] = {};
        double head[2][2 * kMaxLagsPerStage + 1] = {};
        double total[2];
        const bool photonStage = stage < photonStages_;
        const BinnedStage* binned = photonStage ? nullptr : &binned_[static_cast<std::size_t>(stage - firstBinned_)];
        for (int d = 0; d < 2; ++d) {
            if (photonStage) {
                const History& h = history_[d];
                double incomplete = 0;
                for (std::size_t j = h.end; j != h.oldest;) {
                    const std::int64_t t = h.at(--j);
                    const double weight = static_cast<double>(h.weightAt(j));
                    const std::int64_t age = complete - (t >> stage);
                    if (age <= 0) {
                        incomplete += weight;
                    } else if (age > window) {
                        break;
                    } else if (latestRun) {
                        tail[d][age] += weight;
                    }
                }
                total[d] = h.count - incomplete;
            } else {
                for (int m = 1; m <= window && latestRun; ++m) {
                    const std::int64_t b = complete - m;
                    if (b >= binned->base && b <= binned->last) {
                        tail[d][m] = binned->wide ? binned->counts[d][b - binned->base]
                                                  : static_cast<double>(binned->narrowCounts[d][b - binned->base]);
                    }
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
                for (int m = firstLag(stage); m <= window; ++m) {
                    incompletePairs[static_cast<std::size_t>(rowOf(stage, m))] = 0;
                }
                const History& later = history_[y];
                const std::int64_t incompleteFrom = scaled(complete, stage);
                for (std::size_t j = later.end; j != later.oldest;) {
                    const std::int64_t t = later.at(--j);
                    if (t < incompleteFrom) {
                        break;
                    }
                    countPairsAtStage(history_[d], t, static_cast<double>(later.weightAt(j)), stage,
                                      incompletePairs.data());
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
