// The two-kind pulsed sample of the lifetime filter tests and the comparison
// of a weighted correlation with the filtered theory (lifetime_filter_theory.h),
// shared by the tests on photons weighed in the test and on replayed files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "lifetime_filter_theory.h"

namespace virtual_correlator_test {

constexpr double kFilterMicroStep = kFineBin / virtual_correlator::kMicroStepsPerFineStep;  // s
constexpr double kPeriod = 50e-9;
constexpr int kMicroPerPeriod = 2048;  // 50 ns in micro steps
constexpr double kIrfWidth = 100e-12;
constexpr double kScatter = 0.25;
#ifdef VIRTUAL_CORRELATOR_SLOW_BUILD
constexpr double kFilteredDuration = 6;  // sanitized and debug builds: the same checks, noisier
#else
constexpr double kFilteredDuration = 20;
#endif

// Two kinds on the same detectors: 1 ns and 4 ns, 20 us and 200 us, the
// bright fast kind alone and the dim slow one twice as numerous, over a
// background a quarter of which is scattered light.
struct TwoKinds {
    double molecules[2] = {1, 2};
    double diffusionTime[2] = {20e-6, 200e-6};
    double brightness[2] = {60e3, 25e3};
    double lifetime[2] = {1e-9, 4e-9};
    double background[2] = {4e3, 6e3};
    double darkFraction = 0.1;
    double darkTime = 2e-6;
    double kappa = 5;

    std::string settingsText() const {
        char text[512];
        std::snprintf(text, sizeof text,
                      "N=%.17g tauD=%.17g brightness=%.17g N2=%.17g tauD2=%.17g brightness2=%.17g "
                      "laserPeriod=%.17g lifetime=%.17g lifetime2=%.17g irfWidth=%.17g scatter=%.17g "
                      "background1=%.17g background2=%.17g darkFraction=%.17g darkTime=%.17g kappa=%.17g",
                      molecules[0], diffusionTime[0], brightness[0], molecules[1], diffusionTime[1], brightness[1],
                      kPeriod, lifetime[0], lifetime[1], kIrfWidth, kScatter, background[0], background[1],
                      darkFraction, darkTime, kappa);
        return text;
    }
    // The decays of the kinds (of lifetimes `lifetimes`), the scatter and
    // the dark counts on the micro grid of step `step`.
    std::vector<Pattern> patterns(const double (&lifetimes)[2], double step) const {
        const int bins = static_cast<int>(std::lround(kPeriod / step));
        return {decayPattern(bins, 0, lifetimes[0] / step, kIrfWidth / step),
                decayPattern(bins, 0, lifetimes[1] / step, kIrfWidth / step),
                decayPattern(bins, 0, 0, kIrfWidth / step), uniformPattern(bins)};
    }
    // The sample with its true decays and no filters yet.
    FilteredSample theory(double step) const {
        const std::vector<Pattern> p = patterns(lifetime, step);
        FilteredSample s;
        for (int k = 0; k < 2; ++k) {
            s.kinds.push_back({molecules[k], diffusionTime[k], {brightness[k], brightness[k]}, {p[k], p[k]}});
        }
        s.backgrounds.push_back({{kScatter * background[0], kScatter * background[1]}, {p[2], p[2]}});
        s.backgrounds.push_back({{(1 - kScatter) * background[0], (1 - kScatter) * background[1]}, {p[3], p[3]}});
        s.kappa = kappa;
        s.darkFraction = darkFraction;
        s.darkTime = darkTime;
        return s;
    }
    // Per detector the filters of the four patterns made with the lifetimes
    // `assumed`, against the detector's true total decay (what a measured
    // decay approaches).
    FilteredSample filtered(const double (&assumed)[2], double step) const {
        FilteredSample s = theory(step);
        if (!(assumed[0] > 0)) {
            // No filters: each detector's photons count 1 on its own channel.
            const std::size_t bins = s.kinds[0].pattern[0].size();
            for (int d = 0; d < 2; ++d) {
                for (int k = 0; k < 2; ++k) {
                    s.filter[d][k].assign(bins, d == k ? 1.0 : 0.0);
                }
            }
            return s;
        }
        const std::vector<Pattern> model = patterns(assumed, step);
        for (int d = 0; d < 2; ++d) {
            Pattern total(model[0].size(), 0.0);
            for (const FilteredSample::Kind& k : s.kinds) {
                for (std::size_t m = 0; m < total.size(); ++m) {
                    total[m] += (1 - darkFraction) * k.molecules * k.brightness[d] * k.pattern[d][m];
                }
            }
            for (const FilteredSample::Uncorrelated& b : s.backgrounds) {
                for (std::size_t m = 0; m < total.size(); ++m) {
                    total[m] += b.rate[d] * b.pattern[d][m];
                }
            }
            const std::vector<std::vector<double>> f = lifetimeFilters(model, total);
            s.filter[d][0] = f[0];
            s.filter[d][1] = f[1];
        }
        return s;
    }
    // G - 1 of component k with the exact filters: X(tau) h_k(tau) / N_k.
    double exactExcess(double tau, int k) const {
        const double dark = 1 + darkFraction / (1 - darkFraction) * std::exp(-std::fabs(tau) / darkTime);
        return dark * FilteredSample::focusShape(std::fabs(tau), diffusionTime[k], kappa) / molecules[k];
    }
};

// One column of a correlation against the theory, in groups of 8 rows from
// 1 us to a fiftieth of the duration. The noise bound is that of the
// unweighted tests with weights in place of counts: the shot noise of the
// weighted channels, S_k S_l / (M_k M_l)^2 over the summed w (T - tau) of the
// rows (every photon adds its weight squared to the variance, S_k a second,
// against the mean weight M_k a second), and the slow noise of the
// molecules' numbers, 2 / T integral of (g_kk g_ll + g_kl^2) (Bartlett).
struct Row {
    double tau, width, measured;
};
struct Comparison {
    int compared = 0;
    int farFromExact = 0;  // groups more than 10 sigma from the exact filters' G
};
inline Comparison compareColumn(const std::vector<Row>& rows, const FilteredSample& theory, int k, int l,
                         const std::function<double(double)>& exactExcess, double seconds, const std::string& what) {
    const auto excess = [&](double u, int x, int y) { return theory.excess(u, x, y); };
    const double numberNoise2 =
        2 *
        integrateToInfinity(
            [&](double u) { return excess(u, k, k) * excess(u, l, l) + excess(u, k, l) * excess(u, k, l); }, 200e-6) /
        seconds;
    const double shot = theory.squaredWeightRate(k) * theory.squaredWeightRate(l) /
                        (theory.weightRate(k) * theory.weightRate(k) * theory.weightRate(l) * theory.weightRate(l));
    constexpr int kGroup = 8;
    Comparison c;
    for (std::size_t i0 = 0; i0 + kGroup <= rows.size(); i0 += kGroup) {
        if (rows[i0].tau < 1e-6) {
            continue;  // the pulses' own structure, and photons moved within their period
        }
        if (rows[i0 + kGroup - 1].tau > seconds / 50) {
            break;
        }
        double measured = 0, expected = 0, exact = 0, span = 0;
        for (std::size_t i = i0; i < i0 + kGroup; ++i) {
            const double tau = rows[i].tau, w = rows[i].width;
            const auto triangle = [&](const std::function<double(double)>& g) {
                return integrate([&](double u) { return g(u) * (1 - std::fabs(u - tau) / w) / w; }, tau - w, tau + w,
                                 64) /
                       kGroup;
            };
            measured += rows[i].measured / kGroup;
            expected += triangle([&](double u) { return 1 + excess(u, k, l); });
            exact += triangle([&](double u) { return 1 + exactExcess(u); });
            span += w * (seconds - tau);
        }
        const double sigma = std::sqrt(shot / span + numberNoise2);
        EXPECT_NEAR(measured, expected, 6 * sigma)
            << what << " component " << k + 1 << "x" << l + 1 << " at " << rows[i0].tau << " s";
        ++c.compared;
        c.farFromExact += std::fabs(expected - exact) > 10 * sigma;
    }
    return c;
}

struct FilterCase {
    const char* name;
    double assumed[2];  // the lifetimes the filters are built from; 0: no filters
};
inline void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

inline const FilterCase kFilterCases[] = {{"trueLifetimes", {1e-9, 4e-9}}, {"wrongLifetime2", {1e-9, 2.5e-9}}};
// The detectors' own counts: the mixture that the filters undo.
inline const FilterCase kNoFilters = {"noFilters", {0, 0}};

// The columns of quad mode's first kind: ch1xch1, ch2xch2, ch1xch2, ch2xch1.
inline constexpr int kColumns[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};

inline void expectColumns(const FilterCase& c, const TwoKinds& sample, const FilteredSample& theory,
                   const std::function<std::vector<Row>(int column)>& rowsOf, const std::string& what) {
    const bool exactFilters = c.assumed[1] == sample.lifetime[1];
    int far = 0;
    for (int col = 0; col < 4; ++col) {
        const int k = kColumns[col][0], l = kColumns[col][1];
        const std::function<double(double)> exact = [&, k, l](double u) {
            return k == l ? sample.exactExcess(u, k) : 0.0;
        };
        const Comparison got = compareColumn(rowsOf(col), theory, k, l, exact, kFilteredDuration, what + " " + c.name);
        EXPECT_GE(got.compared, 8) << what;
        far += got.farFromExact;
    }
    if (exactFilters) {
        EXPECT_EQ(far, 0) << what << ": the general formula is the exact one for the true lifetimes";
    } else {
        // The test tells the two apart: the wrong filters' G (or the
        // unweighted one) lies far from the exact filters' where it is measured.
        EXPECT_GE(far, 4) << what << ": this theory is too close to the exact filters' to tell";
    }
}

}  // namespace virtual_correlator_test
