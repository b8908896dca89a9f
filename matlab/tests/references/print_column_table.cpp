// Prints the correlator's own table of columns, one line per mode and kind:
// "<mode> <auto|cross> <label> ...", the labels as the measurement layer
// writes them (chAxchB: channel A direct, channel B delayed).
#include <cstdio>

#include "correlator/modes.h"

int main() {
    const char* const kinds[kKindCount] = {"auto", "cross"};
    for (const CorrelatorMode& mode : kCorrelatorModes) {
        for (int kind = 0; kind < kKindCount; ++kind) {
            std::printf("%s %s", mode.name, kinds[kind]);
            for (int c = 0; c < mode.columns; ++c) {
                const ColumnChannels& channels = mode.columnChannels[kind][c];
                std::printf(" ch%dxch%d", channels.direct + 1, channels.delayed + 1);
            }
            std::printf("\n");
        }
    }
    return 0;
}
