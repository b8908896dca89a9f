/*
 * Turns a start text of key=value words into a SampleSettings, and settings back into such a text
 * or into rows for the documentation. One table of settings drives all of this: each row names a
 * key, its range and an accessor into the settings, and the kind of that accessor decides how a
 * value is read and printed. Parsing goes in two passes: the words are read one by one in whatever
 * order they come, then the rules between keys are applied, which also fill in values borrowed
 * from other keys. The checks on count rates and molecule events come last, because they need
 * those borrowed values. Problems come back as a sentence for the user, and an empty string means
 * success.
 */
#include "sample_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <variant>
#include <vector>

#include "interface/device_constants.h"

namespace virtual_correlator {
namespace {

// Limits keep every rate and time representable in the 1.5625 ns time base and
// keep per-bin counts far from the range where doubles stop being exact.
constexpr double kMaxRate = 1e8;
// Molecules entering and leaving the focus and switching between bright and
// dark are simulated one event at a time, as photons are; beyond this rate a
// second of measurement would take minutes to hours.
constexpr double kMaxMoleculeEvents = 1e9;

// The whole text has to be one finite number. `strtod` alone would stop at the first odd
// character, so its end pointer is compared with the end of the string: "5ms" is refused. `out`
// keeps its old value on failure.
bool parseNumber(const std::string& v, double& out) {
    if (v.empty()) {
        return false;
    }
    const char* begin = v.c_str();
    char* end = nullptr;
    // `strtod` reports a result out of range only through errno and does not clear it on success,
    // so an old error left there would make a good number look bad.
    errno = 0;
    const double x = std::strtod(begin, &end);
    // "inf" and "nan" are valid input to `strtod` and set no error, so they need the separate
    // test. The range checks of the callers rely on it: a NaN compares false with both limits and
    // would pass them.
    if (errno != 0 || end != begin + v.size() || !std::isfinite(x)) {
        return false;
    }
    out = x;
    return true;
}

// Digits only: no sign, no blanks, no exponent. The largest 64-bit number has 20 digits, so longer
// texts are refused at once, leading zeros included. `out` is written only on success.
bool parseUnsigned(const std::string& v, std::uint64_t& out) {
    if (v.empty() || v.size() > 20) {
        return false;
    }
    std::uint64_t x = 0;
    for (char c : v) {
        if (c < '0' || c > '9') {
            return false;
        }
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying whether x * 10 + d still fits, since unsigned overflow would
        // wrap silently. With x = 1844674407370955161 the digit 5 passes, as (2^64 - 1 - 5) / 10
        // is exactly x, while the digit 6 gives a limit one lower and is refused.
        if (x > (UINT64_MAX - d) / 10) {
            return false;
        }
        x = x * 10 + d;
    }
    out = x;
    return true;
}

// The stream's default format has six significant digits, so a limit of 1e8 reads "1e+08" in the
// message.
std::string rangeText(double lo, double hi) {
    std::ostringstream o;
    o << "between " << lo << " and " << hi;
    return o.str();
}

// Arrivals and departures of molecules and their dark-state switches per
// second, in equilibrium; 0 when the source simulates no molecules.
double moleculeEventRate(const SampleSettings& s) {
    // The other sources have no molecules that come and go, so the limit on molecule events does
    // not apply to them.
    if (s.source != SourceKind::kDiffusion) {
        return 0;
    }
    MoleculeSpecies species[kLabelSpeciesCount];
    const int count = moleculeSpecies(s, species);
    double events = 0;
    for (int i = 0; i < count; ++i) {
        const MoleculeSpecies& m = species[i];
        // The mean stay is the integral of the survival h'(x)/h'(0), which is -1/h'(0) = 1 / (1 +
        // 1 / (2 kappa^2)) in units of tauD. For kappa = 5 and tauD = 100 us that is 100 / 1.02,
        // about 98 us.
        const double meanDwell = m.diffusionTime / (1.0 + 0.5 / (s.structure * s.structure));
        // In equilibrium the mean number present equals the arrival rate times the mean stay, so
        // dividing one by the other gives the arrivals per second.
        const double arrivals = m.molecules / meanDwell;
        // With a share T dark and a relaxation time tau, bright molecules go dark at T / tau and
        // dark ones return at (1 - T) / tau. Weighted with the shares in each state, both
        // directions give T (1 - T) / tau, hence the 2. T = 0.2 and tau = 10 us make 32000
        // switches per second and molecule; T = 0 makes none.
        const double switches = m.molecules * 2.0 * s.darkFraction * (1.0 - s.darkFraction) / s.darkTime;
        // Each arrival is matched by a departure in equilibrium, so arrivals count twice. The
        // switches already include both directions.
        events += 2.0 * arrivals + switches;
    }
    return events;
}

// Splits the text into words at blanks; a double-quoted stretch is one part
// of a word, without its quotes. Returns false for an unclosed quote.
bool splitWords(const std::string& text, std::vector<std::string>& words) {
    std::string word;
    // `inWord` is kept apart from `word` being empty, because a pair of quotes with nothing
    // between them is still a word, though an empty one.
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            // A quote may open in the middle of a word: file="a b.ptu" becomes the one word file=a
            // b.ptu. There is no escape, so a word that comes out of here holds no double quote
            // itself.
            quoted = inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            // The cast matters for UTF-8 paths: bytes above 127 can be negative as a plain char,
            // and `isspace` is undefined for negative values other than EOF.
            if (inWord) {
                // Only a word under way is stored, so runs of blanks and blanks at either end
                // produce no empty words.
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The words before the open quote are already in `words` at this point, so a caller has to go
    // by the return value.
    if (quoted) {
        return false;
    }
    // The last word has no blank after it to end it.
    if (inWord) {
        words.push_back(word);
    }
    return true;
}

// Reads "a,b", each number from 0 to `highest`. The text is cut at the first comma, so in "1,2,3"
// the second part is "2,3", which `parseUnsigned` refuses. `channels` changes only when both
// numbers are good.
bool parseChannelPair(const std::string& v, int highest, int (&channels)[2]) {
    const auto comma = v.find(',');
    if (comma == std::string::npos) {
        return false;
    }
    std::uint64_t a = 0, b = 0;
    const auto top = static_cast<std::uint64_t>(highest);
    // The comparison with the upper limit is made in 64 bits, before the casts to int below could
    // cut a large number down to a small one.
    if (!parseUnsigned(v.substr(0, comma), a) || !parseUnsigned(v.substr(comma + 1), b) || a > top || b > top) {
        return false;
    }
    channels[0] = static_cast<int>(a);
    channels[1] = static_cast<int>(b);
    return true;
}

// How a setting's value is read and where it goes.
struct Number {  // a number from lo to hi
    // Returns a reference into the settings it is handed, so one accessor serves for storing a
    // parsed value, for reading a default and for writing the settings out. It is a plain function
    // pointer, so the lambdas in the table must not capture anything.
    double& (*target)(SampleSettings&);
};
struct PerDetector {  // a number for both detectors (name) or one (name1, name2)
    // `detector` counts from 0, while the keys count from 1: background2 is detector 1 here.
    double& (*target)(SampleSettings&, int detector);
};
struct Choice {  // one of the words; the enum's values in the words' order
    // A word's position is the number handed to `set` and returned by `get`. Reordering the words,
    // or the enum behind them, without the other changes what a text means.
    std::vector<std::string> words;
    int (*get)(const SampleSettings&);
    void (*set)(SampleSettings&, int word);
};
struct Count {  // a whole number from lo to hi, few enough to list
    int& (*target)(SampleSettings&);
};
struct Whole64 {  // any unsigned 64-bit number; given marks that one was
    std::uint64_t& (*target)(SampleSettings&);
    // Tells an explicit value apart from none, which the number cannot do: 0 is a valid seed.
    bool& (*given)(SampleSettings&);
};
struct Path {  // a file's path, not empty
    std::string& (*target)(SampleSettings&);
};
struct ChannelNumbers {  // two different channels from lo to hi, as a,b
    // A reference to the array of both channels rather than to one of them, so that the pair is
    // stored in one go.
    int (&(*target)(SampleSettings&))[2];
};
struct MicroWindow {  // per detector (name, name1, name2) two numbers from lo to hi, different, as a,b
    double (&(*target)(SampleSettings&, int detector))[2];
    // A flag per detector, since one detector can have a window and the other none.
    bool& (*given)(SampleSettings&, int detector);
};
using Reading = std::variant<Number, PerDetector, Choice, Count, Whole64, Path, ChannelNumbers, MicroWindow>;

// One key of the start text. The documentation's key lists are made from
// these rows (sim/tests/settings_docs_tests.cpp checks them).
struct Setting {
    // Names must be unique over the table, also counting the forms with 1 and 2 appended to
    // per-detector names, because `settingOf` takes the first row that fits.
    const char* name;
    // The kind held here selects the branch in `readValue`, `defaultText`, `allowedText` and
    // `settingsTextOf`. A new kind needs a look at each of them.
    Reading reading;
    double lo, hi;         // numbers, counts and channels: the range allowed
    const char* unit;      // SI unit of the value, "" for none
    const char* help;      // what it sets, as the documentation says it
    // Text for the documentation only; parsing does not apply it. Where it says "`tauD`" or
    // "`lifetime`", the value is borrowed by the settle functions below, and the two have to
    // agree. With nullptr the default is read from a default-constructed SampleSettings.
    const char* fallback;  // the default where the settings do not hold one
};

using S = SampleSettings;

// The keys in the order the documentation lists them.
const std::vector<Setting>& settings() {
    // Built on first use and kept until the program ends, so the row pointers that `settingOf`
    // returns stay valid. The order of the rows is also the order of the keys in `settingsTextOf`
    // and `describeSettings`. A row with limits for a kind that ignores them, such as a choice or
    // a path, carries 0, 0.
    static const std::vector<Setting> table = {
        {"source",
         Choice{{"diffusion", "constant", "pulsed", "file"},
                [](const S& s) { return static_cast<int>(s.source); },
                [](S& s, int w) { s.source = static_cast<SourceKind>(w); }},
         0, 0, "",
         "`diffusion` (molecules in a focus), `constant` (uncorrelated Poisson light), `pulsed` (one photon on each "
         "detector every period), `file` (a recorded photon file)",
         nullptr},
        {"N", Number{[](S& s) -> double& { return s.molecules; }}, 1e-3, 1e4, "",
         "mean number of molecules in the focus", nullptr},
        {"tauD", Number{[](S& s) -> double& { return s.diffusionTime; }}, 1e-8, 10.0, "s", "diffusion time tauD",
         nullptr},
        {"kappa", Number{[](S& s) -> double& { return s.structure; }}, 0.1, 1000.0, "",
         "structure parameter kappa (axial / lateral size of the focus)", nullptr},
        {"brightness", Number{[](S& s) -> double& { return s.brightness; }}, 0.0, kMaxRate, "Hz",
         "count rate of one molecule in a detector, while bright", nullptr},
        {"background", PerDetector{[](S& s, int d) -> double& { return s.background[d]; }}, 0.0, kMaxRate, "Hz",
         "uncorrelated background of each detector", nullptr},
        {"darkFraction", Number{[](S& s) -> double& { return s.darkFraction; }}, 0.0, 0.99, "",
         "share T of time a molecule spends dark (0: no dark state)", nullptr},
        {"darkTime", Number{[](S& s) -> double& { return s.darkTime; }}, 1e-9, 1.0, "s",
         "relaxation time tauT of the dark state", nullptr},
        {"rate", Number{[](S& s) -> double& { return s.constantRate; }}, 0.0, kMaxRate, "Hz",
         "count rate of each detector for `source=constant`", nullptr},
        {"period", Number{[](S& s) -> double& { return s.period; }}, kFineStepSeconds, 10.0, "s",
         "pulse period for `source=pulsed`, rounded to 1.5625 ns", nullptr},
        {"seed", Whole64{[](S& s) -> std::uint64_t& { return s.seed; }, [](S& s) -> bool& { return s.seedGiven; }}, 0,
         0, "", "seed of the photon generator", "from the clock"},
        {"clock",
         Choice{{"wall", "virtual"},
                [](const S& s) { return static_cast<int>(s.clock); },
                [](S& s, int w) { s.clock = static_cast<ClockKind>(w); }},
         0, 0, "", "`wall`: measurement time follows the wall clock; `virtual`: each readout advances it by `step`",
         nullptr},
        {"step", Number{[](S& s) -> double& { return s.step; }}, 1e-6, 3600.0, "s",
         "measurement time added by each readout with `clock=virtual`", nullptr},
        {"pace",
         Choice{{"clock", "fast"},
                [](const S& s) { return static_cast<int>(s.pace); },
                [](S& s, int w) { s.pace = static_cast<PaceKind>(w); }},
         0, 0, "",
         "`clock`: measurement time as the clock says; `fast`: as fast as the threads go (not with `clock=virtual`)",
         nullptr},
        {"file", Path{[](S& s) -> std::string& { return s.file; }}, 0, 0, "",
         "the photon file for `source=file` (UTF-8; in double quotes when it holds blanks)", ""},
        {"detectors", ChannelNumbers{[](S& s) -> int(&)[2] { return s.fileChannels; }}, 0, 255, "",
         "the file's channels for detectors 1 and 2, as `a,b`; by default its two lowest channels that hold photons",
         "two lowest"},
        {"start", Number{[](S& s) -> double& { return s.fileStart; }}, 0.0, 1e9, "s",
         "where in the file the replay begins: measurement time 0 is this time of the file", nullptr},
        {"gate",
         MicroWindow{[](S& s, int d) -> double(&)[2] { return s.gate[d]; },
                     [](S& s, int d) -> bool& { return s.gated[d]; }},
         0.0, 1e-3, "s",
         "a T3 file's time gate on both detectors, as `from,to` after the sync: photons whose micro time lies "
         "outside are left out before they are correlated (`to` below `from`: the window wraps past the period's "
         "end)",
         "none"},
        {"filters", Path{[](S& s) -> std::string& { return s.filters; }}, 0, 0, "",
         "a T3 file's lifetime filters (FLCS): a file of weights per detector and micro-time bin that makes input "
         "channels 1 and 2 two weighted photon streams (see Lifetime filters; after the gates)",
         "none"},
        {"duration", Number{[](S& s) -> double& { return s.duration; }}, 1e-6, 1e9, "s",
         "the measurement ends after this much measurement time, the data then frozen (any source)", "no end"},
        {"parts", Number{[](S& s) -> double& { return s.parts; }}, 1.0, 10000.0, "",
         "the `duration` in this many consecutive equal parts, each a measurement of its own (seed: `seed` plus the "
         "part's number less one); a readout waits until the part it reads ends, for at most a second, and the "
         "readout that returns a part ended goes on to the next; parts of up to 13.4 s run side by side, one thread "
         "each, `threads` at once (with `pace=fast` and a `duration` only)",
         "none"},
        {"deadTime", PerDetector{[](S& s, int d) -> double& { return s.detectors.detector[d].deadTime; }}, 0.0, 1e-4,
         "s", "dead time of both detectors: nothing counts this long after a count", nullptr},
        {"afterpulsing",
         PerDetector{[](S& s, int d) -> double& { return s.detectors.detector[d].afterpulseProbability; }}, 0.0, 0.5,
         "", "probability that a detected photon is followed by an afterpulse, both detectors", nullptr},
        {"afterpulseTime", PerDetector{[](S& s, int d) -> double& { return s.detectors.detector[d].afterpulseTime; }},
         1e-9, 1e-3, "s", "mean delay of an afterpulse (exponential), both detectors", nullptr},
        {"delay2", Number{[](S& s) -> double& { return s.detectors.delay2; }}, -1e-3, 1e-3, "s",
         "detector 2's counts come this much later than detector 1's (negative: earlier)", nullptr},
        {"threads", Count{[](S& s) -> int& { return s.threads; }}, 1, 4, "", "the most threads the measurement runs on",
         nullptr},
        {"Ngreen", Number{[](S& s) -> double& { return s.twoColour.molecules[kGreenOnly]; }}, 0.0, 1e4, "",
         "the two-colour sample: mean number of molecules with a green label only; any of `Ngreen`, `Nred`, `Nboth` "
         "makes the sample two-colour (the others are then 0; together at least 0.001), and `N` is refused beside them",
         nullptr},
        {"Nred", Number{[](S& s) -> double& { return s.twoColour.molecules[kRedOnly]; }}, 0.0, 1e4, "",
         "the two-colour sample: mean number of molecules with a red label only", nullptr},
        {"Nboth", Number{[](S& s) -> double& { return s.twoColour.molecules[kBothLabels]; }}, 0.0, 1e4, "",
         "the two-colour sample: mean number of molecules with both labels", nullptr},
        {"tauDgreen", Number{[](S& s) -> double& { return s.twoColour.diffusionTime[kGreenOnly]; }}, 1e-8, 10.0, "s",
         "diffusion time of the green-only molecules", "`tauD`"},
        {"tauDred", Number{[](S& s) -> double& { return s.twoColour.diffusionTime[kRedOnly]; }}, 1e-8, 10.0, "s",
         "diffusion time of the red-only molecules", "`tauD`"},
        {"tauDboth", Number{[](S& s) -> double& { return s.twoColour.diffusionTime[kBothLabels]; }}, 1e-8, 10.0, "s",
         "diffusion time of the doubly labelled molecules", "`tauD`"},
        {"brightnessGreen", Number{[](S& s) -> double& { return s.twoColour.brightnessGreen; }}, 0.0, kMaxRate, "Hz",
         "count rate on detector 1 of one green label, while bright", "`brightness`"},
        {"brightnessRed", Number{[](S& s) -> double& { return s.twoColour.brightnessRed; }}, 0.0, kMaxRate, "Hz",
         "count rate on detector 2 of one red label, while bright", "`brightness`"},
        {"crosstalk", Number{[](S& s) -> double& { return s.twoColour.crosstalk; }}, 0.0, 1.0, "",
         "the green label's counts on detector 2 as a share of its counts on detector 1; red never reaches detector 1",
         nullptr},
        {"N2", Number{[](S& s) -> double& { return s.second.molecules; }}, 0.0, 1e4, "",
         "the one-colour sample's second kind of molecule, seen by the same detectors: its mean number in the focus "
         "(0: none; not with `Ngreen`, `Nred`, `Nboth`)",
         nullptr},
        {"tauD2", Number{[](S& s) -> double& { return s.second.diffusionTime; }}, 1e-8, 10.0, "s",
         "diffusion time of the second kind", "`tauD`"},
        {"brightness2", Number{[](S& s) -> double& { return s.second.brightness; }}, 0.0, kMaxRate, "Hz",
         "count rate of one molecule of the second kind in a detector, while bright", "`brightness`"},
        {"record", Path{[](S& s) -> std::string& { return s.record; }}, 0, 0, "",
         "a new file (UTF-8) that the counted photons are recorded in, after the detector model, as PicoQuant PTU: T3 "
         "with micro times under `laserPeriod`, T2 otherwise; the header holds the settings; a name ending .h5 or "
         ".hdf5 records Photon-HDF5 instead (Linux build), with nanotimes under `laserPeriod`; never overwrites, never "
         "follows a link (simulated sources only)",
         ""},
        {"laserPeriod", Number{[](S& s) -> double& { return s.pulses.period; }}, 2 * kFineStepSeconds, 5e-7, "s",
         "pulsed excitation of the diffusion sample: the lasers' period, rounded to 1.5625 ns; each photon then has a "
         "micro time, its delay after the last pulse of laser 1 (steps of 1.5625 ns / 64)",
         "no pulses"},
        {"lifetime", Number{[](S& s) -> double& { return s.pulses.lifetime; }}, 1e-11, 1e-6, "s",
         "fluorescence lifetime of the one-colour sample's label, and of both labels of the two-colour sample unless "
         "given",
         nullptr},
        {"lifetimeGreen", Number{[](S& s) -> double& { return s.pulses.labelLifetime[kGreenLabel]; }}, 1e-11, 1e-6, "s",
         "fluorescence lifetime of the green label (two-colour sample)", "`lifetime`"},
        {"lifetimeRed", Number{[](S& s) -> double& { return s.pulses.labelLifetime[kRedLabel]; }}, 1e-11, 1e-6, "s",
         "fluorescence lifetime of the red label (two-colour sample)", "`lifetime`"},
        {"lifetime2", Number{[](S& s) -> double& { return s.pulses.lifetime2; }}, 1e-11, 1e-6, "s",
         "fluorescence lifetime of the second kind of molecule (`N2`)", "`lifetime`"},
        {"irfWidth", Number{[](S& s) -> double& { return s.pulses.irfWidth; }}, 0.0, 1e-8, "s",
         "standard deviation of the instrument's response (Gaussian) that blurs every pulsed photon's delay", nullptr},
        {"scatter", Number{[](S& s) -> double& { return s.pulses.scatter; }}, 0.0, 1.0, "",
         "share of each detector's background that is scattered laser light, arriving with the pulse (the rest: dark "
         "counts, anywhere in the period)",
         nullptr},
        {"laser2Delay", Number{[](S& s) -> double& { return s.pulses.laser2Delay; }}, 0.0, 1e-6, "s",
         "pulsed interleaved excitation: a second laser, its pulses this long after laser 1's (below `laserPeriod`)",
         "no second laser"},
        {"laser1Excites",
         Choice{{"green", "red", "both"},
                [](const S& s) { return s.pulses.excites[0]; },
                [](S& s, int w) { s.pulses.excites[0] = w; }},
         0, 0, "", "the labels laser 1 excites; a label excited by both lasers gives half its photons after each",
         "`both`, with a second laser `green`"},
        {"laser2Excites",
         Choice{{"green", "red", "both"},
                [](const S& s) { return s.pulses.excites[1]; },
                [](S& s, int w) { s.pulses.excites[1] = w; }},
         0, 0, "", "the labels laser 2 excites", nullptr},
    };
    return table;
}

// The row of a key: its name, or for a per-detector setting also the name
// with 1 or 2.
const Setting* settingOf(const std::string& key) {
    for (const Setting& setting : settings()) {
        const std::string name = setting.name;
        if (key == name) {
            return &setting;
        }
        // Only the two per-detector kinds accept the ending 1 or 2. N is a plain number, so the
        // key N2 does not match it and goes on to its own row; background3 matches nothing.
        if ((std::holds_alternative<PerDetector>(setting.reading) ||
             std::holds_alternative<MicroWindow>(setting.reading)) &&
            (key == name + "1" || key == name + "2")) {
            return &setting;
        }
    }
    return nullptr;
}

// "a, b or c".
std::string listOf(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            // The last word gets "or" instead of a comma: 1, 2, 3, 4 becomes "1, 2, 3 or 4". A
            // single word stands alone, as the separator is put before each word but the first.
            text += i + 1 == words.size() ? " or " : ", ";
        }
        text += words[i];
    }
    return text;
}

// Both ends are included, so 1 to 4 gives four entries. It lists the numbers one by one for an
// error message, which is why a Count should have a narrow range.
std::vector<std::string> countsFrom(int lo, int hi) {
    std::vector<std::string> counts;
    for (int n = lo; n <= hi; ++n) {
        counts.push_back(std::to_string(n));
    }
    return counts;
}

// Reads one value into `out`; returns why it is refused, or an empty string.
// `seen` holds the keys so far, this one included.
std::string readValue(const Setting& setting, const std::string& key, const std::string& value,
                      const std::set<std::string>& seen, SampleSettings& out) {
    const std::string name = setting.name;
    // Stores the parsed number in `x` before the range test, so callers hand in a local variable
    // and copy it to the settings only when no problem comes back. Both limits are themselves
    // allowed.
    auto number = [&](double& x) -> std::string {
        if (!parseNumber(value, x)) {
            return key + " needs a number";
        }
        if (x < setting.lo || x > setting.hi) {
            return key + " must be " + rangeText(setting.lo, setting.hi);
        }
        return {};
    };
    if (const auto* r = std::get_if<Number>(&setting.reading)) {
        double x = 0;
        const std::string problem = number(x);
        if (problem.empty()) {
            r->target(out) = x;
        }
        return problem;
    }
    if (const auto* r = std::get_if<PerDetector>(&setting.reading)) {
        double x = 0;
        const std::string problem = number(x);
        if (!problem.empty()) {
            return problem;
        }
        const std::string one = name + "1", two = name + "2";
        // The plain name sets both detectors, so it would overlap with either single form. The
        // test works in both orders because it looks at the keys seen so far: background after
        // background1 is refused, and background1 after background too. background1 with
        // background2 is fine.
        if ((key == name && (seen.count(one) || seen.count(two))) || (key != name && seen.count(name))) {
            return name + " cannot be combined with " + one + " or " + two;
        }
        // Each test excludes the other detector's key, so the plain name passes both and sets both
        // detectors, while name1 passes only this one and name2 only the next.
        if (key != two) {
            r->target(out, 0) = x;
        }
        if (key != one) {
            r->target(out, 1) = x;
        }
        return {};
    }
    if (const auto* r = std::get_if<Choice>(&setting.reading)) {
        for (std::size_t w = 0; w < r->words.size(); ++w) {
            // Words must match exactly, capitals included.
            if (value == r->words[w]) {
                r->set(out, static_cast<int>(w));
                return {};
            }
        }
        return name + " must be " + listOf(r->words);
    }
    if (const auto* r = std::get_if<Count>(&setting.reading)) {
        std::uint64_t n = 0;
        const int lo = static_cast<int>(setting.lo), hi = static_cast<int>(setting.hi);
        // The range is tested on the 64-bit number, so a huge value cannot shrink into the range
        // through the cast to int. The limits are doubles in the table but whole numbers for this
        // kind.
        if (!parseUnsigned(value, n) || n < static_cast<std::uint64_t>(lo) || n > static_cast<std::uint64_t>(hi)) {
            return name + " must be " + listOf(countsFrom(lo, hi));
        }
        r->target(out) = static_cast<int>(n);
        return {};
    }
    if (const auto* r = std::get_if<Whole64>(&setting.reading)) {
        // The target can be passed straight in, since `parseUnsigned` leaves it untouched when it
        // refuses the text.
        if (!parseUnsigned(value, r->target(out))) {
            return name + " must be a whole number from 0 to " + std::to_string(UINT64_MAX);
        }
        r->given(out) = true;
        return {};
    }
    if (const auto* r = std::get_if<Path>(&setting.reading)) {
        // Reached by file= as well as by file="", since the quotes are gone by now. Whether the
        // file exists is not looked at here.
        if (value.empty()) {
            return name + " needs a path (in double quotes when it holds blanks)";
        }
        r->target(out) = value;
        return {};
    }
    if (const auto* r = std::get_if<MicroWindow>(&setting.reading)) {
        const auto comma = value.find(',');
        double from = 0, to = 0;
        // A missing comma is tested first, before `comma` is used to cut the text. `from` above
        // `to` passes on purpose, as a window that wraps past the end of the period; equal times
        // would leave it open whether nothing or everything is meant.
        if (comma == std::string::npos || !parseNumber(value.substr(0, comma), from) ||
            !parseNumber(value.substr(comma + 1), to) || from < setting.lo || to < setting.lo || from > setting.hi ||
            to > setting.hi || from == to) {
            std::ostringstream o;
            o << key << " must be two different times from " << setting.lo << " to " << setting.hi << " s, as in "
              << key << "=1e-9,20e-9";
            return o.str();
        }
        const std::string one = name + "1", two = name + "2";
        if ((key == name && (seen.count(one) || seen.count(two))) || (key != name && seen.count(name))) {
            return name + " cannot be combined with " + one + " or " + two;
        }
        for (int d = 0; d < 2; ++d) {
            // The plain name matches for both detectors, a numbered key only for its own: gate2
            // sets d = 1 alone and leaves the first detector without a gate.
            if (key == name || key == name + std::to_string(d + 1)) {
                r->target(out, d)[0] = from;
                r->target(out, d)[1] = to;
                r->given(out, d) = true;
            }
        }
        return {};
    }
    // The last kind left. A kind added to `Reading` without a branch above would end up here and
    // make `std::get` throw.
    const auto& r = std::get<ChannelNumbers>(setting.reading);
    // A reference to the settings' own array, so `parseChannelPair` writes into `out` before the
    // lower limit and the equality are tested. After a refusal the pair may already have changed.
    int(&channels)[2] = r.target(out);
    const int lo = static_cast<int>(setting.lo), hi = static_cast<int>(setting.hi);
    if (!parseChannelPair(value, hi, channels) || channels[0] < lo || channels[1] < lo) {
        return name + " must be two channel numbers from " + std::to_string(lo) + " to " + std::to_string(hi) +
               ", as in " + name + "=1,2";
    }
    if (channels[0] == channels[1]) {
        return name + " must name two different channels";
    }
    return {};
}

// A number as the documentation writes it: 1e-6 and 100e-6 rather than
// 1e-06 and 0.0001; plain below 1e6 otherwise.
std::string documentedNumber(double x) {
    char text[32];
    if (x != 0 && std::fabs(x) < 1e-3) {
        // Tries the exponents 3, 6, 9 and 12 until the number in front lies from 1 up to 1000.
        // 1e-8 gives 0.00001, then 0.01, then 10, so it is written 10e-9. Something too small for
        // all four falls through to the plain format below.
        for (int exponent = 3; exponent <= 12; exponent += 3) {
            std::snprintf(text, sizeof text, "%.6g", x * std::pow(10.0, exponent));
            // Judges the text as printed rather than the product, so rounding cannot mislead it:
            // 9.999999e-7 times 1e6 is just below 1 but prints as "1", and becomes 1e-6.
            const double mantissa = std::fabs(std::strtod(text, nullptr));
            if (mantissa >= 1 && mantissa < 1000) {
                return std::string(text) + "e-" + std::to_string(exponent);
            }
        }
    }
    std::snprintf(text, sizeof text, "%.6g", x);
    std::string s = text;
    // 1e+08 as 1e8.
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string exponent = s.substr(e + 1);
        const bool negative = exponent[0] == '-';
        // Drops the sign and the leading zeros together: "+08" becomes "8", and a minus is put
        // back on the next line. Some digit is always left, because `%.6g` uses an exponent only
        // below -4 or from 6 up.
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        s = s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
    }
    return s;
}

// Takes the settings by value because the accessors return non-const references and so need an
// object that may be changed.
std::string defaultText(const Setting& setting, SampleSettings defaults) {
    if (setting.fallback != nullptr) {
        return setting.fallback;
    }
    if (const auto* r = std::get_if<Number>(&setting.reading)) {
        return documentedNumber(r->target(defaults));
    }
    if (const auto* r = std::get_if<PerDetector>(&setting.reading)) {
        // The first detector's default stands for both in the documentation, so the two defaults
        // should be equal.
        return documentedNumber(r->target(defaults, 0));
    }
    if (const auto* r = std::get_if<Choice>(&setting.reading)) {
        return "`" + r->words[r->get(defaults)] + "`";
    }
    if (const auto* r = std::get_if<Count>(&setting.reading)) {
        return std::to_string(r->target(defaults));
    }
    // Seeds, paths, channel pairs and windows have no default that can be read off here. Their
    // rows give a `fallback` instead.
    return {};
}

// `rangeWord` is put between the limits, blanks included, so that the caller picks the wording:
// with " to " the detectors' row reads "0 to 255, two different".
std::string allowedText(const Setting& setting, const std::string& rangeWord) {
    const std::string range = documentedNumber(setting.lo) + rangeWord + documentedNumber(setting.hi);
    if (std::holds_alternative<Number>(setting.reading) || std::holds_alternative<PerDetector>(setting.reading) ||
        std::holds_alternative<Count>(setting.reading)) {
        return range;
    }
    if (std::holds_alternative<Whole64>(setting.reading)) {
        // The table's limits are 0, 0 for this kind: 2^64 - 1 has no exact double, so the range is
        // spelled out.
        return "0" + rangeWord + "2^64-1";
    }
    if (std::holds_alternative<ChannelNumbers>(setting.reading) ||
        std::holds_alternative<MicroWindow>(setting.reading)) {
        return range + ", two different";
    }
    // Choices and paths have no range; the words of a choice are explained in its help text.
    return {};
}

// The two-colour sample: given by any of its numbers; its other keys only
// with it; N never with it, since its numbers are per kind of molecule.
std::string settleTwoColour(const std::set<std::string>& seen, SampleSettings& out) {
    TwoColourSettings& c = out.twoColour;
    // Goes by the keys given and not by their values, so Ngreen=0 also switches the two-colour
    // sample on and then has to satisfy the sum below.
    c.on = seen.count("Ngreen") || seen.count("Nred") || seen.count("Nboth");
    if (!c.on) {
        for (const char* key : {"tauDgreen", "tauDred", "tauDboth", "brightnessGreen", "brightnessRed", "crosstalk"}) {
            if (seen.count(key)) {
                return std::string("'") + key +
                       "' belongs to the two-colour sample: give its numbers of molecules with Ngreen, Nred or Nboth";
            }
        }
        return {};
    }
    if (seen.count("N")) {
        return "N cannot be combined with Ngreen, Nred or Nboth: the two-colour sample counts each kind of molecule "
               "on its own";
    }
    if (out.source != SourceKind::kDiffusion) {
        return "Ngreen, Nred and Nboth go with source=diffusion only";
    }
    // Each number may be 0 by its own range, but at least one kind has to be there. The sum has
    // the same lower limit as N has in the one-colour sample.
    if (c.molecules[kGreenOnly] + c.molecules[kRedOnly] + c.molecules[kBothLabels] < 1e-3) {
        return "the two-colour sample needs molecules: Ngreen + Nred + Nboth must be at least 0.001";
    }
    const char* times[kLabelSpeciesCount] = {"tauDgreen", "tauDred", "tauDboth"};
    for (int i = 0; i < kLabelSpeciesCount; ++i) {
        // Borrowing has to wait until all words are read: in "Nred=1 tauD=1e-3" the time comes
        // after the number, and would be missed if it were copied while reading. `seen` decides,
        // so a value given explicitly stays even when it equals the default.
        if (!seen.count(times[i])) {
            c.diffusionTime[i] = out.diffusionTime;
        }
    }
    if (!seen.count("brightnessGreen")) {
        c.brightnessGreen = out.brightness;
    }
    if (!seen.count("brightnessRed")) {
        c.brightnessRed = out.brightness;
    }
    return {};
}

// The one-colour sample's second kind of molecule: given by N2, its other
// keys only with it; never beside the two-colour sample, whose kinds are its
// labels'.
std::string settleSecondKind(const std::set<std::string>& seen, SampleSettings& out) {
    SecondKindSettings& k = out.second;
    // N2=0 counts as given and so allows the keys that belong to it. `moleculeSpecies` later
    // leaves such an empty kind out.
    if (!seen.count("N2")) {
        for (const char* key : {"tauD2", "brightness2", "lifetime2"}) {
            if (seen.count(key)) {
                return std::string("'") + key +
                       "' belongs to the second kind of molecule: give its mean number with N2";
            }
        }
        return {};
    }
    // Reads a flag that `settleTwoColour` sets, so this function has to run after it.
    if (out.twoColour.on) {
        return "N2 cannot be combined with Ngreen, Nred or Nboth: the second kind of molecule belongs to the "
               "one-colour sample";
    }
    if (out.source != SourceKind::kDiffusion) {
        return "N2 goes with source=diffusion only";
    }
    if (!seen.count("tauD2")) {
        k.diffusionTime = out.diffusionTime;
    }
    if (!seen.count("brightness2")) {
        k.brightness = out.brightness;
    }
    return {};
}

// Pulsed excitation: given by laserPeriod, for the diffusion sample; its
// other keys only with it, the two-colour lifetimes only with that sample.
std::string settlePulses(const std::set<std::string>& seen, SampleSettings& out) {
    PulsedExcitation& p = out.pulses;
    // The key itself switches pulsed excitation on; the lifetimes and the other values have
    // defaults that mean nothing without it.
    p.on = seen.count("laserPeriod") > 0;
    if (!p.on) {
        for (const char* key : {"lifetime", "lifetimeGreen", "lifetimeRed", "lifetime2", "irfWidth", "scatter",
                                "laser2Delay", "laser1Excites", "laser2Excites"}) {
            if (seen.count(key)) {
                return std::string("'") + key +
                       "' belongs to pulsed excitation: give the lasers' period with laserPeriod";
            }
        }
        return {};
    }
    if (out.source != SourceKind::kDiffusion) {
        return "laserPeriod goes with source=diffusion only (source=pulsed is a test source of its own)";
    }
    // The one-colour sample has a single label, whose lifetime is the plain `lifetime`. The lines
    // below copy it to both labels, so code that reads the lifetime per label works for either
    // sample.
    if (!out.twoColour.on && (seen.count("lifetimeGreen") || seen.count("lifetimeRed"))) {
        return "lifetimeGreen and lifetimeRed belong to the two-colour sample: give lifetime for the one-colour sample";
    }
    if (!seen.count("lifetimeGreen")) {
        p.labelLifetime[kGreenLabel] = p.lifetime;
    }
    if (!seen.count("lifetimeRed")) {
        p.labelLifetime[kRedLabel] = p.lifetime;
    }
    if (!seen.count("lifetime2")) {
        p.lifetime2 = p.lifetime;
    }
    // Has to be set before the calls of `excitesLabel` further down, which treats the second laser
    // as absent while this is false.
    p.interleaved = seen.count("laser2Delay") > 0;
    if (!p.interleaved) {
        if (seen.count("laser2Excites")) {
            return "laser2Excites belongs to the second laser: give its delay with laser2Delay";
        }
        // With a single laser the check at the end is skipped: a label that laser 1 does not
        // excite is allowed there.
        return {};
    }
    if (!seen.count("laser1Excites")) {
        // A second laser changes the default of the first from both labels to green only, so that
        // the lasers can tell the labels apart without further keys.
        p.excites[0] = kExcitesGreen;
    }
    // Compares with the period after rounding to whole time steps, which is the one simulated. A
    // laserPeriod of 51 ns becomes 33 steps, 51.5625 ns, so a delay of 51.2 ns is still accepted.
    const double period = static_cast<double>(p.periodFine()) * kFineStepSeconds;
    if (!(p.laser2Delay < period)) {
        return "laser2Delay must be shorter than laserPeriod";
    }
    // A one-colour sample has label 0 only, so a laser set to red does not count for it, and the
    // check asks for a laser that excites green.
    const int labels = out.twoColour.on ? 2 : 1;
    for (int label = 0; label < labels; ++label) {
        if (!p.excitesLabel(0, label) && !p.excitesLabel(1, label)) {
            return std::string("laser1Excites and laser2Excites leave the ") +
                   (label == kGreenLabel ? "green" : "red") + " label without a laser";
        }
    }
    return {};
}

}  // namespace

// The period in whole steps of the time base, halves rounded away from zero: 25 ns is 16 steps. At
// least 2, so that a very short period cannot round to 0 or 1.
std::int64_t PulsedExcitation::periodFine() const {
    return std::max<std::int64_t>(2, std::llround(period * kFineStepsPerSecond));
}

// `laser` is 0 or 1, while the keys say laser1 and laser2. Without a second laser `excites[1]`
// still holds a value, which the first test keeps from having any effect.
bool PulsedExcitation::excitesLabel(int laser, int label) const {
    if (laser == 1 && !interleaved) {
        return false;
    }
    // The value is either the number of the one label excited or the extra value for both, so it
    // can be compared with the label directly.
    return excites[laser] == kExcitesBoth || excites[laser] == label;
}

// The expected counts per second on one detector (0 or 1). Dead time, afterpulses and gates do not
// enter, so it is the rate of the light itself and not of the recorded counts.
double meanRate(const SampleSettings& s, int detector) {
    switch (s.source) {
        case SourceKind::kConstant: return s.constantRate;
        case SourceKind::kPulsed: return 1.0 / s.period;
        case SourceKind::kFile: return 0;  // known only from the file
        case SourceKind::kDiffusion: break;
    }
    MoleculeSpecies species[kLabelSpeciesCount];
    const int count = moleculeSpecies(s, species);
    double fluorescence = 0;
    for (int i = 0; i < count; ++i) {
        fluorescence += species[i].molecules * species[i].brightness[detector];
    }
    // Only bright molecules emit, so the fluorescence is scaled by the bright share; the
    // background is not. Two molecules of 50 kHz with a dark share of 0.2 and 1 kHz of background
    // give 100000 * 0.8 + 1000 = 81000 Hz.
    return fluorescence * (1.0 - s.darkFraction) + s.background[detector];
}

// Fills `out` from the front with the kinds that are present and emit light, and returns how many.
// Entries from the count on are left as they were. Because the kinds are packed, a position in
// `out` does not say which label a kind carries.
int moleculeSpecies(const SampleSettings& s, MoleculeSpecies (&out)[kLabelSpeciesCount]) {
    if (!s.twoColour.on) {
        int count = 0;
        // Molecules without light would cost events and change no photon, so they are left out
        // here and in the event rate that is checked against the limit.
        if (s.brightness > 0) {
            // The fields are the number, the diffusion time, the brightness on each detector, the
            // red label's share of the counts on each detector, and whether this is the second
            // kind. Both detectors see a one-colour molecule equally.
            out[count++] = {s.molecules, s.diffusionTime, {s.brightness, s.brightness}, {0, 0}, false};
        }
        const SecondKindSettings& k = s.second;
        if (k.molecules > 0 && k.brightness > 0) {
            out[count++] = {k.molecules, k.diffusionTime, {k.brightness, k.brightness}, {0, 0}, true};
        }
        return count;
    }
    const TwoColourSettings& c = s.twoColour;
    const double green = c.brightnessGreen, red = c.brightnessRed, leak = c.crosstalk * green;
    // Rows follow the kinds' indices: green only, red only, both. The green label's crosstalk adds
    // to detector 2, while red gives nothing on detector 1. With green 100 kHz, red 50 kHz and
    // crosstalk 0.1 the rows are {100, 10}, {0, 50} and {100, 60} kHz.
    const double perDetector[kLabelSpeciesCount][2] = {{green, leak}, {0, red}, {green, red + leak}};
    int count = 0;
    for (int i = 0; i < kLabelSpeciesCount; ++i) {
        if (!(c.molecules[i] > 0) || !(perDetector[i][0] + perDetector[i][1] > 0)) {
            continue;
        }
        // What a green-only molecule gives on detector 2 is all crosstalk, so none of it counts as
        // red.
        const double redOnSecond = i == kGreenOnly ? 0 : red;
        const double second = perDetector[i][1];
        // The red share lets each photon on detector 2 be assigned to a label: for 50 kHz of red
        // in 60 kHz it is 0.833. The test for a positive rate avoids 0 / 0, as for green-only
        // molecules without crosstalk.
        out[count++] = {c.molecules[i],
                        c.diffusionTime[i],
                        {perDetector[i][0], second},
                        {0, second > 0 ? redOnSecond / second : 0},
                        false};
    }
    return count;
}

// Returns an empty string when the text is accepted, else the first problem found. After a problem
// `out` holds whatever had been read by then and is not fit for use.
std::string parseSampleSettings(const char* text, SampleSettings& out) {
    // Starts from the defaults, so an object used before carries nothing over. A null text asks
    // for just these.
    out = SampleSettings{};
    if (text == nullptr) {
        return {};
    }
    std::vector<std::string> words;
    if (!splitWords(text, words)) {
        return "a double quote is not closed";
    }
    std::set<std::string> seen;
    for (const std::string& word : words) {
        // Cuts at the first equals sign, so a path may contain further ones. A word that begins
        // with one has no key and is refused.
        const auto eq = word.find('=');
        if (eq == std::string::npos || eq == 0) {
            return "'" + word + "' is not of the form key=value";
        }
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        // Entered before the value is read, because `readValue` expects the present key among
        // those seen. The set also catches a key given twice, so the order of the words has no
        // influence on the result.
        if (!seen.insert(key).second) {
            return "'" + key + "' is given twice";
        }
        const Setting* setting = settingOf(key);
        if (setting == nullptr) {
            return "'" + key + "' is not a known setting";
        }
        const std::string problem = readValue(*setting, key, value, seen, out);
        if (!problem.empty()) {
            return "'" + word + "': " + problem;
        }
    }
    // The rules that tie settings together.
    const std::string twoColourProblem = settleTwoColour(seen, out);
    if (!twoColourProblem.empty()) {
        return twoColourProblem;
    }
    // The order of the three settle calls matters: this one and `settlePulses` read the two-colour
    // flag that the first call sets.
    const std::string secondKindProblem = settleSecondKind(seen, out);
    if (!secondKindProblem.empty()) {
        return secondKindProblem;
    }
    const std::string pulsesProblem = settlePulses(seen, out);
    if (!pulsesProblem.empty()) {
        return pulsesProblem;
    }
    if (out.source == SourceKind::kFile && out.file.empty()) {
        return "source=file needs file=PATH";
    }
    // Asks for the keys and not for their values, so that start=0 is refused with a simulated
    // source although it equals a value the settings could have anyway.
    if (out.source != SourceKind::kFile && (seen.count("file") || seen.count("detectors") || seen.count("start"))) {
        return "file, detectors and start go with source=file only";
    }
    if (out.source != SourceKind::kFile && (out.gated[0] || out.gated[1])) {
        return "gate, gate1 and gate2 go with source=file only: they gate a T3 file's micro times";
    }
    if (out.source != SourceKind::kFile && !out.filters.empty()) {
        return "filters go with source=file only: they weigh a T3 file's photons by their micro times";
    }
    if (!out.record.empty() && out.source == SourceKind::kFile) {
        return "record goes with the simulated sources only: a file replayed is its own recording";
    }
    if (seen.count("parts")) {
        // `parts` is read as a floating-point number like its neighbours in the table, so 2.5
        // passes its range and has to be caught here.
        if (out.parts != std::floor(out.parts)) {
            return "parts must be a whole number from 1 to 10000";
        }
        if (out.pace != PaceKind::kFast || !seen.count("duration")) {
            return "parts goes with pace=fast and a duration only";
        }
        // Each part is a measurement of its own and so keeps the lower limit that `duration` has:
        // 1e-3 s in 1000 parts is just allowed.
        if (out.duration / out.parts < 1e-6) {
            return "parts must leave each part at least 1e-6 s of the duration";
        }
    }
    if (out.pace == PaceKind::kFast && out.clock == ClockKind::kVirtualSteps) {
        return "pace=fast cannot be combined with clock=virtual";
    }
    for (int d = 0; d < 2; ++d) {
        // Single settings within their ranges can still add up to too much: 10000 molecules of 100
        // kHz make 1e9 Hz. This runs after the settle calls, since it uses the brightness values
        // they borrow.
        if (meanRate(out, d) > kMaxRate) {
            return "the mean count rate of a detector would exceed 1e+08 Hz";
        }
    }
    if (moleculeEventRate(out) > kMaxMoleculeEvents) {
        return "the sample would need more than 1e+09 molecule events per second: "
               "fewer molecules (N), a longer tauD or a longer darkTime";
    }
    return {};
}

// Puts the defaults that `text` does not replace in front of it. The result is meant for
// `parseSampleSettings`, which refuses repeated keys, so an overridden default must be dropped and
// not merely followed by the new value.
std::string withDefaultSettings(const std::string& text, const std::string& defaults) {
    std::vector<std::string> given, fallback;
    // With an unclosed quote on either side the text comes back unchanged: faulty defaults are
    // ignored as a whole, and a faulty text is left for the parser to report.
    if (defaults.empty() || !splitWords(defaults, fallback) || !splitWords(text, given)) {
        return text;
    }
    // Keys that settle one thing together: a text that gives one of them
    // replaces the defaults of all (pace=fast with a default clock=virtual
    // would be refused; background1 beside a default background too).
    // Only a per-detector key groups with its name (background1 with
    // background): N2 is a key of its own, not N's for a detector.
    const auto group = [](const std::string& key) -> std::string {
        if (key == "clock" || key == "pace") {
            return "clock";
        }
        const Setting* setting = settingOf(key);
        // background1 and background2 both map to "background", so giving one of them drops the
        // defaults of both detectors. An unknown key forms a group of its own and stays in, for
        // the parser to refuse.
        return setting != nullptr ? std::string(setting->name) : key;
    };
    std::set<std::string> groups;
    for (const std::string& word : given) {
        // A word without an equals sign is taken whole, as `substr` accepts the npos that `find`
        // returns.
        groups.insert(group(word.substr(0, word.find('='))));
    }
    std::string combined;
    for (const std::string& word : fallback) {
        // Defaults "clock=virtual step=0.5 seed=7" with the text "pace=fast seed=1" keep only the
        // step: the clock falls to pace and the seed is replaced.
        if (!groups.count(group(word.substr(0, word.find('='))))) {
            // Quoted whole, so that a value with blanks stays one word.
            combined += "\"" + word + "\" ";
        }
    }
    return combined + text;
}

// Writes the settings as a start text, with `seed` as the seed in place of the one in the
// settings. Borrowed values are written out as numbers, so the text no longer depends on the
// borrowing.
std::string settingsTextOf(const SampleSettings& s, std::uint64_t seed) {
    const std::set<std::string> twoColourKeys = {
        "Ngreen", "Nred", "Nboth", "tauDgreen", "tauDred", "tauDboth", "brightnessGreen", "brightnessRed", "crosstalk"};
    const std::set<std::string> pulseKeys = {"laserPeriod",   "lifetime",     "lifetimeGreen", "lifetimeRed",
                                             "lifetime2",     "irfWidth",     "scatter",       "laser2Delay",
                                             "laser1Excites", "laser2Excites"};
    const std::set<std::string> secondKindKeys = {"N2", "tauD2", "brightness2", "lifetime2"};
    const std::set<std::string> fileKeys = {"file", "detectors", "start"};
    std::string text;
    const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
    const auto number = [](double x) {
        char digits[32];
        // 17 significant digits are enough for any double to read back as exactly the same value;
        // 0.1 appears as 0.10000000000000001.
        std::snprintf(digits, sizeof digits, "%.17g", x);
        return std::string(digits);
    };
    // The accessors need an object that may be changed. Nothing is written through them here.
    SampleSettings copy = s;
    for (const Setting& setting : settings()) {
        const std::string name = setting.name;
        // Leaves out the keys the parser would refuse beside the others, such as N in a two-colour
        // sample or the lifetimes without pulses, and optional ones that are not set. lifetime2 is
        // in two of the sets, since it needs both pulses and a second kind. A new key with a
        // condition in the settle functions needs its counterpart here.
        if (name == "record" || name == "seed" || (twoColourKeys.count(name) && !s.twoColour.on) ||
            (name == "N" && s.twoColour.on) || (pulseKeys.count(name) && !s.pulses.on) ||
            ((name == "lifetimeGreen" || name == "lifetimeRed") && !s.twoColour.on) ||
            (secondKindKeys.count(name) && !(s.second.molecules > 0)) ||
            ((name == "laser2Delay" || name == "laser2Excites") && !s.pulses.interleaved) ||
            (fileKeys.count(name) && s.source != SourceKind::kFile) || (name == "filters" && s.filters.empty()) ||
            (name == "duration" && !(s.duration > 0)) || (name == "parts" && !(s.parts > 0))) {
            continue;
        }
        if (const auto* r = std::get_if<Number>(&setting.reading)) {
            add(name + "=" + number(r->target(copy)));
        } else if (const auto* r = std::get_if<PerDetector>(&setting.reading)) {
            // Always written per detector, because the two values may differ and the plain name
            // cannot stand beside the numbered ones.
            add(name + "1=" + number(r->target(copy, 0)));
            add(name + "2=" + number(r->target(copy, 1)));
        } else if (const auto* r = std::get_if<Choice>(&setting.reading)) {
            add(name + "=" + r->words[static_cast<std::size_t>(r->get(copy))]);
        } else if (const auto* r = std::get_if<Count>(&setting.reading)) {
            add(name + "=" + std::to_string(r->target(copy)));
        } else if (const auto* r = std::get_if<Path>(&setting.reading)) {
            // The quotes keep a path with blanks in one word. A path that came through
            // `splitWords` holds no quote that could end them early.
            add(name + "=\"" + r->target(copy) + "\"");
        } else if (const auto* r = std::get_if<MicroWindow>(&setting.reading)) {
            for (int d = 0; d < 2; ++d) {
                // A detector without a gate is left out: its stored times carry no meaning, and
                // writing them would switch the gate on when the text is read.
                if (r->given(copy, d)) {
                    add(name + std::to_string(d + 1) + "=" + number(r->target(copy, d)[0]) + "," +
                        number(r->target(copy, d)[1]));
                }
            }
        } else if (const auto* r = std::get_if<ChannelNumbers>(&setting.reading)) {
            const int(&channels)[2] = r->target(copy);
            // Channels read from a text are 0 or more, so a negative first one marks that none
            // were chosen, and the key is left out.
            if (channels[0] >= 0) {
                add(name + "=" + std::to_string(channels[0]) + "," + std::to_string(channels[1]));
            }
        }
    }
    // The loop skips the seed, and its kind has no branch there, so this is the one place where it
    // is written.
    add("seed=" + std::to_string(seed));
    return text;
}

// One row per setting in table order, and a second one for the numbered keys of a per-detector
// setting. `rangeWord` goes between the limits, as in `allowedText`.
std::vector<SettingDescription> describeSettings(const std::string& rangeWord) {
    const SampleSettings defaults;
    std::vector<SettingDescription> rows;
    for (const Setting& setting : settings()) {
        SettingDescription row;
        row.keys = {setting.name};
        row.meaning = setting.help;
        row.unit = setting.unit;
        row.defaultValue = defaultText(setting, defaults);
        row.allowed = allowedText(setting, rangeWord);
        if (std::holds_alternative<PerDetector>(setting.reading) ||
            std::holds_alternative<MicroWindow>(setting.reading)) {
            // The general row is stored first; then the same object gets new keys and a new
            // meaning and is stored again below, keeping unit, default and range. So background
            // yields one row for `background` and one for `background1` and `background2`.
            rows.push_back(row);
            const std::string name = setting.name;
            row.keys = {name + "1", name + "2"};
            row.meaning = "the same for detector 1 or 2 alone, not with `" + name + "`";
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace virtual_correlator
