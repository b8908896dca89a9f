// What korvane does with a readout (lag axis, normalisation) and what the
// photon-correlation literature predicts for the simulated sample.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "correlator/modes.h"
#include "interface/device_constants.h"
#include "results/normalization.h"
#include "virtual_device.hpp"

namespace virtual_correlator_test {

constexpr double fineBin = kFineStepSeconds;  // s

// The module's modes.
inline constexpr const CorrelatorMode& singleMode = kCorrelatorModes[0];
inline constexpr const CorrelatorMode& dualMode = kCorrelatorModes[1];
inline constexpr const CorrelatorMode& quadMode = kCorrelatorModes[2];

// The module's lag axis of a mode.
inline std::vector<double> lagAxis(const CorrelatorMode& m) { return {m.lagAxis, m.lagAxis + m.lags}; }

// Spacing of the lags around row i (the channel width).
inline double channelWidth(const std::vector<double>& axis, std::size_t i) {
    return i == 0 ? axis[0] : axis[i] - axis[i - 1];
}

// The module's normalisation of column c, row i.
inline double normalised(const Readout& r, const CorrelatorMode& m, int c, int i) {
    const std::size_t k = static_cast<std::size_t>(c * m.lags + i);
    return normalizedElement(r.numerator[k], r.lagWeight[static_cast<std::size_t>(i)], r.denomFirst[k],
                             r.denomSecond[k]);
}

// Diffusion through a 3D Gaussian focus with an optional dark state.
struct Sample {
    double molecules = 2;
    double diffusionTime = 100e-6;
    double kappa = 5;
    double brightness = 45e3;  // per detector
    double background[2] = {10e3, 10e3};
    double darkFraction = 0;
    double darkTime = 1e-6;

    double fluorescence() const { return (1 - darkFraction) * molecules * brightness; }
    double rate(int detector) const { return fluorescence() + background[detector]; }
    // Shape of G - 1, 1 at tau = 0 apart from the dark state.
    double shape(double tau) const {
        const double x = tau / diffusionTime;
        double h = 1 / ((1 + x) * std::sqrt(1 + x / (kappa * kappa)));
        if (darkFraction > 0) h *= 1 + darkFraction / (1 - darkFraction) * std::exp(-tau / darkTime);
        return h;
    }
    double amplitude(int direct, int delayed) const {
        const double f = fluorescence();
        return f * f / (molecules * rate(direct) * rate(delayed));
    }
    double exactG(double tau, int direct, int delayed) const {
        return 1 + amplitude(direct, delayed) * shape(std::fabs(tau));
    }
    std::string settingsText() const {
        char text[512];
        std::snprintf(text, sizeof text,
                      "N=%.17g tauD=%.17g kappa=%.17g brightness=%.17g background1=%.17g background2=%.17g "
                      "darkFraction=%.17g darkTime=%.17g",
                      molecules, diffusionTime, kappa, brightness, background[0], background[1], darkFraction,
                      darkTime);
        return text;
    }
};

// Simpson's rule with n (even) intervals.
template <class F>
double integrate(F f, double a, double b, int n = 256) {
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i) s += f(a + i * h) * (i % 2 ? 4 : 2);
    return s * h / 3;
}

// Integral over 0 .. infinity of a function with a power-law tail, on a log grid.
template <class F>
double integrateToInfinity(F f, double scale) {
    const double lo = std::log(scale * 1e-9), hi = std::log(scale * 1e7);
    return integrate(
        [&](double v) {
            const double u = std::exp(v);
            return f(u) * u;
        },
        lo, hi, 4000);
}

// A channel of width w at lag tau sees G weighted by a triangle over tau +- w.
inline double channelG(const Sample& s, double tau, double w, int direct, int delayed) {
    return integrate([&](double u) { return s.exactG(u, direct, delayed) * (1 - std::fabs(u - tau) / w) / w; }, tau - w,
                     tau + w, 64);
}

}  // namespace virtual_correlator_test
