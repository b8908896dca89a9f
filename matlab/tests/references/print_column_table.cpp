// Prints the correlator's facts as the C++ side holds them, one per line,
// for the measurement layer's own copy to be held to:
//   fact <name> <value>                    the facts of device_constants.h
//   mode <name> <letter> <columns> <lags> <lags per stage>
//   <mode> <auto|cross> <label> ...        its columns, labelled as the
//                                          layer writes them (chAxchB:
//                                          channel A direct, B delayed)
//   channels <mode> <auto|cross> <A> <B> ...  the same as numbers, 1 or 2
#include <cstdio>

#include "correlator/modes.h"
#include "interface/device_constants.h"
#include "interface/vendor_contract.h"

int main() {
    std::printf("fact tick %.17g\n", kTickSeconds);
    std::printf("fact binTicks %d %d\n", static_cast<int>(kFewestBinTicks), static_cast<int>(kMostBinTicks));
    std::printf("fact traceWindow %.17g\n", kTraceWindowSeconds);
    std::printf("fact traceLength %d\n", static_cast<int>(kTraceCapacity));
    std::printf("fact histogramBins %d\n", static_cast<int>(kHistogramBins));
    std::printf("fact libraryFile %s\n", kInterfaceFileName);
    const char* const kinds[kKindCount] = {"auto", "cross"};
    for (const CorrelatorMode& mode : kCorrelatorModes) {
        std::printf("mode %s %c %d %d %d\n", mode.name, mode.letter, mode.columns, mode.lags, mode.lagsPerStage);
        for (int kind = 0; kind < kKindCount; ++kind) {
            std::printf("%s %s", mode.name, kinds[kind]);
            for (int c = 0; c < mode.columns; ++c) {
                const ColumnChannels& channels = mode.columnChannels[kind][c];
                std::printf(" ch%dxch%d", channels.direct + 1, channels.delayed + 1);
            }
            std::printf("\nchannels %s %s", mode.name, kinds[kind]);
            for (int c = 0; c < mode.columns; ++c) {
                const ColumnChannels& channels = mode.columnChannels[kind][c];
                std::printf(" %d %d", channels.direct + 1, channels.delayed + 1);
            }
            std::printf("\n");
        }
    }
    return 0;
}
