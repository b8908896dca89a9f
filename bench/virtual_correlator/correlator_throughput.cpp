// Photons per second through the single-mode multi-tau correlator (1120 lags)
// beside a brute-force reference that evaluates every raw sum from its
// definition, on the same photons; prints both rates and their agreement.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "correlator/modes.h"
#include "multi_tau_correlator.h"
#include "photon_source.h"
#include "raw_sum_reference.h"
#include "results/normalization.h"
#include "sample_settings.h"

using namespace virtual_correlator;

namespace {

constexpr int kLagsPerStage = kSingleMode.lagsPerStage;
constexpr int kLagCount = kSingleMode.lags;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Channel 1 of the default-shaped sample (N = 2, tauD = 100 us, kappa = 5),
// scaled to `rate` photons per second with 10 % background.
std::vector<std::int64_t> samplePhotons(double rate, std::int64_t durationFine) {
    SampleSettings s;
    s.brightness = 0.9 * rate / s.molecules;
    s.background[0] = 0.1 * rate;
    s.background[1] = 0;
    PhotonSource source(s, 12345);
    std::vector<Photon> all;
    source.emitUntil(durationFine, all);
    std::vector<std::int64_t> times;
    times.reserve(all.size());
    for (const Photon& p : all) {
        if (p.detector == 0) {
            times.push_back(p.fineTime);
        }
    }
    return times;
}

RawSums multiTau(const std::vector<std::int64_t>& photons, std::int64_t durationFine) {
    // The expected rate picks the photon and binned stages, as the device does.
    const double photonsPerFineBin = static_cast<double>(photons.size()) / static_cast<double>(durationFine);
    MultiTauCorrelator correlator(kLagsPerStage, kLagCount, {{0, 0}}, photonsPerFineBin);
    // In slices of 1 ms, as the measurement hands them on.
    std::vector<Photon> slice;
    for (std::size_t i = 0; i < photons.size();) {
        const std::int64_t end = (photons[i] / 640000 + 1) * 640000;
        slice.clear();
        for (; i < photons.size() && photons[i] < end; ++i) {
            slice.push_back({photons[i], 0});
        }
        correlator.addPhotons(slice.data(), slice.size());
    }
    correlator.completeUntil(durationFine);
    RawSums r(1, kLagCount);
    correlator.readRawSums(durationFine, r.numerator.data(), r.lagWeight.data(), r.denomFirst.data(),
                           r.denomSecond.data());
    return r;
}

// Every row from the definition of the raw sums, on the correlator's layout.
RawSums bruteForce(const std::vector<std::vector<std::int64_t>>& photonsOfDetector, std::int64_t durationFine) {
    const MultiTauCorrelator layout(kLagsPerStage, kLagCount, {{0, 0}});
    return rawSumsFromDefinition(lagRowsOf(layout), photonsOfDetector, {{0, 0}}, durationFine);
}

// As the module normalises; the difference of two NaNs (no data at a lag in
// either) does not raise the maximum.
double normalised(const RawSums& r, std::size_t i) {
    return normalizedElement(r.numerator[i], r.lagWeight[i], r.denomFirst[i], r.denomSecond[i]);
}

}  // namespace

int main() {
    std::printf("single mode, %d lags, auto-correlation of one channel; multi-tau time is the best of 3 runs\n\n",
                kLagCount);
    std::printf("%10s %10s %9s | %16s %16s %8s | %14s %12s\n", "rate [Hz]", "photons", "time [s]", "multi-tau [ph/s]",
                "reference [ph/s]", "ratio", "max |raw diff|", "max |dG|");
    bool agree = true;
    for (const double rate : {1e5, 1e6, 1e7}) {
        const double seconds = 2e6 / rate;  // about two million photons each
        const std::int64_t durationFine = std::llround(seconds * kFineStepsPerSecond);
        const std::vector<std::int64_t> photons = samplePhotons(rate, durationFine);
        const std::vector<std::vector<std::int64_t>> photonsOfDetector{photons};  // copied outside the timing

        double fast = 1e300, slow = 1e300;
        RawSums a, b;
        for (int run = 0; run < 3; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            a = multiTau(photons, durationFine);
            fast = std::min(fast, secondsSince(t0));
        }
        for (int run = 0; run < 1; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            b = bruteForce(photonsOfDetector, durationFine);
            slow = std::min(slow, secondsSince(t0));
        }
        double rawDiff = 0, gDiff = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kLagCount); ++i) {
            rawDiff = std::max(
                {rawDiff, std::fabs(a.numerator[i] - b.numerator[i]), std::fabs(a.lagWeight[i] - b.lagWeight[i]),
                 std::fabs(a.denomFirst[i] - b.denomFirst[i]), std::fabs(a.denomSecond[i] - b.denomSecond[i])});
            gDiff = std::max(gDiff, std::fabs(normalised(a, i) - normalised(b, i)));
        }
        agree = agree && rawDiff == 0;
        const double n = static_cast<double>(photons.size());
        std::printf("%10.0f %10zu %9.2f | %16.3e %16.3e %8.1f | %14.3g %12.3g\n", rate, photons.size(), seconds,
                    n / fast, n / slow, slow / fast, rawDiff, gDiff);
    }
    std::printf("\n%s\n", agree ? "multi-tau and reference agree exactly at every lag"
                                : "MISMATCH between multi-tau and reference");
    return agree ? 0 : 1;
}
