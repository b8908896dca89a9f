// What korvane does with a readout (lag axis, normalisation) and what the
// photon-correlation literature predicts for the simulated sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "correlator/modes.h"
#include "interface/device_constants.h"
#include "results/normalization.h"
#include "virtual_device.h"

namespace virtual_correlator_test {

constexpr double kFineBin = kFineStepSeconds;  // s

// The module's modes.
inline constexpr const CorrelatorMode& kSingleMode = kCorrelatorModes[0];
inline constexpr const CorrelatorMode& kDualMode = kCorrelatorModes[1];
inline constexpr const CorrelatorMode& kQuadMode = kCorrelatorModes[2];

// The module's lag axis of a mode.
inline std::vector<double> lagAxis(const CorrelatorMode& m) { return {m.lagAxis, m.lagAxis + m.lags}; }

// Spacing of the lags around row i (the channel width).
inline double channelWidth(const std::vector<double>& axis, std::size_t i) {
    return i == 0 ? axis[0] : axis[i] - axis[i - 1];
}

// The module's normalisation of column c, row i.
inline double normalised(const DeviceReadout& r, const CorrelatorMode& m, int c, int i) {
    const std::size_t k = static_cast<std::size_t>(c * m.lags + i);
    return normalizedElement(r.numerator[k], r.lagWeight[static_cast<std::size_t>(i)], r.denomFirst[k],
                             r.denomSecond[k]);
}

// Diffusion through a 3D Gaussian focus with an optional dark state: one kind
// of molecule that both detectors see alike (and a second such kind when
// molecules2 > 0), or the two-colour sample's green-only, red-only and doubly
// labelled molecules.
struct Sample {
    double molecules = 2;
    double diffusionTime = 100e-6;
    double kappa = 5;
    double brightness = 45e3;  // per detector
    double background[2] = {10e3, 10e3};
    double darkFraction = 0;
    double darkTime = 1e-6;
    // The one-colour sample's second kind of molecule.
    double molecules2 = 0;
    double diffusionTime2 = 100e-6;
    double brightness2 = 45e3;
    // The two-colour sample, when `twoColour`: numbers and diffusion times of
    // green-only, red-only and doubly labelled molecules.
    bool twoColour = false;
    double labelled[3] = {0, 0, 0};
    double labelledDiffusionTime[3] = {100e-6, 100e-6, 100e-6};
    double brightnessGreen = 45e3;  // detector 1, per green label
    double brightnessRed = 45e3;    // detector 2, per red label
    double crosstalk = 0;           // green on detector 2, per count on detector 1

    struct Kind {
        double molecules, diffusionTime, brightness[2];
    };
    std::vector<Kind> kinds() const {
        if (!twoColour) {
            std::vector<Kind> one = {{molecules, diffusionTime, {brightness, brightness}}};
            if (molecules2 > 0) {
                one.push_back({molecules2, diffusionTime2, {brightness2, brightness2}});
            }
            return one;
        }
        const double leak = crosstalk * brightnessGreen;
        return {{labelled[0], labelledDiffusionTime[0], {brightnessGreen, leak}},
                {labelled[1], labelledDiffusionTime[1], {0, brightnessRed}},
                {labelled[2], labelledDiffusionTime[2], {brightnessGreen, brightnessRed + leak}}};
    }
    double fluorescence(int detector) const {
        double f = 0;
        for (const Kind& k : kinds()) {
            f += k.molecules * k.brightness[detector];
        }
        return (1 - darkFraction) * f;
    }
    double rate(int detector) const { return fluorescence(detector) + background[detector]; }
    double darkFactor(double tau) const {
        return darkFraction > 0 ? 1 + darkFraction / (1 - darkFraction) * std::exp(-tau / darkTime) : 1;
    }
    static double focusShape(double tau, double diffusionTime, double kappa) {
        const double x = tau / diffusionTime;
        return 1 / ((1 + x) * std::sqrt(1 + x / (kappa * kappa)));
    }
    // G - 1 between two detectors: every kind adds its molecules' covariance
    // N (1 - T)^2 q_i q_j h(tau) times the dark state's factor, over the two
    // mean rates.
    double excess(double tau, int direct, int delayed) const {
        tau = std::fabs(tau);
        double covariance = 0;
        for (const Kind& k : kinds()) {
            covariance +=
                k.molecules * k.brightness[direct] * k.brightness[delayed] * focusShape(tau, k.diffusionTime, kappa);
        }
        covariance *= (1 - darkFraction) * (1 - darkFraction) * darkFactor(tau);
        return covariance / (rate(direct) * rate(delayed));
    }
    double exactG(double tau, int direct, int delayed) const { return 1 + excess(tau, direct, delayed); }
    // The longest diffusion time, the scale of the curve's tail.
    double slowestTime() const {
        double t = 0;
        for (const Kind& k : kinds()) {
            t = std::max(t, k.diffusionTime);
        }
        return t;
    }
    std::string settingsText() const {
        char text[768];
        int n = std::snprintf(text, sizeof text,
                              "tauD=%.17g kappa=%.17g brightness=%.17g background1=%.17g background2=%.17g "
                              "darkFraction=%.17g darkTime=%.17g",
                              diffusionTime, kappa, brightness, background[0], background[1], darkFraction, darkTime);
        if (!twoColour) {
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " N=%.17g", molecules);
            if (molecules2 > 0) {
                std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                              " N2=%.17g tauD2=%.17g brightness2=%.17g", molecules2, diffusionTime2, brightness2);
            }
        } else {
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                          " Ngreen=%.17g Nred=%.17g Nboth=%.17g tauDgreen=%.17g tauDred=%.17g tauDboth=%.17g "
                          "brightnessGreen=%.17g brightnessRed=%.17g crosstalk=%.17g",
                          labelled[0], labelled[1], labelled[2], labelledDiffusionTime[0], labelledDiffusionTime[1],
                          labelledDiffusionTime[2], brightnessGreen, brightnessRed, crosstalk);
        }
        return text;
    }
};

// Simpson's rule with n (even) intervals.
template <class F>
double integrate(F f, double a, double b, int n = 256) {
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i) {
        s += f(a + i * h) * (i % 2 ? 4 : 2);
    }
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
