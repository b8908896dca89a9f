// Lifetime filters (FLCS) for the pulsed sample and the exact correlation of
// the weighted photons (docs/virtual-correlator.md, "Lifetime filters"): the
// decay pattern of every origin of photons on the micro-time grid, the filters
// that pick one pattern out of the sum, and G of the weighted channels for any
// filters, right or wrong.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace virtual_correlator_test {

// P(D < x) for D = mu + tau E + sigma Z, E exponential and Z normal: the
// exponentially modified Gaussian (tau 0: the Gaussian; sigma 0: the
// exponential; both 0: a step at mu).
inline double delayBelow(double x, double mu, double tau, double sigma) {
    if (sigma == 0) {
        if (x <= mu) {
            return 0;
        }
        return tau == 0 ? 1 : -std::expm1(-(x - mu) / tau);
    }
    const double z = (x - mu) / sigma;
    const double normalBelow = 0.5 * std::erfc(-z / std::sqrt(2.0));
    if (tau == 0) {
        return normalBelow;
    }
    if (z < -30) {
        return 0;
    }
    const double a = sigma / tau;
    return normalBelow - std::exp(-(x - mu) / tau + 0.5 * a * a) * 0.5 * std::erfc(-(z - a) / std::sqrt(2.0));
}

// Share of the delays D (as above, in micro steps) whose micro time
// floor(D) mod M lies in [from, to) (to below from: the window wraps past
// the period's end): the distribution function summed over the periods.
inline double wrappedDelayShare(double from, double to, double microPerPeriod, double mu, double tau, double sigma) {
    const double m = microPerPeriod;
    if (to < from) {
        to += m;
    }
    double share = 0;
    for (int n = -3; n <= 3 + static_cast<int>(40 * tau / m); ++n) {
        share += delayBelow(to + n * m, mu, tau, sigma) - delayBelow(from + n * m, mu, tau, sigma);
    }
    return share;
}

using Pattern = std::vector<double>;  // per micro bin 0 .. M-1, summing to 1

// The decay pattern of photons delayed by D: the share of each micro bin.
inline Pattern decayPattern(int microPerPeriod, double mu, double tau, double sigma) {
    Pattern p(static_cast<std::size_t>(microPerPeriod));
    for (int m = 0; m < microPerPeriod; ++m) {
        p[static_cast<std::size_t>(m)] = wrappedDelayShare(m, m + 1, microPerPeriod, mu, tau, sigma);
    }
    return p;
}

// Dark counts: anywhere in the period.
inline Pattern uniformPattern(int microPerPeriod) {
    return Pattern(static_cast<std::size_t>(microPerPeriod), 1.0 / microPerPeriod);
}

inline double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        s += a[i] * b[i];
    }
    return s;
}

// The filters of the patterns p_j (columns of M) for the total decay D:
// f = (M^T D^-1 M)^-1 M^T D^-1, so that sum_m f_k(m) p_j(m) = delta_kj and,
// of all such filters, f_k gives the weighted counts the least variance.
// D must be positive in every bin; the patterns linearly independent.
inline std::vector<std::vector<double>> lifetimeFilters(const std::vector<Pattern>& patterns, const Pattern& total) {
    const std::size_t j = patterns.size(), bins = total.size();
    // A = M^T D^-1 M, augmented with the unit matrix, inverted by Gauss-Jordan.
    std::vector<std::vector<double>> a(j, std::vector<double>(2 * j, 0.0));
    for (std::size_t r = 0; r < j; ++r) {
        for (std::size_t c = 0; c < j; ++c) {
            for (std::size_t m = 0; m < bins; ++m) {
                a[r][c] += patterns[r][m] * patterns[c][m] / total[m];
            }
        }
        a[r][j + r] = 1;
    }
    for (std::size_t c = 0; c < j; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < j; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        std::swap(a[c], a[pivot]);
        const double d = a[c][c];
        for (double& x : a[c]) {
            x /= d;
        }
        for (std::size_t r = 0; r < j; ++r) {
            if (r != c) {
                const double factor = a[r][c];
                for (std::size_t k = 0; k < 2 * j; ++k) {
                    a[r][k] -= factor * a[c][k];
                }
            }
        }
    }
    std::vector<std::vector<double>> f(j, std::vector<double>(bins, 0.0));
    for (std::size_t k = 0; k < j; ++k) {
        for (std::size_t m = 0; m < bins; ++m) {
            for (std::size_t c = 0; c < j; ++c) {
                f[k][m] += a[k][j + c] * patterns[c][m] / total[m];
            }
        }
    }
    return f;
}

// Photons of independent origins on two detectors, weighed per detector by
// two filters (components 1 and 2): the molecules of each kind, diffusing
// (h_s) and blinking through a shared dark state, and uncorrelated light.
struct FilteredSample {
    struct Kind {
        double molecules, diffusionTime;
        double brightness[2];  // Hz per detector, while bright
        Pattern pattern[2];    // its decay on each detector
    };
    struct Uncorrelated {
        double rate[2];  // Hz per detector
        Pattern pattern[2];
    };
    std::vector<Kind> kinds;
    std::vector<Uncorrelated> backgrounds;
    double kappa = 5;
    double darkFraction = 0;
    double darkTime = 1e-6;
    Pattern filter[2][2];  // [detector][component]

    // a_ks summed over the detectors with their brightness: A_ks.
    double weightedBrightness(const Kind& s, int component) const {
        return s.brightness[0] * dot(filter[0][component], s.pattern[0]) +
               s.brightness[1] * dot(filter[1][component], s.pattern[1]);
    }
    // M_k: the mean weight per second on a component.
    double weightRate(int component) const {
        double w = 0;
        for (const Kind& s : kinds) {
            w += (1 - darkFraction) * s.molecules * weightedBrightness(s, component);
        }
        for (const Uncorrelated& b : backgrounds) {
            for (int d = 0; d < 2; ++d) {
                w += b.rate[d] * dot(filter[d][component], b.pattern[d]);
            }
        }
        return w;
    }
    // S_k: the mean of the weights squared per second, the weighted counts'
    // shot noise.
    double squaredWeightRate(int component) const {
        const auto squared = [&](int d, const Pattern& p) {
            double s = 0;
            for (std::size_t m = 0; m < p.size() && m < filter[d][component].size(); ++m) {
                s += filter[d][component][m] * filter[d][component][m] * p[m];
            }
            return s;
        };
        double w = 0;
        for (const Kind& s : kinds) {
            for (int d = 0; d < 2; ++d) {
                w += (1 - darkFraction) * s.molecules * s.brightness[d] * squared(d, s.pattern[d]);
            }
        }
        for (const Uncorrelated& b : backgrounds) {
            for (int d = 0; d < 2; ++d) {
                w += b.rate[d] * squared(d, b.pattern[d]);
            }
        }
        return w;
    }
    static double focusShape(double tau, double diffusionTime, double kappa) {
        const double x = tau / diffusionTime;
        return 1 / ((1 + x) * std::sqrt(1 + x / (kappa * kappa)));
    }
    // G_kl - 1 at lag tau != 0: (1-T)^2 X(tau) sum_s N_s A_ks A_ls h_s / (M_k M_l).
    double excess(double tau, int k, int l) const {
        tau = std::fabs(tau);
        double covariance = 0;
        for (const Kind& s : kinds) {
            covariance += s.molecules * weightedBrightness(s, k) * weightedBrightness(s, l) *
                          focusShape(tau, s.diffusionTime, kappa);
        }
        const double t = darkFraction;
        const double dark = t > 0 ? 1 + t / (1 - t) * std::exp(-tau / darkTime) : 1;
        return (1 - t) * (1 - t) * dark * covariance / (weightRate(k) * weightRate(l));
    }
};

// The filters in the file the correlator's `filters` key reads: per micro
// bin F[1][1] F[1][2] F[2][1] F[2][2] (detector, component). False when the
// file cannot be written.
inline bool writeFiltersFile(const std::string& path, double step, const Pattern (&filter)[2][2]) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    const std::size_t bins = filter[0][0].size();
    std::fprintf(f, "virtual-correlator-filters 1\nstep=%.17g\nbins=%s\n", step, std::to_string(bins).c_str());
    for (std::size_t m = 0; m < bins; ++m) {
        std::fprintf(f, "%.17g %.17g %.17g %.17g\n", filter[0][0][m], filter[0][1][m], filter[1][0][m],
                     filter[1][1][m]);
    }
    return std::fclose(f) == 0;
}

}  // namespace virtual_correlator_test
