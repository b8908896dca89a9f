#include "multi_tau_correlator.hpp"

#include <stdexcept>

namespace virtual_correlator {

MultiTauCorrelator::MultiTauCorrelator(int lagsPerStage, int lagCount,
                                       const std::vector<ChannelPair>& columns)
    : k_(lagsPerStage), lagCount_(lagCount), columns_(columns) {
    if (k_ < 1 || k_ > maxLagsPerStage || lagCount % k_ != 0 || lagCount < 2 * k_ ||
        columns.empty() || columns.size() > static_cast<std::size_t>(maxColumns))
        throw std::invalid_argument("unsupported correlator layout");
    stages_.resize(static_cast<std::size_t>(lagCount / k_ - 1));
}

std::int64_t MultiTauCorrelator::binWidthOfRow(int row) const {
    if (row < 2 * k_) return 1;
    return std::int64_t{1} << ((row - 2 * k_) / k_ + 1);
}

std::int64_t MultiTauCorrelator::lagOfRow(int row) const {
    if (row < 2 * k_) return row + 1;
    return binWidthOfRow(row) * (k_ + 1 + (row - 2 * k_) % k_);
}

void MultiTauCorrelator::addPhoton(std::int64_t fineTime, int detector) {
    Stage& s = stages_[0];
    if (s.hasPending) {
        if (s.pendingBin == fineTime) {
            s.pendingWeight[detector] += 1;
            return;
        }
        const std::int64_t bin = s.pendingBin;
        const double w0 = s.pendingWeight[0], w1 = s.pendingWeight[1];
        s.pendingBin = fineTime;
        s.pendingWeight[0] = detector == 0;
        s.pendingWeight[1] = detector == 1;
        processChain(0, bin, w0, w1);
        return;
    }
    s.hasPending = true;
    s.pendingBin = fineTime;
    s.pendingWeight[0] = detector == 0;
    s.pendingWeight[1] = detector == 1;
}

void MultiTauCorrelator::completeUntil(std::int64_t fineTime) {
    // Ascending stages: completing a bin may hand a bin to the next stage.
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        Stage& s = stages_[i];
        if (s.hasPending && s.pendingBin < (fineTime >> i)) {
            s.hasPending = false;
            processChain(static_cast<int>(i), s.pendingBin, s.pendingWeight[0], s.pendingWeight[1]);
        }
    }
}

void MultiTauCorrelator::processChain(int stage, std::int64_t bin, double w0, double w1) {
    const int last = static_cast<int>(stages_.size()) - 1;
    for (;;) {
        correlate(stage, bin, w0, w1);
        if (stage == last) return;
        Stage& up = stages_[static_cast<std::size_t>(++stage)];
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

void MultiTauCorrelator::correlate(int stage, std::int64_t bin, double w0, double w1) {
    Stage& s = stages_[static_cast<std::size_t>(stage)];
    const std::int64_t window = 2 * k_;
    const std::int64_t farLimit = bin - window;
    const std::int64_t nearLimit = bin - firstLag(stage);
    // Locals: the compiler cannot keep members in registers across the stores below.
    const std::int64_t* bins = s.bins;
    std::uint32_t oldest = s.oldest, nearEnd = s.nearEnd;
    const std::uint32_t head = s.head;
    while (oldest != head && bins[oldest & ringMask] < farLimit) ++oldest;
    if (nearEnd - oldest > head - oldest) nearEnd = oldest;  // fell behind oldest
    while (nearEnd != head && bins[nearEnd & ringMask] <= nearLimit) ++nearEnd;

    const double weight[2] = {w0, w1};
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const double delayed = weight[columns_[c].delayed];
        if (delayed == 0) continue;
        const double* direct = s.weight[columns_[c].direct];
        double* products = s.products[c];
        for (std::uint32_t j = oldest; j != nearEnd; ++j) {
            const std::uint32_t at = j & ringMask;
            products[bin - bins[at]] += direct[at] * delayed;
        }
    }

    const std::uint32_t slot = head & ringMask;
    s.bins[slot] = bin;
    s.weight[0][slot] = w0;
    s.weight[1][slot] = w1;
    s.head = head + 1;
    s.oldest = oldest;
    s.nearEnd = nearEnd;
    s.total[0] += w0;
    s.total[1] += w1;
    if (bin < window) {
        s.startCount[0][bin] += w0;
        s.startCount[1][bin] += w1;
    }
}

void MultiTauCorrelator::readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight,
                                     double* denomFirst, double* denomSecond) const {
    const int window = 2 * k_;
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const Stage& s = stages_[i];
        const std::int64_t complete = fineTime >> i;
        // tail[d][m]: counts in the last m complete bins; head[d][m]: in the first m.
        double tail[2][2 * maxLagsPerStage + 1] = {};
        double head[2][2 * maxLagsPerStage + 1] = {};
        for (std::uint32_t j = s.oldest; j != s.head; ++j) {
            const std::int64_t age = complete - s.bins[j & ringMask];
            if (age >= 1 && age <= window)
                for (int d = 0; d < 2; ++d) tail[d][age] += s.weight[d][j & ringMask];
        }
        for (int m = 1; m <= window; ++m)
            for (int d = 0; d < 2; ++d) {
                tail[d][m] += tail[d][m - 1];
                head[d][m] = head[d][m - 1] + s.startCount[d][m - 1];
            }
        const int stage = static_cast<int>(i);
        for (int m = firstLag(stage); m <= window; ++m) {
            const int row = stage == 0 ? m - 1 : window + (stage - 1) * k_ + (m - k_ - 1);
            const std::int64_t terms = complete > m ? complete - m : 0;
            lagWeight[row] = static_cast<double>(terms);
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                const int d = columns_[c].direct, y = columns_[c].delayed;
                const std::size_t at = c * static_cast<std::size_t>(lagCount_) + static_cast<std::size_t>(row);
                numerator[at] = s.products[c][m];
                denomFirst[at] = terms > 0 ? s.total[d] - tail[d][m] : 0.0;
                denomSecond[at] = terms > 0 ? s.total[y] - head[y][m] : 0.0;
            }
        }
    }
}

}  // namespace virtual_correlator
