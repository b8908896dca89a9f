// One full readout's conversion per mode (normalisation, trace, histogram and
// lag axis into preallocated storage) beside a memcpy of as many output
// bytes. Prints both and their ratio; the goal is within 2x of the copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "correlator/modes.h"
#include "results/conversions.h"
#include "interface/vendor_contract.h"

namespace {

using Mode = CorrelatorMode;
const CorrelatorMode* const kModes = kCorrelatorModes;

// Both channels carry data: the larger of the two conversions.
size_t outputBytes(const Mode& mode) {
    return (static_cast<size_t>(mode.columns) * mode.lags + 512 * 2 + 4096 + mode.lags) * sizeof(double);
}

// In static storage, as the module's own record is.
ReadoutRecord readout;

void fillReadout() {
    for (int k = 0; k < kCorrelationCapacity; ++k) {
        readout.numerator[k] = 1000.0 + k;
        readout.denomFirst[k] = 30.0 + k;
        readout.denomSecond[k] = 31.0 + k;
    }
    for (int i = 0; i < kLagWeightCapacity; ++i) {
        readout.lagWeight[i] = 1e6 - i;
    }
    for (int i = 0; i < kTraceCapacity; ++i) {
        readout.trace[0][i] = static_cast<float>(5000 + i);
        readout.trace[1][i] = static_cast<float>(4000 + i);
    }
    for (int j = 0; j < kHistogramBins; ++j) {
        readout.histogram[0][j] = j % 97;
        readout.histogram[1][j] = (kHistogramBins + j) % 97;
    }
}

void convert(benchmark::State& state) {
    const Mode& mode = kModes[state.range(0)];
    std::vector<double> correlation(static_cast<size_t>(mode.columns) * mode.lags);
    std::vector<double> trace(1024), histogram(4096), lags(static_cast<size_t>(mode.lags));
    fillReadout();
    for (auto _ : state) {
        normalizeCorrelation(correlation.data(), readout, mode);
        scaleTrace(trace.data() + 512, readout.trace[1], 512);
        scaleTrace(trace.data(), readout.trace[0], 512);
        copyHistogram(histogram.data(), readout, 4096);
        buildLagAxis(lags.data(), mode);
        benchmark::DoNotOptimize(correlation.data());
        benchmark::DoNotOptimize(trace.data());
        benchmark::DoNotOptimize(histogram.data());
        benchmark::DoNotOptimize(lags.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outputBytes(mode)));
    state.SetLabel(mode.name);
}

void copy(benchmark::State& state) {
    const Mode& mode = kModes[state.range(0)];
    const size_t bytes = outputBytes(mode);
    std::vector<char> source(bytes, 1), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetLabel(mode.name);
}

BENCHMARK(convert)->DenseRange(0, kModeCount - 1);
BENCHMARK(copy)->DenseRange(0, kModeCount - 1);

// Collects each run's time per iteration so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const int mode = run.run_name.args.back() - '0';
            (name.rfind("convert", 0) == 0 ? convertNs : copyNs)[mode] = run.GetAdjustedRealTime();
        }
    }
    void printRatios() const {
        std::printf("\n%-8s %14s %14s %14s %8s\n", "mode", "output bytes", "convert ns", "memcpy ns", "ratio");
        for (int m = 0; m < 3; ++m) {
            std::printf("%-8s %14zu %14.1f %14.1f %8.2f\n", kModes[m].name, outputBytes(kModes[m]), convertNs[m],
                        copyNs[m], convertNs[m] / copyNs[m]);
        }
        std::printf("goal: ratio within 2.00 of the copy\n");
    }

  private:
    double convertNs[3] = {};
    double copyNs[3] = {};
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
