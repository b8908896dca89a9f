// Which detectors feed each correlation column, as the virtual correlator's
// documentation gives them: channel A direct, channel B delayed.
#pragma once

#include <vector>

#include "multi_tau_correlator.h"

inline std::vector<ColumnChannels> documentedColumns(int columns, int kind) {
    const ColumnChannels auto1{0, 0}, auto2{1, 1}, cross12{0, 1}, cross21{1, 0};
    switch (columns) {
        case 1: return {kind == 0 ? auto1 : cross12};
        case 2:
            return kind == 0 ? std::vector<ColumnChannels>{auto1, auto2}
                             : std::vector<ColumnChannels>{cross12, cross21};
        default:
            return kind == 0 ? std::vector<ColumnChannels>{auto1, auto2, cross12, cross21}
                             : std::vector<ColumnChannels>{cross12, cross21, auto1, auto2};
    }
}
