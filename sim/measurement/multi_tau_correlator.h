// Multi-tau correlator over photon arrival times: stage 0 has 2k lags spaced
// 1.5625 ns, every later stage k lags at twice the previous spacing.
//
// Two ways of counting, with identical results (all sums are whole numbers):
// - Photon stages, the fine ones where most bins are empty: every photon is
//   paired once with the recent photons of the direct channel, and each pair
//   lands on the one lag of the one stage whose lag range holds its distance,
//   so a photon costs the same however many fine stages there are. Pairs whose
//   later bin is not complete yet are left out at the readout.
// - Binned stages, where most bins are occupied: the counts of the last 2k
//   bins sit in a plain array, and a completed bin is multiplied with them in
//   one loop the compiler vectorises; its count then goes on to the next stage.
//   While a stage's counts are small, that loop runs on floats whose sums are
//   moved into the double sums before they could lose a unit.
// A correlator may take only a range of the stages (every stage's sums depend
// on the photons alone), and the runs of time of its stages may be shared out
// among correlators (see restartAt): so threads can share one correlation.
#pragma once

#include <cstdint>
#include <vector>

#include "binned_kernels.h"
#include "correlator/modes.h"
#include "photon.h"
#include "photon_correlator.h"

namespace virtual_correlator {

// Stages first .. end - 1; end 0: to the last stage.
struct StageRange {
    int first = 0;
    int end = 0;
};

class MultiTauCorrelator final : public PhotonCorrelator {
  public:
    static constexpr int kMaxLagsPerStage = 32;
    // The expected count rate of a detector, in photons per 1.5625 ns bin,
    // when none is given: 100 kHz.
    static constexpr double kDefaultPhotonsPerFineBin = 1e5 / kFineStepsPerSecond;

    // `photonsPerFineBin`, the expected count rate of one detector, only
    // decides which stages count photon pairs and which count bins: it changes
    // the speed, never a result.
    // A range that starts at 0 must take all photon stages; any other must
    // start at a binned stage.
    MultiTauCorrelator(int lagsPerStage, int lagCount, const std::vector<ColumnChannels>& columns,
                       double photonsPerFineBin = kDefaultPhotonsPerFineBin, StageRange stages = {});

    // How many of the stages count photon pairs at that expected rate.
    static int photonStagesAt(int lagsPerStage, int lagCount, double photonsPerFineBin);

    // Photons must come in non-decreasing time order, in 1.5625 ns bins.
    void addPhoton(std::int64_t fineTime, int detector);
    // The same for photons[0 .. count - 1], in one loop.
    void addPhotons(const Photon* photons, std::size_t count) override;

    // Declares that no photon earlier than `fineTime` will follow, so every bin
    // that ends at or before it is complete and enters the sums.
    void completeUntil(std::int64_t fineTime) override;

    // Raw sums over the complete bins at `fineTime` (after completeUntil with
    // the same time). Column c, row i goes to entry c * lagCount + i; the count
    // of terms is shared by all columns of a row. Only the rows of the
    // correlator's own stages are written.
    // Correlators that took turns on runs of time (see restartAt) give the
    // raw sums of all their photons as the sum of theirs, when only the one
    // that counted the latest run reads with `latestRun`: the counts of the
    // last bins before `fineTime` are its own to take away.
    void readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight, double* denomFirst,
                     double* denomSecond, bool latestRun = true) const override;

    // Takes the run of photons from `t0` on, after other correlators counted
    // the photons before it: `t0` must lie on the bins of every stage of this
    // correlator (a multiple of the widest), and `leadIn` holds the photons of
    // the last leadInSpan() before it, which fill the recent photons and bins
    // as if they had been counted here, without counting.
    void restartAt(std::int64_t t0, const Photon* leadIn, std::size_t count) override;
    std::int64_t leadInSpan() const override;

    int lagCount() const override { return lagCount_; }
    int columnCount() const override { return static_cast<int>(columns_.size()); }
    int stageCount() const { return stageCount_; }
    // Stages 0 .. photonStageCount() - 1 count photon pairs, the rest bins.
    int photonStageCount() const { return photonStages_; }
    // Whether the binned stages multiply and add 8 floats at a time (AVX2).
    bool wideVectors() const { return wide_; }
    // The rows of the correlator's own stages: firstRow() .. endRow() - 1.
    int firstRow() const override { return firstStage_ == 0 ? 0 : rowOf(firstStage_, k_ + 1); }
    int endRow() const override { return rowOf(endStage_, k_ + 1); }
    // Lag of row i in 1.5625 ns bins and the bin width of its stage.
    std::int64_t lagOfRow(int row) const;
    std::int64_t binWidthOfRow(int row) const;

  private:
    // The constructor's steps, in this order.
    void checkLayout();
    void planStages(double photonsPerFineBin, StageRange stages);
    void buildPairTables();
    void chooseKernels();

    // Recent photon times of one detector, oldest first, in a ring that grows.
    // Photons of one time are one entry with their count as its weight, so
    // pairing a photon costs as many steps as there are distinct times in
    // the window, however many photons share a time.
    struct History {
        std::vector<std::int64_t> times = std::vector<std::int64_t>(64);
        std::vector<std::int64_t> weights = std::vector<std::int64_t>(64);
        std::size_t mask = 63;
        std::size_t oldest = 0, end = 0;  // running indices
        double count = 0;                 // all photons so far
        void push(std::int64_t t, std::int64_t keepFrom) {
            count += 1;
            if (end != oldest && times[(end - 1) & mask] == t) {
                ++weights[(end - 1) & mask];
                return;
            }
            append(t, keepFrom);
        }
        // The same for the merged photons of both detectors, time * 2 +
        // detector, where the entry of the same photon may be the one
        // before the newest (the other detector's at the same time).
        void pushTagged(std::int64_t tagged, std::int64_t keepFrom) {
            count += 1;
            if (end != oldest && times[(end - 1) & mask] == tagged) {
                ++weights[(end - 1) & mask];
                return;
            }
            if (end - oldest >= 2 && times[(end - 2) & mask] == tagged &&
                (times[(end - 1) & mask] >> 1) == (tagged >> 1)) {
                ++weights[(end - 2) & mask];
                return;
            }
            append(tagged, keepFrom);
        }
        void append(std::int64_t t, std::int64_t keepFrom) {
            // Old photons stay until the ring is full: every reader stops at
            // the first photon too old for it.
            if (end - oldest == times.size()) {
                makeRoom(keepFrom);
            }
            times[end & mask] = t;
            weights[end & mask] = 1;
            ++end;
        }
        void makeRoom(std::int64_t keepFrom);
        // A photon to pair with, not counted here.
        void remember(std::int64_t t, std::int64_t keepFrom) {
            push(t, keepFrom);
            count -= 1;
        }
        void rememberTagged(std::int64_t tagged, std::int64_t keepFrom) {
            pushTagged(tagged, keepFrom);
            count -= 1;
        }
        std::int64_t at(std::size_t i) const { return times[i & mask]; }
        std::int64_t weightAt(std::size_t i) const { return weights[i & mask]; }
    };

    // A bin of a binned stage: its number and the counts of both detectors.
    using BinEntry = BinCount;

    struct BinnedStage {
        // Room for many bins beyond the window: a batch is correlated in
        // long runs between the moves of the window to the front.
        static constexpr int kCapacity = 32 * kMaxLagsPerStage;
        // A stage is narrow while none of its bins holds more than
        // kNarrowCountLimit photons: then its counts and its latest products
        // are floats, twice as many to a vector register as doubles. A product
        // of two counts is at most 2^16, so kNarrowFlushInterval bins add at
        // most 2^24 to a lag, and every float sum stays a whole number below
        // 2^24, exact; then the floats are added into the double sums.
        static constexpr double kNarrowCountLimit = 256;
        static constexpr int kNarrowFlushInterval = 256;
        bool wide = false;
        // counts[d][i] (wide) or narrowCounts[d][i] (narrow): count of bin
        // base + i; zero after bin `last`.
        double counts[2][kCapacity] = {};
        float narrowCounts[2][kCapacity] = {};
        std::int64_t base = 0, last = -1;
        // The bin being filled, not yet complete.
        bool hasPending = false;
        BinEntry pending = {0, {0, 0}};
        double total[2] = {0, 0};  // counts of complete bins
        // products[c][r] + narrowProducts[c][r]: sum of products at lag 2k - r,
        // r = 0 .. k-1.
        double products[kMostColumns][kMaxLagsPerStage] = {};
        float narrowProducts[kMostColumns][kMaxLagsPerStage] = {};
        int binsUntilFlush = kNarrowFlushInterval;
        void flushNarrowProducts();
        void widen();
    };

    // Bins are handed from stage to stage in batches of at most this many.
    static constexpr std::size_t kBatchSize = 1024;
    // Correlates bins[from ..] of a narrow stage until all are done or one
    // holds too many photons for floats; returns where it stopped.
    using NarrowKernel = std::size_t (MultiTauCorrelator::*)(BinnedStage&, int stage, const BinEntry* bins,
                                                             std::size_t from, std::size_t count);

    // photonStages is photonStages_ when fixed (0: read it).
    template <int photonStages>
    void pairPhotonsOf(const Photon* photons, std::size_t count);
    template <int photonStages>
    void pairPhotonsMerged(const Photon* photons, std::size_t count);
    void rememberPaired(std::int64_t t, int detector);
    void countPairsAtStage(const History& direct, std::int64_t t, double weight, int stage, double* rowCounts) const;
    using PairKernel = void (MultiTauCorrelator::*)(const Photon* photons, std::size_t count);
    void binPhotons(const Photon* photons, std::size_t count);
    // Completed bins of binned_[i] into its sums, then, merged two by two,
    // into the stages above. `buffer`: the scratch buffer that holds `bins`
    // (0 or 1), or -1 for any other place.
    void passOn(std::size_t i, const BinEntry* bins, std::size_t count, int buffer);
    void correlateBins(std::size_t i, const BinEntry* bins, std::size_t count);
    // Fixed lags per stage and columns (0: any) let the compiler unroll the
    // multiply-add and keep its sums in registers.
    template <int lagsPerStage, int columns>
    std::size_t correlateNarrowOf(BinnedStage& stage, int stageNumber, const BinEntry* bins, std::size_t from,
                                  std::size_t count);
    void correlateWide(BinnedStage& stage, int stageNumber, const BinEntry& bin);
    void keepLastWindow(BinnedStage& stage, std::int64_t bin);
    void countStart(int stage, const BinEntry& bin) {
        startCount(stage, 0, bin.bin) += static_cast<double>(bin.weight[0]);
        startCount(stage, 1, bin.bin) += static_cast<double>(bin.weight[1]);
    }
    int firstLag(int stage) const { return stage == 0 ? 1 : k_ + 1; }
    int rowOf(int stage, int lag) const { return stage * k_ + lag - 1; }
    double& startCount(int stage, int detector, std::int64_t bin) {
        return startCount_[static_cast<std::size_t>((stage * 2 + detector) * 2 * k_ + bin)];
    }
    double startCount(int stage, int detector, std::int64_t bin) const {
        return startCount_[static_cast<std::size_t>((stage * 2 + detector) * 2 * k_ + bin)];
    }

    int k_;
    int lagCount_;
    int stageCount_;
    int photonStages_;
    int firstStage_, endStage_;  // the stages this correlator counts
    int ownPhotonStages_;        // photon stages among them: photonStages_ or 0
    int firstBinned_;            // the stage of binned_[0]
    std::int64_t keepSpan_;      // photons this much older than the newest are not needed
    std::int64_t startLimit_;    // photons before this lie in the first 2k bins of a photon stage
    std::vector<ColumnChannels> columns_;
    int columnCount_ = 0;
    ColumnChannels column_[kMostColumns] = {};  // columns_ where the inner loops read it
    bool detectorUsed_[2] = {false, false};
    History history_[2];
    // Both detectors' recent photons as time * 2 + detector, where a photon
    // is the delayed one of two columns; pairColumnStart_[direct][delayed]:
    // where the column's pair counts start (the spare entry: no column).
    bool mergedPairs_ = false;
    int log2Window_ = 0;  // floor(log2 2k)
    History merged_;
    std::size_t pairColumnStart_[2][2] = {};
    // The columns whose delayed detector is d: delayedColumn_[d][0 .. delayedColumnCount_[d] - 1].
    int delayedColumn_[2][kMostColumns] = {};
    int delayedColumnCount_[2] = {0, 0};
    std::vector<std::int64_t> pairCounts_;  // [column * lagCount + row], photon stages; then one for no row
    std::vector<double> startCount_;        // counts of bins 0 .. 2k-1 of every stage
    std::vector<BinnedStage> binned_;       // stages firstBinned_ .. endStage_ - 1
    NarrowKernel narrowKernel_ = nullptr;
    NarrowMultiplyAdd multiplyAdd_ = nullptr;  // the 8-wide inner loop of the narrow kernel, if any
    bool wide_ = false;
    bool crowdedFirstBins_ = false;  // the first binned stage's bins hold 8 photons or more on average
    PairKernel pairKernel_ = nullptr;
    std::vector<BinEntry> scratch_[2];  // batches of bins on their way up the stages
};

}  // namespace virtual_correlator
