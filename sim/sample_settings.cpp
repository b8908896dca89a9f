#include "sample_settings.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace virtual_correlator {
namespace {

// Limits keep every rate and time representable in the 1.5625 ns time base and
// keep per-bin counts far from the range where doubles stop being exact.
constexpr double maxRate = 1e8;
// Molecules entering and leaving the focus and switching between bright and
// dark are simulated one event at a time, as photons are; beyond this rate a
// second of measurement would take minutes to hours.
constexpr double maxMoleculeEvents = 1e9;

bool parseNumber(const std::string& v, double& out) {
    if (v.empty()) return false;
    const char* begin = v.c_str();
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(begin, &end);
    if (errno != 0 || end != begin + v.size() || !std::isfinite(x)) return false;
    out = x;
    return true;
}

bool parseUnsigned(const std::string& v, std::uint64_t& out) {
    if (v.empty() || v.size() > 20) return false;
    std::uint64_t x = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (x > (UINT64_MAX - d) / 10) return false;
        x = x * 10 + d;
    }
    out = x;
    return true;
}

std::string rangeText(double lo, double hi) {
    std::ostringstream o;
    o << "between " << lo << " and " << hi;
    return o.str();
}

// Arrivals and departures of molecules and their dark-state switches per
// second, in equilibrium; 0 when the source simulates no molecules.
double moleculeEventRate(const SampleSettings& s) {
    if (s.source != SourceKind::diffusion || s.brightness <= 0) return 0;
    const double meanDwell = s.diffusionTime / (1.0 + 0.5 / (s.structure * s.structure));
    const double arrivals = s.molecules / meanDwell;
    const double switches = s.molecules * 2.0 * s.darkFraction * (1.0 - s.darkFraction) / s.darkTime;
    return 2.0 * arrivals + switches;
}

}  // namespace

double meanRate(const SampleSettings& s, int detector) {
    switch (s.source) {
        case SourceKind::constant: return s.constantRate;
        case SourceKind::pulsed: return 1.0 / s.period;
        case SourceKind::diffusion: break;
    }
    return s.molecules * s.brightness * (1.0 - s.darkFraction) + s.background[detector];
}

std::string parseSampleSettings(const char* text, SampleSettings& out) {
    out = SampleSettings{};
    if (text == nullptr) return {};
    std::istringstream words{std::string(text)};
    std::set<std::string> seen;
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos || eq == 0)
            return "'" + word + "' is not of the form key=value";
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        if (!seen.insert(key).second) return "'" + key + "' is given twice";
        const std::string where = "'" + word + "': ";

        if (key == "source") {
            if (value == "diffusion") out.source = SourceKind::diffusion;
            else if (value == "constant") out.source = SourceKind::constant;
            else if (value == "pulsed") out.source = SourceKind::pulsed;
            else return where + "source must be diffusion, constant or pulsed";
            continue;
        }
        if (key == "clock") {
            if (value == "wall") out.clock = ClockKind::wall;
            else if (value == "virtual") out.clock = ClockKind::virtualSteps;
            else return where + "clock must be wall or virtual";
            continue;
        }
        if (key == "seed") {
            if (!parseUnsigned(value, out.seed))
                return where + "seed must be a whole number from 0 to 18446744073709551615";
            out.seedGiven = true;
            continue;
        }

        struct NumericKey { const char* name; double* target; double lo, hi; bool loOpen; };
        const NumericKey numeric[] = {
            {"N", &out.molecules, 1e-3, 1e4, false},
            {"tauD", &out.diffusionTime, 1e-8, 10.0, false},
            {"kappa", &out.structure, 0.1, 1000.0, false},
            {"brightness", &out.brightness, 0.0, maxRate, false},
            {"background1", &out.background[0], 0.0, maxRate, false},
            {"background2", &out.background[1], 0.0, maxRate, false},
            {"darkFraction", &out.darkFraction, 0.0, 0.99, false},
            {"darkTime", &out.darkTime, 1e-9, 1.0, false},
            {"rate", &out.constantRate, 0.0, maxRate, false},
            {"period", &out.period, 1.5625e-9, 10.0, false},
            {"step", &out.step, 1e-6, 3600.0, false},
        };
        bool known = false;
        for (const NumericKey& k : numeric) {
            if (key != k.name) continue;
            known = true;
            double x = 0;
            if (!parseNumber(value, x)) return where + key + " needs a number";
            if (x < k.lo || x > k.hi) return where + key + " must be " + rangeText(k.lo, k.hi);
            *k.target = x;
        }
        if (key == "background") {
            known = true;
            double x = 0;
            if (!parseNumber(value, x)) return where + "background needs a number";
            if (x < 0 || x > maxRate) return where + "background must be " + rangeText(0, maxRate);
            if (seen.count("background1") || seen.count("background2"))
                return where + "background cannot be combined with background1 or background2";
            out.background[0] = out.background[1] = x;
        }
        if ((key == "background1" || key == "background2") && seen.count("background"))
            return where + "background cannot be combined with background1 or background2";
        if (!known) return "'" + key + "' is not a known setting";
    }
    for (int d = 0; d < 2; ++d)
        if (meanRate(out, d) > maxRate)
            return "the mean count rate of a detector would exceed 1e+08 Hz";
    if (moleculeEventRate(out) > maxMoleculeEvents)
        return "the sample would need more than 1e+09 molecule events per second: "
               "fewer molecules (N), a longer tauD or a longer darkTime";
    return {};
}

}  // namespace virtual_correlator
