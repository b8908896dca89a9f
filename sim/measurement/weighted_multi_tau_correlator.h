// The multi-tau correlator of weighted photons, for lifetime filters: every
// photon counts on input channel 0 and on channel 1 with the weights its
// detector's filters give its micro-time bin (see micro_time_filters.h), so
// each channel is a weighted photon stream of both detectors. Its raw sums
// are MultiTauCorrelator's with weights in place of counts: the same rows,
// lag weights and stage ranges, numerator sum of w_direct(b) w_delayed(b + m)
// over the complete bins, the denominators sums of weights; it takes turns on
// runs of time the same way (restartAt, leadInSpan, readRawSums' latestRun).
// Weights are any finite doubles, so every sum is a double: the sums of
// correlators that took turns add up to those of one correlator to rounding.
//
// The same two ways of counting: photon stages pair every photon with the
// recent ones (photons of one time merged into one entry, their weights
// added), each pair landing on the one row whose lag range holds its
// distance, with all columns' products at once; binned stages keep the last
// 2k bins' weights of both channels and multiply each completed bin with them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "correlator/modes.h"
#include "micro_time_filters.h"
#include "multi_tau_correlator.h"
#include "photon.h"
#include "photon_correlator.h"

namespace virtual_correlator {

class WeightedMultiTauCorrelator final : public PhotonCorrelator {
  public:
    static constexpr int kMaxLagsPerStage = MultiTauCorrelator::kMaxLagsPerStage;

    // As MultiTauCorrelator's; the columns name input channels (0 or 1).
    WeightedMultiTauCorrelator(int lagsPerStage, int lagCount, const std::vector<ColumnChannels>& columns,
                               std::shared_ptr<const MicroTimeFilters> filters,
                               double photonsPerFineBin = MultiTauCorrelator::kDefaultPhotonsPerFineBin,
                               StageRange stages = {});

    void addPhotons(const Photon* photons, std::size_t count) override;
    void completeUntil(std::int64_t fineTime) override;
    void readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight, double* denomFirst,
                     double* denomSecond, bool latestRun = true) const override;
    void restartAt(std::int64_t t0, const Photon* leadIn, std::size_t count) override;
    std::int64_t leadInSpan() const override;

    int lagCount() const override { return lagCount_; }
    int columnCount() const override { return columnCount_; }
    int firstRow() const override { return firstStage_ == 0 ? 0 : rowOf(firstStage_, k_ + 1); }
    int endRow() const override { return rowOf(endStage_, k_ + 1); }
    int stageCount() const { return stageCount_; }
    int photonStageCount() const { return photonStages_; }

  private:
    // A photon as the correlator sees it: its time and its weights on both channels.
    struct WeightedPhoton {
        std::int64_t time;
        double weight[2];
    };
    // The recent photons, oldest first, in a ring that grows; photons of one
    // time are one entry. `direct` holds the weight each column's direct
    // channel sees, so a pair costs one product per column.
    struct Entry {
        std::int64_t time;
        double weight[2];
        double direct[kMostColumns];
    };
    struct History {
        std::vector<Entry> entries = std::vector<Entry>(64);
        std::size_t mask = 63;
        std::size_t oldest = 0, end = 0;  // running indices
        const Entry& at(std::size_t i) const { return entries[i & mask]; }
        void makeRoom(std::int64_t keepFrom);
    };
    // A bin of a binned stage and the weights of its photons on both channels.
    struct Bin {
        std::int64_t bin;
        double weight[2];
    };
    struct BinnedStage {
        static constexpr int kCapacity = 32 * kMaxLagsPerStage;
        // weights[ch][i]: the weight of bin base + i; zero after bin `last`.
        double weights[2][kCapacity] = {};
        std::int64_t base = 0, last = -1;
        bool hasPending = false;  // the bin being filled, not yet complete
        Bin pending = {0, {0, 0}};
        double total[2] = {0, 0};  // weights of complete bins
        // products[c][r]: sum of products at lag 2k - r, r = 0 .. k-1.
        double products[kMostColumns][kMaxLagsPerStage] = {};
    };
    static constexpr std::size_t kBatchSize = 1024;

    void planStages(double photonsPerFineBin, StageRange stages);
    // The photons of photons[0 .. count - 1] with any weight on a used channel.
    std::size_t weigh(const Photon* photons, std::size_t count, WeightedPhoton* out) const;
    void pairPhotons(const WeightedPhoton* photons, std::size_t count);
    void remember(const WeightedPhoton& p);
    void countStartOfPhoton(const WeightedPhoton& p);
    void binPhotons(const WeightedPhoton* photons, std::size_t count);
    void passOn(std::size_t i, const Bin* bins, std::size_t count, int buffer);
    void correlateBins(std::size_t i, const Bin* bins, std::size_t count);
    template <int lagsPerStage>
    void correlateBinsOf(BinnedStage& stage, int stageNumber, const Bin* bins, std::size_t count);
    void keepLastWindow(BinnedStage& stage, std::int64_t bin);
    void countPairsAtStage(const Entry& later, std::size_t laterIndex, int stage, double* rowSums) const;
    int rowOf(int stage, int lag) const { return stage * k_ + lag - 1; }
    int firstLag(int stage) const { return stage == 0 ? 1 : k_ + 1; }
    double& startSum(int stage, int channel, std::int64_t bin) {
        return startSum_[static_cast<std::size_t>((stage * 2 + channel) * 2 * k_ + bin)];
    }
    double startSum(int stage, int channel, std::int64_t bin) const {
        return startSum_[static_cast<std::size_t>((stage * 2 + channel) * 2 * k_ + bin)];
    }

    int k_;
    int lagCount_;
    int stageCount_ = 0;
    int photonStages_ = 0;
    int firstStage_ = 0, endStage_ = 0;
    int ownPhotonStages_ = 0;
    int firstBinned_ = 0;
    int log2Window_ = 0;  // floor(log2 2k)
    std::int64_t keepSpan_ = 0;
    std::int64_t startLimit_ = 0;
    int columnCount_ = 0;
    int direct_[kMostColumns] = {};
    int delayed_[kMostColumns] = {};
    bool channelUsed_[2] = {false, false};
    std::shared_ptr<const MicroTimeFilters> filters_;
    History history_;
    double counted_[2] = {0, 0};  // weights of the photons counted in the photon stages
    // [row * kMostColumns + column], photon stages; row lagCount_: pairs of no row.
    std::vector<double> pairSums_;
    std::vector<double> startSum_;  // weights of bins 0 .. 2k-1 of every stage
    std::vector<BinnedStage> binned_;
    std::vector<WeightedPhoton> weighed_;
    std::vector<Bin> scratch_[2];
};

}  // namespace virtual_correlator
