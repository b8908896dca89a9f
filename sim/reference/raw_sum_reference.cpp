#include "raw_sum_reference.h"

#include <utility>

namespace virtual_correlator {

namespace {

// Occupied bins, in increasing order, with their photon counts.
using OccupiedBins = std::vector<std::pair<std::int64_t, double>>;

OccupiedBins occupiedCompleteBins(const std::vector<WeightedTime>& photons, std::int64_t binWidth,
                                  std::int64_t completeBins) {
    OccupiedBins bins;
    for (const WeightedTime& p : photons) {
        const std::int64_t b = p.time / binWidth;
        if (b >= completeBins) {
            break;  // times are sorted: no complete bin follows
        }
        if (!bins.empty() && bins.back().first == b) {
            bins.back().second += p.weight;
        } else {
            bins.push_back({b, p.weight});
        }
    }
    return bins;
}

}  // namespace

std::vector<LagRow> lagRowsOf(const MultiTauCorrelator& layout) {
    std::vector<LagRow> rows;
    for (int row = 0; row < layout.lagCount(); ++row) {
        rows.push_back({layout.binWidthOfRow(row), layout.lagOfRow(row)});
    }
    return rows;
}

RawSums::RawSums(std::size_t columns, std::size_t rows)
    : numerator(columns * rows), lagWeight(rows), denomFirst(columns * rows), denomSecond(columns * rows) {}

RawSums rawSumsFromDefinition(const std::vector<LagRow>& rows,
                              const std::vector<std::vector<std::int64_t>>& photonTimes,
                              const std::vector<ColumnChannels>& columns, std::int64_t fineTime) {
    std::vector<std::vector<WeightedTime>> counted(photonTimes.size());
    for (std::size_t d = 0; d < photonTimes.size(); ++d) {
        counted[d].reserve(photonTimes[d].size());
        for (std::int64_t t : photonTimes[d]) {
            counted[d].push_back({t, 1.0});
        }
    }
    return rawSumsFromDefinition(rows, counted, columns, fineTime);
}

std::vector<std::vector<WeightedTime>> weightedChannels(const std::vector<Photon>& photons,
                                                        const MicroTimeFilters& filters) {
    std::vector<std::vector<WeightedTime>> channels(2);
    for (const Photon& p : photons) {
        const MicroTimeFilters::Pair w = filters.of(p.detector, p.microTime);
        for (int ch = 0; ch < 2; ++ch) {
            channels[static_cast<std::size_t>(ch)].push_back({p.fineTime, w.channel[ch]});
        }
    }
    return channels;
}

RawSums rawSumsFromDefinition(const std::vector<LagRow>& rows,
                              const std::vector<std::vector<WeightedTime>>& photonTimes,
                              const std::vector<ColumnChannels>& columns, std::int64_t fineTime) {
    RawSums r(columns.size(), rows.size());
    std::vector<OccupiedBins> bins(photonTimes.size());
    std::int64_t binnedWidth = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::int64_t width = rows[row].binWidth;
        const std::int64_t m = rows[row].lag / width;
        const std::int64_t complete = fineTime / width;
        if (width != binnedWidth) {  // consecutive rows of one width share their bins
            for (std::size_t d = 0; d < photonTimes.size(); ++d) {
                bins[d] = occupiedCompleteBins(photonTimes[d], width, complete);
            }
            binnedWidth = width;
        }
        const bool anyPair = complete > m;
        r.lagWeight[row] = anyPair ? static_cast<double>(complete - m) : 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const OccupiedBins& x = bins[static_cast<std::size_t>(columns[c].direct)];
            const OccupiedBins& y = bins[static_cast<std::size_t>(columns[c].delayed)];
            double products = 0, direct = 0, delayed = 0;
            std::size_t ahead = 0;
            for (const auto& [b, n] : x) {
                if (b < complete - m) {
                    direct += n;
                }
                while (ahead < y.size() && y[ahead].first < b + m) {
                    ++ahead;
                }
                if (ahead < y.size() && y[ahead].first == b + m) {
                    products += n * y[ahead].second;
                }
            }
            for (const auto& [b, n] : y) {
                if (b >= m) {
                    delayed += n;
                }
            }
            const std::size_t at = c * rows.size() + row;
            r.numerator[at] = products;
            r.denomFirst[at] = anyPair ? direct : 0;
            r.denomSecond[at] = anyPair ? delayed : 0;
        }
    }
    return r;
}

}  // namespace virtual_correlator
