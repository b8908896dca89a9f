// Multi-tau correlator over photon arrival times: stage 0 has 2k lags spaced
// 1.5625 ns, every later stage k lags at twice the previous spacing. Each
// stage keeps only occupied bins, so the fine stages work photon by photon and
// the coarse ones, where every bin is occupied, work bin by bin.
#pragma once

#include <cstdint>
#include <vector>

namespace virtual_correlator {

// One correlation function: <n_direct(t) n_delayed(t + tau)>.
struct ChannelPair {
    int direct;
    int delayed;
};

class MultiTauCorrelator {
public:
    static constexpr int maxColumns = 4;
    static constexpr int maxLagsPerStage = 32;

    MultiTauCorrelator(int lagsPerStage, int lagCount, const std::vector<ChannelPair>& columns);

    // Photons must come in non-decreasing time order, in 1.5625 ns bins.
    void addPhoton(std::int64_t fineTime, int detector);

    // Declares that no photon earlier than `fineTime` will follow, so every bin
    // that ends at or before it is complete and enters the sums.
    void completeUntil(std::int64_t fineTime);

    // Raw sums over the complete bins at `fineTime` (after completeUntil with
    // the same time). Column c, row i goes to entry c * lagCount + i; the count
    // of terms is shared by all columns of a row.
    void readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight,
                     double* denomFirst, double* denomSecond) const;

    int lagCount() const { return lagCount_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    int stageCount() const { return static_cast<int>(stages_.size()); }
    // Lag of row i in 1.5625 ns bins and the bin width of its stage.
    std::int64_t lagOfRow(int row) const;
    std::int64_t binWidthOfRow(int row) const;

private:
    static constexpr int ringSize = 128;  // > 2k + 1 entries of one window
    static constexpr std::uint32_t ringMask = ringSize - 1;

    struct Stage {
        // Occupied bins of the last 2k bins, oldest first, in a ring.
        std::int64_t bins[ringSize];
        double weight[2][ringSize];
        std::uint32_t oldest = 0, nearEnd = 0, head = 0;
        // The bin being filled from the stage below, not yet complete.
        bool hasPending = false;
        std::int64_t pendingBin = 0;
        double pendingWeight[2] = {0, 0};
        double total[2] = {0, 0};                        // counts of complete bins
        double startCount[2][2 * maxLagsPerStage] = {};  // counts of bins 0 .. 2k-1
        double products[maxColumns][2 * maxLagsPerStage + 1] = {};  // by lag in bins
    };

    void processChain(int stage, std::int64_t bin, double w0, double w1);
    void correlate(int stage, std::int64_t bin, double w0, double w1);
    int firstLag(int stage) const { return stage == 0 ? 1 : k_ + 1; }

    int k_;
    int lagCount_;
    std::vector<ChannelPair> columns_;
    std::vector<Stage> stages_;
};

}  // namespace virtual_correlator
