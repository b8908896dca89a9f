// Lifetime filters through the correlator: a recording of the two-kind pulsed
// sample replayed with the `filters` key in quad mode gives the filtered
// theory in every column (filtered_correlation_tests.cpp holds the theory to
// photons weighed in the test), and without filters the mixture's own
// correlation. Recordings are written on POSIX systems only.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "correlation_theory.h"
#include "lifetime_filter_theory.h"
#include "photon_file.h"
#include "photon_file_writers.h"
#include "photon_source.h"
#include "ptu_recording.h"
#include "sample_settings.h"
#include "two_kind_filtering.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::Photon;
using virtual_correlator::PhotonSource;
using virtual_correlator::SampleSettings;

// A recording of the sample (made once), replayed with the filters, written
// as the file the `filters` key reads, in quad mode: every column against the
// theory; and without filters, the detectors' own correlation.
const std::string& twoKindsRecording() {
    // Removed when the test program ends.
    struct TemporaryFile {
        std::string path;
        ~TemporaryFile() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    };
    static const TemporaryFile recorded{[] {
        const std::string p = temporaryPath("two-kinds.ptu");
        std::filesystem::remove(p);
        const TwoKinds sample;
        SampleSettings settings;
        EXPECT_EQ(virtual_correlator::parseSampleSettings(sample.settingsText().c_str(), settings), "");
        std::string reason;
        auto recording =
            virtual_correlator::PtuRecording::create(p, settings.pulses.periodFine(), sample.settingsText(), reason);
        EXPECT_TRUE(recording) << reason;
        if (!recording) {
            return p;
        }
        PhotonSource source(settings, 8117);
        std::vector<Photon> photons;
        const std::int64_t end = std::llround(kFilteredDuration / kFineBin), piece = std::llround(0.05 / kFineBin);
        for (std::int64_t t = piece; t <= end; t += piece) {
            photons.clear();
            source.emitUntil(t, photons);
            EXPECT_TRUE(recording->write(photons.data(), photons.size())) << recording->problem();
        }
        EXPECT_TRUE(recording->finish(end)) << recording->problem();
        return p;
    }()};
    return recorded.path;
}

void expectReplay(const FilterCase& c) {
    const TwoKinds sample;
    const std::string& path = twoKindsRecording();
    std::string reason;
    const auto file = virtual_correlator::PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    const double step = file->microResolution();
    ASSERT_NEAR(step, kFilterMicroStep, 1e-6 * kFilterMicroStep);
    ASSERT_EQ(std::lround(kPeriod / step), kMicroPerPeriod);
    const FilteredSample theory = sample.filtered(c.assumed, step);
    std::string text = "source=file pace=fast file=\"" + path + "\"";
    if (c.assumed[0] > 0) {
        const std::string filters = temporaryPath(std::string("filters-") + c.name + ".txt");
        ASSERT_TRUE(writeFiltersFile(filters, step, theory.filter));
        text += " filters=\"" + filters + "\"";
    }
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, text);
    DeviceReadout r;
    for (int i = 0; i < 6000; ++i) {
        r = dev.read();
        ASSERT_TRUE(r.ok) << "the start was refused: " << text;
        if (r.scalar >= static_cast<float>(kFilteredDuration) * 0.999f) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    dev.stop();
    ASSERT_GE(r.scalar, static_cast<float>(kFilteredDuration) * 0.999f) << "the replay did not reach the file's end";
    const std::vector<double> axis = lagAxis(kQuadMode);
    expectColumns(
        c, sample, theory,
        [&](int col) {
            std::vector<Row> rows;
            for (int i = 0; i < kQuadMode.lags; ++i) {
                rows.push_back({axis[static_cast<std::size_t>(i)], channelWidth(axis, static_cast<std::size_t>(i)),
                                normalised(r, kQuadMode, col, i)});
            }
            return rows;
        },
        "replayed");
}

// The recording and the comparison on their own: the replay without filters
// is the general formula with weights 1 on each detector's own channel.
TEST(UnfilteredReplay, GivesTheMixturesCorrelation) { expectReplay(kNoFilters); }

class FilteredReplay : public ::testing::TestWithParam<FilterCase> {};

// The `filters` key: input channel k is component k.
TEST_P(FilteredReplay, GivesTheFilteredTheoryInEveryColumn) { expectReplay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Filters, FilteredReplay, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
