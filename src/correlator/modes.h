// The correlator's three modes: what selects each, how the library is
// initialised for it, the shape of its correlation and its lag axis. The one
// table every part of the module, the virtual correlator, the tests and the
// benchmarks read.
#pragma once

#include <cstdint>

#include "interface/vendor_contract.h"

// The first lag and the spacing of the first block: one eighth of a 12.5 ns
// tick.
constexpr double kFirstLagStep = kFineStepSeconds;

template <int L>
struct LagAxisTable {
    double seconds[L];
};

// The lag times of a layout of L lags, k per stage: 2k steps of the first
// spacing, then stages of k whose spacing doubles. Each value is the running
// sum after its addition, rounded to double at every addition as the
// correlator's own channel times are.
template <int L, int k>
constexpr LagAxisTable<L> sumLagAxis() {
    LagAxisTable<L> table{};
    double t = 0.0;
    double step = kFirstLagStep;
    int row = 0;
    for (int j = 0; j < 2 * k; ++j) {
        t += step;
        table.seconds[row++] = t;
    }
    for (int stage = 0; stage < L / k - 2; ++stage) {
        step *= 2.0;
        for (int j = 0; j < k; ++j) {
            t += step;
            table.seconds[row++] = t;
        }
    }
    return table;
}

// Summed by the compiler in plain double arithmetic. At run time the sum
// would cost a dependent chain of additions per call, and an x87 unit would
// carry it in extended precision between additions.
inline constexpr LagAxisTable<1120> kSingleLagAxis = sumLagAxis<1120, 32>();
inline constexpr LagAxisTable<624> kDualLagAxis = sumLagAxis<624, 16>();
inline constexpr LagAxisTable<288> kQuadLagAxis = sumLagAxis<288, 8>();

// The input channels (0 or 1) that feed one correlation column,
// <n_direct(t) n_delayed(t + tau)>: the column labelled chAxchB has channel
// A direct and channel B delayed.
struct ColumnChannels {
    int direct;
    int delayed;
};

// The start's kind: which columns a mode correlates.
enum CorrelationKind { kKindAuto = 0, kKindCross = 1, kKindCount = 2 };

inline constexpr int kMostColumns = 4;

struct CorrelatorMode {
    const char* name;
    std::uint8_t letter;     // the mode letter; its upper case selects it too
    int initializationCode;  // passed to _USBInitialize
    int columns;             // correlation columns
    int lags;                // rows per column
    int lagsPerStage;
    const double* lagAxis;  // lags values, in seconds
    // The first `columns` entries, per kind; the MATLAB side's copy of this
    // table, matlab/+kv/+device/facts.m, is held to it by a check.
    ColumnChannels columnChannels[kKindCount][kMostColumns];
};

// Mode letters: 0 while the correlator is not initialised.
constexpr std::uint8_t kModeNone = 0;

inline constexpr ColumnChannels kChannel1Auto{0, 0}, kChannel2Auto{1, 1}, kCross12{0, 1}, kCross21{1, 0};

// One mode a line; its columns for auto, then for cross.
// clang-format off
inline constexpr CorrelatorMode kCorrelatorModes[] = {
    {"single", 's', kInitializeSingle, 1, 1120, 32, kSingleLagAxis.seconds,
     {{kChannel1Auto},
      {kCross12}}},
    {"dual", 'd', kInitializeDual, 2, 624, 16, kDualLagAxis.seconds,
     {{kChannel1Auto, kChannel2Auto},
      {kCross12, kCross21}}},
    {"quad", 'q', kInitializeQuad, 4, 288, 8, kQuadLagAxis.seconds,
     {{kChannel1Auto, kChannel2Auto, kCross12, kCross21},
      {kCross12, kCross21, kChannel1Auto, kChannel2Auto}}},
};
// clang-format on
inline constexpr int kModeCount = sizeof kCorrelatorModes / sizeof kCorrelatorModes[0];
// The mode any command starts in when none is set.
inline constexpr const CorrelatorMode& kSingleMode = kCorrelatorModes[0];

// The mode of a mode letter, or null (kModeNone and any other byte).
constexpr const CorrelatorMode* modeOfLetter(std::uint8_t letter) {
    for (const CorrelatorMode& mode : kCorrelatorModes) {
        if (mode.letter == letter) {
            return &mode;
        }
    }
    return nullptr;
}

// The mode a command code selects ('s' or 'S', ...), or null.
constexpr const CorrelatorMode* modeSelectedBy(int code) {
    for (const CorrelatorMode& mode : kCorrelatorModes) {
        if (code == mode.letter || code == mode.letter - 'a' + 'A') {
            return &mode;
        }
    }
    return nullptr;
}

// The mode _USBInitialize sets up for an initialisation code, or null.
constexpr const CorrelatorMode* modeOfInitializationCode(int code) {
    for (const CorrelatorMode& mode : kCorrelatorModes) {
        if (mode.initializationCode == code) {
            return &mode;
        }
    }
    return nullptr;
}

// Every layout fits the buffers a readout fills, and the stages tile the lags.
constexpr bool fitsTheReadout(const CorrelatorMode& mode) {
    return mode.columns <= kMostColumns && mode.columns * mode.lags <= kCorrelationCapacity &&
           mode.lags <= kLagWeightCapacity && mode.lags % mode.lagsPerStage == 0 && mode.lags / mode.lagsPerStage >= 2;
}
static_assert(fitsTheReadout(kCorrelatorModes[0]) && fitsTheReadout(kCorrelatorModes[1]) &&
              fitsTheReadout(kCorrelatorModes[2]));
