// The start text: every refusal word for word, and what an accepted text
// sets. The messages reach users on the standard error stream and in the
// message file, so they are pinned here.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using namespace virtual_correlator;

struct Refusal {
    const char* text;
    const char* reason;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class SettingsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SettingsRefusal, GiveTheirReason) {
    SampleSettings s;
    EXPECT_EQ(GetParam().reason, parseSampleSettings(GetParam().text, s)) << GetParam().text;
}

const Refusal kRefusals[] = {
    {"a \"b", "a double quote is not closed"},
    {"N", "'N' is not of the form key=value"},
    {"=3", "'=3' is not of the form key=value"},
    {"N=1 N=2", "'N' is given twice"},
    {"N=1 foo=2 foo=3", "'foo' is not a known setting"},
    {"foo=1", "'foo' is not a known setting"},
    {"background3=1", "'background3' is not a known setting"},
    {"N1=1", "'N1' is not a known setting"},
    {"source=laser", "'source=laser': source must be diffusion, constant, pulsed or file"},
    {"clock=cpu", "'clock=cpu': clock must be wall or virtual"},
    {"pace=slow", "'pace=slow': pace must be clock or fast"},
    {"file=", "'file=': file needs a path (in double quotes when it holds blanks)"},
    {"detectors=1", "'detectors=1': detectors must be two channel numbers from 0 to 255, as in detectors=1,2"},
    {"detectors=1,256", "'detectors=1,256': detectors must be two channel numbers from 0 to 255, as in detectors=1,2"},
    {"detectors=a,2", "'detectors=a,2': detectors must be two channel numbers from 0 to 255, as in detectors=1,2"},
    {"detectors=3,3", "'detectors=3,3': detectors must name two different channels"},
    {"threads=0", "'threads=0': threads must be 1, 2, 3 or 4"},
    {"threads=5", "'threads=5': threads must be 1, 2, 3 or 4"},
    {"threads=two", "'threads=two': threads must be 1, 2, 3 or 4"},
    {"seed=-1", "'seed=-1': seed must be a whole number from 0 to 18446744073709551615"},
    {"seed=18446744073709551616",
     "'seed=18446744073709551616': seed must be a whole number from 0 to 18446744073709551615"},
    {"seed=", "'seed=': seed must be a whole number from 0 to 18446744073709551615"},
    {"N=abc", "'N=abc': N needs a number"},
    {"N=", "'N=': N needs a number"},
    {"N=inf", "'N=inf': N needs a number"},
    {"N=nan", "'N=nan': N needs a number"},
    {"N=2x", "'N=2x': N needs a number"},
    {"N=0", "'N=0': N must be between 0.001 and 10000"},
    {"tauD=11", "'tauD=11': tauD must be between 1e-08 and 10"},
    {"kappa=0.01", "'kappa=0.01': kappa must be between 0.1 and 1000"},
    {"brightness=-1", "'brightness=-1': brightness must be between 0 and 1e+08"},
    {"darkFraction=1", "'darkFraction=1': darkFraction must be between 0 and 0.99"},
    {"darkTime=2", "'darkTime=2': darkTime must be between 1e-09 and 1"},
    {"rate=2e8", "'rate=2e8': rate must be between 0 and 1e+08"},
    {"period=1e-9", "'period=1e-9': period must be between 1.5625e-09 and 10"},
    {"step=0", "'step=0': step must be between 1e-06 and 3600"},
    {"delay2=1", "'delay2=1': delay2 must be between -0.001 and 0.001"},
    {"background1=-1", "'background1=-1': background1 must be between 0 and 1e+08"},
    {"background=x", "'background=x': background needs a number"},
    {"deadTime=1e-3", "'deadTime=1e-3': deadTime must be between 0 and 0.0001"},
    {"afterpulsing1=0.6", "'afterpulsing1=0.6': afterpulsing1 must be between 0 and 0.5"},
    {"afterpulseTime2=1", "'afterpulseTime2=1': afterpulseTime2 must be between 1e-09 and 0.001"},
    {"background=5 background1=3", "'background1=3': background cannot be combined with background1 or background2"},
    {"deadTime2=1e-6 deadTime=1e-6", "'deadTime=1e-6': deadTime cannot be combined with deadTime1 or deadTime2"},
    {"background1=1e9 background=2", "'background1=1e9': background1 must be between 0 and 1e+08"},
    {"source=file", "source=file needs file=PATH"},
    {"file=x.ptu", "file, detectors and start go with source=file only"},
    {"detectors=1,2", "file, detectors and start go with source=file only"},
    {"start=1", "file, detectors and start go with source=file only"},
    {"source=file file=x start=-1", "'start=-1': start must be between 0 and 1e+09"},
    {"duration=0", "'duration=0': duration must be between 1e-06 and 1e+09"},
    {"pace=fast clock=virtual", "pace=fast cannot be combined with clock=virtual"},
    {"brightness=1e8", "the mean count rate of a detector would exceed 1e+08 Hz"},
    {"source=pulsed period=1.5625e-9", "the mean count rate of a detector would exceed 1e+08 Hz"},
    {"N=10000 tauD=1e-8 brightness=1",
     "the sample would need more than 1e+09 molecule events per second: fewer molecules (N), a longer tauD or a "
     "longer darkTime"},
};
INSTANTIATE_TEST_SUITE_P(Texts, SettingsRefusal, ::testing::ValuesIn(kRefusals));

TEST(SettingsAccepted, SetWhatTheyName) {
    SampleSettings s;
    ASSERT_EQ("", parseSampleSettings("N=0.5 tauD=50e-6 kappa=3 brightness=1000 background1=5 background2=6 "
                                      "darkFraction=0.2 darkTime=2e-6 seed=18446744073709551615 clock=virtual step=1 "
                                      "threads=2 deadTime=1e-7 afterpulsing2=0.1 afterpulseTime1=2e-6 delay2=-1e-6",
                                      s));
    EXPECT_EQ(SourceKind::kDiffusion, s.source);
    EXPECT_EQ(0.5, s.molecules);
    EXPECT_EQ(50e-6, s.diffusionTime);
    EXPECT_EQ(3, s.structure);
    EXPECT_EQ(1000, s.brightness);
    EXPECT_EQ(5, s.background[0]);
    EXPECT_EQ(6, s.background[1]);
    EXPECT_EQ(0.2, s.darkFraction);
    EXPECT_EQ(2e-6, s.darkTime);
    EXPECT_TRUE(s.seedGiven);
    EXPECT_EQ(UINT64_MAX, s.seed);
    EXPECT_EQ(ClockKind::kVirtualSteps, s.clock);
    EXPECT_EQ(1, s.step);
    EXPECT_EQ(2, s.threads);
    EXPECT_EQ(1e-7, s.detectors.detector[0].deadTime);
    EXPECT_EQ(1e-7, s.detectors.detector[1].deadTime);
    EXPECT_EQ(0, s.detectors.detector[0].afterpulseProbability);
    EXPECT_EQ(0.1, s.detectors.detector[1].afterpulseProbability);
    EXPECT_EQ(2e-6, s.detectors.detector[0].afterpulseTime);
    EXPECT_EQ(1e-6, s.detectors.detector[1].afterpulseTime);
    EXPECT_EQ(-1e-6, s.detectors.delay2);

    ASSERT_EQ("", parseSampleSettings(
                      "source=file file=\"C:\\My data\\run 1.ptu\" detectors=3,4 pace=fast start=2.5 duration=0.5", s));
    EXPECT_EQ(2.5, s.fileStart);
    EXPECT_EQ(0.5, s.duration);
    EXPECT_EQ(SourceKind::kFile, s.source);
    EXPECT_EQ("C:\\My data\\run 1.ptu", s.file);
    EXPECT_EQ(3, s.fileChannels[0]);
    EXPECT_EQ(4, s.fileChannels[1]);
    EXPECT_EQ(PaceKind::kFast, s.pace);
    EXPECT_FALSE(s.seedGiven);

    ASSERT_EQ("", parseSampleSettings("source=pulsed period=20e-9 background=7", s));
    EXPECT_EQ(SourceKind::kPulsed, s.source);
    EXPECT_EQ(20e-9, s.period);
    EXPECT_EQ(7, s.background[0]);
    EXPECT_EQ(7, s.background[1]);

    ASSERT_EQ("", parseSampleSettings("  source=constant\trate=5  ", s));
    EXPECT_EQ(SourceKind::kConstant, s.source);
    EXPECT_EQ(5, s.constantRate);
}

TEST(SettingsAccepted, NoTextGivesTheDefaults) {
    for (const char* text : {static_cast<const char*>(nullptr), "", "   "}) {
        SampleSettings s;
        s.molecules = 7;
        ASSERT_EQ("", parseSampleSettings(text, s));
        EXPECT_EQ(2.0, s.molecules);
        EXPECT_EQ(100e-6, s.diffusionTime);
        EXPECT_EQ(4, s.threads);
        EXPECT_FALSE(s.seedGiven);
    }
}

// Defaults from the environment go under the start text: its own keys win,
// quoted values stay whole, and defaults that do not split are left out.
TEST(DefaultSettings, GoUnderTheStartText) {
    struct Case {
        const char* text;
        const char* defaults;
        double molecules;
        ClockKind clock;
        double step;
        const char* file;
    } cases[] = {
        {"N=3", "clock=virtual step=0.5", 3, ClockKind::kVirtualSteps, 0.5, ""},
        {"N=3 step=0.25", "clock=virtual step=0.5", 3, ClockKind::kVirtualSteps, 0.25, ""},
        {"", "N=7", 7, ClockKind::kWall, 0.1, ""},
        {"N=3", "", 3, ClockKind::kWall, 0.1, ""},
        {"N=3", "clock=virtual \"step=0.5", 3, ClockKind::kWall, 0.1, ""},
        {"clock=wall", "clock=virtual step=0.5", 2, ClockKind::kWall, 0.5, ""},
        {"source=file file=\"a b.ptu\"", "step=0.5", 2, ClockKind::kWall, 0.5, "a b.ptu"},
        {"source=file", "file=\"my run.ptu\" step=0.5", 2, ClockKind::kWall, 0.5, "my run.ptu"},
        {"pace=fast", "clock=virtual step=0.5", 2, ClockKind::kWall, 0.5, ""},
        {"background1=5", "background=7 step=0.5", 2, ClockKind::kWall, 0.5, ""},
    };
    for (const Case& c : cases) {
        const std::string read = withDefaultSettings(c.text, c.defaults);
        SampleSettings s;
        ASSERT_EQ("", parseSampleSettings(read.c_str(), s)) << read;
        EXPECT_EQ(c.molecules, s.molecules) << read;
        EXPECT_EQ(c.clock, s.clock) << read;
        EXPECT_EQ(c.step, s.step) << read;
        EXPECT_EQ(c.file, s.file) << read;
    }
    // A key the text gives twice is still refused, defaults or not.
    SampleSettings s;
    EXPECT_NE("", parseSampleSettings(withDefaultSettings("N=1 N=2", "step=0.5").c_str(), s));
    ASSERT_EQ("", parseSampleSettings(withDefaultSettings("background1=5", "background=7").c_str(), s));
    EXPECT_EQ(5, s.background[0]);
    EXPECT_EQ(10000, s.background[1]);
}

}  // namespace
}  // namespace virtual_correlator_test
