#include "sample_settings.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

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

// Splits the text into words at blanks; a double-quoted stretch is one part
// of a word, without its quotes. Returns false for an unclosed quote.
bool splitWords(const std::string& text, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return false;
    if (inWord) words.push_back(word);
    return true;
}

bool parseChannelPair(const std::string& v, int (&channels)[2]) {
    const auto comma = v.find(',');
    if (comma == std::string::npos) return false;
    std::uint64_t a = 0, b = 0;
    if (!parseUnsigned(v.substr(0, comma), a) || !parseUnsigned(v.substr(comma + 1), b) || a > 255 || b > 255)
        return false;
    channels[0] = static_cast<int>(a);
    channels[1] = static_cast<int>(b);
    return true;
}

}  // namespace

double meanRate(const SampleSettings& s, int detector) {
    switch (s.source) {
        case SourceKind::constant: return s.constantRate;
        case SourceKind::pulsed: return 1.0 / s.period;
        case SourceKind::file: return 0;  // known only from the file
        case SourceKind::diffusion: break;
    }
    return s.molecules * s.brightness * (1.0 - s.darkFraction) + s.background[detector];
}

std::string parseSampleSettings(const char* text, SampleSettings& out) {
    out = SampleSettings{};
    if (text == nullptr) return {};
    std::vector<std::string> words;
    if (!splitWords(text, words)) return "a double quote is not closed";
    std::set<std::string> seen;
    for (const std::string& word : words) {
        const auto eq = word.find('=');
        if (eq == std::string::npos || eq == 0) return "'" + word + "' is not of the form key=value";
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        if (!seen.insert(key).second) return "'" + key + "' is given twice";
        const std::string where = "'" + word + "': ";

        if (key == "source") {
            if (value == "diffusion")
                out.source = SourceKind::diffusion;
            else if (value == "constant")
                out.source = SourceKind::constant;
            else if (value == "pulsed")
                out.source = SourceKind::pulsed;
            else if (value == "file")
                out.source = SourceKind::file;
            else
                return where + "source must be diffusion, constant, pulsed or file";
            continue;
        }
        if (key == "clock") {
            if (value == "wall")
                out.clock = ClockKind::wall;
            else if (value == "virtual")
                out.clock = ClockKind::virtualSteps;
            else
                return where + "clock must be wall or virtual";
            continue;
        }
        if (key == "pace") {
            if (value == "clock")
                out.pace = PaceKind::clock;
            else if (value == "fast")
                out.pace = PaceKind::fast;
            else
                return where + "pace must be clock or fast";
            continue;
        }
        if (key == "file") {
            if (value.empty()) return where + "file needs a path (in double quotes when it holds blanks)";
            out.file = value;
            continue;
        }
        if (key == "detectors") {
            if (!parseChannelPair(value, out.fileChannels))
                return where + "detectors must be two channel numbers from 0 to 255, as in detectors=1,2";
            if (out.fileChannels[0] == out.fileChannels[1]) return where + "detectors must name two different channels";
            continue;
        }
        if (key == "threads") {
            std::uint64_t n = 0;
            if (!parseUnsigned(value, n) || n < 1 || n > 4) return where + "threads must be 1, 2, 3 or 4";
            out.threads = static_cast<int>(n);
            continue;
        }
        if (key == "seed") {
            if (!parseUnsigned(value, out.seed))
                return where + "seed must be a whole number from 0 to 18446744073709551615";
            out.seedGiven = true;
            continue;
        }

        struct NumericKey {
            const char* name;
            double* target;
            double lo, hi;
        };
        DetectorSettings* detector = out.detectors.detector;
        const NumericKey numeric[] = {
            {"N", &out.molecules, 1e-3, 1e4},
            {"tauD", &out.diffusionTime, 1e-8, 10.0},
            {"kappa", &out.structure, 0.1, 1000.0},
            {"brightness", &out.brightness, 0.0, maxRate},
            {"darkFraction", &out.darkFraction, 0.0, 0.99},
            {"darkTime", &out.darkTime, 1e-9, 1.0},
            {"rate", &out.constantRate, 0.0, maxRate},
            {"period", &out.period, 1.5625e-9, 10.0},
            {"step", &out.step, 1e-6, 3600.0},
            {"delay2", &out.detectors.delay2, -1e-3, 1e-3},
        };
        // Keys for both detectors at once, or for detector 1 or 2 alone.
        struct DetectorKey {
            const char* name;
            double* target[2];
            double lo, hi;
        };
        const DetectorKey perDetector[] = {
            {"background", {&out.background[0], &out.background[1]}, 0.0, maxRate},
            {"deadTime", {&detector[0].deadTime, &detector[1].deadTime}, 0.0, 1e-4},
            {"afterpulsing", {&detector[0].afterpulseProbability, &detector[1].afterpulseProbability}, 0.0, 0.5},
            {"afterpulseTime", {&detector[0].afterpulseTime, &detector[1].afterpulseTime}, 1e-9, 1e-3},
        };
        bool known = false;
        auto number = [&](const std::string& name, double lo, double hi, double& x) -> std::string {
            if (!parseNumber(value, x)) return where + name + " needs a number";
            if (x < lo || x > hi) return where + name + " must be " + rangeText(lo, hi);
            return {};
        };
        for (const NumericKey& k : numeric) {
            if (key != k.name) continue;
            known = true;
            double x = 0;
            const std::string problem = number(key, k.lo, k.hi, x);
            if (!problem.empty()) return problem;
            *k.target = x;
        }
        for (const DetectorKey& k : perDetector) {
            const std::string both = k.name, one = both + "1", two = both + "2";
            if (key != both && key != one && key != two) continue;
            known = true;
            double x = 0;
            const std::string problem = number(key, k.lo, k.hi, x);
            if (!problem.empty()) return problem;
            if ((key == both && (seen.count(one) || seen.count(two))) || (key != both && seen.count(both)))
                return where + both + " cannot be combined with " + one + " or " + two;
            if (key != two) *k.target[0] = x;
            if (key != one) *k.target[1] = x;
        }
        if (!known) return "'" + key + "' is not a known setting";
    }
    if (out.source == SourceKind::file && out.file.empty()) return "source=file needs file=PATH";
    if (out.source != SourceKind::file && (seen.count("file") || seen.count("detectors")))
        return "file and detectors go with source=file only";
    if (out.pace == PaceKind::fast && out.clock == ClockKind::virtualSteps)
        return "pace=fast cannot be combined with clock=virtual";
    for (int d = 0; d < 2; ++d)
        if (meanRate(out, d) > maxRate) return "the mean count rate of a detector would exceed 1e+08 Hz";
    if (moleculeEventRate(out) > maxMoleculeEvents)
        return "the sample would need more than 1e+09 molecule events per second: "
               "fewer molecules (N), a longer tauD or a longer darkTime";
    return {};
}

}  // namespace virtual_correlator
