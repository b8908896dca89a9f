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
    {"lifetime=1e-9", "'lifetime' belongs to pulsed excitation: give the lasers' period with laserPeriod"},
    {"scatter=0.3", "'scatter' belongs to pulsed excitation: give the lasers' period with laserPeriod"},
    {"laserPeriod=1e-9", "'laserPeriod=1e-9': laserPeriod must be between 3.125e-09 and 5e-07"},
    {"source=constant laserPeriod=50e-9",
     "laserPeriod goes with source=diffusion only (source=pulsed is a test source of its own)"},
    {"laserPeriod=50e-9 lifetimeRed=1e-9",
     "lifetimeGreen and lifetimeRed belong to the two-colour sample: give lifetime for the one-colour sample"},
    {"laserPeriod=50e-9 laser2Excites=red",
     "laser2Excites belongs to the second laser: give its delay with laser2Delay"},
    {"laserPeriod=50e-9 laser2Delay=50e-9", "laser2Delay must be shorter than laserPeriod"},
    {"laserPeriod=50e-9 laser1Excites=pink", "'laser1Excites=pink': laser1Excites must be green, red or both"},
    {"Ngreen=1 Nred=1 laserPeriod=50e-9 laser2Delay=25e-9 laser1Excites=red",
     "laser1Excites and laser2Excites leave the green label without a laser"},
    {"laserPeriod=50e-9 scatter=1.5", "'scatter=1.5': scatter must be between 0 and 1"},
    {"tauD2=1e-5", "'tauD2' belongs to the second kind of molecule: give its mean number with N2"},
    {"brightness2=1e3", "'brightness2' belongs to the second kind of molecule: give its mean number with N2"},
    {"laserPeriod=50e-9 lifetime2=1e-9",
     "'lifetime2' belongs to the second kind of molecule: give its mean number with N2"},
    {"N2=1 lifetime2=1e-9", "'lifetime2' belongs to pulsed excitation: give the lasers' period with laserPeriod"},
    {"Ngreen=1 N2=1",
     "N2 cannot be combined with Ngreen, Nred or Nboth: the second kind of molecule belongs to the one-colour sample"},
    {"source=constant N2=1", "N2 goes with source=diffusion only"},
    {"N2=-1", "'N2=-1': N2 must be between 0 and 10000"},
    {"N=1 N2=10000 tauD2=1e-8 brightness2=1",
     "the sample would need more than 1e+09 molecule events per second: fewer molecules (N), a longer tauD or a "
     "longer darkTime"},
    {"gate=1e-9,2e-9", "gate, gate1 and gate2 go with source=file only: they gate a T3 file's micro times"},
    {"source=file file=x gate1=2e-9",
     "'gate1=2e-9': gate1 must be two different times from 0 to 0.001 s, as in gate1=1e-9,20e-9"},
    {"source=file file=x gate=3e-9,3e-9",
     "'gate=3e-9,3e-9': gate must be two different times from 0 to 0.001 s, as in gate=1e-9,20e-9"},
    {"source=file file=x gate=1e-9,2e-9 gate2=3e-9,4e-9",
     "'gate2=3e-9,4e-9': gate cannot be combined with gate1 or gate2"},
    {"source=file file=x record=y.ptu",
     "record goes with the simulated sources only: a file replayed is its own recording"},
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

// Pulsed excitation: the lifetimes of the labels default to `lifetime`, a
// second laser makes laser 1 green's by default, and the period is rounded to
// the fine step as the photons see it.
TEST(SettingsAccepted, PulsedExcitation) {
    SampleSettings s;
    ASSERT_EQ("", parseSampleSettings("laserPeriod=50e-9 lifetime=2e-9 irfWidth=1e-10 scatter=0.25", s));
    EXPECT_TRUE(s.pulses.on);
    EXPECT_FALSE(s.pulses.interleaved);
    EXPECT_EQ(32, s.pulses.periodFine());
    EXPECT_EQ(2e-9, s.pulses.labelLifetime[kGreenLabel]);
    EXPECT_EQ(1e-10, s.pulses.irfWidth);
    EXPECT_EQ(0.25, s.pulses.scatter);
    EXPECT_TRUE(s.pulses.excitesLabel(0, kGreenLabel));
    EXPECT_TRUE(s.pulses.excitesLabel(0, kRedLabel));
    EXPECT_FALSE(s.pulses.excitesLabel(1, kGreenLabel));

    ASSERT_EQ("", parseSampleSettings("Ngreen=1 Nred=1 laserPeriod=51e-9 lifetime=3e-9 lifetimeRed=1e-9 "
                                      "laser2Delay=25e-9",
                                      s));
    EXPECT_EQ(33, s.pulses.periodFine());
    EXPECT_EQ(3e-9, s.pulses.labelLifetime[kGreenLabel]);
    EXPECT_EQ(1e-9, s.pulses.labelLifetime[kRedLabel]);
    EXPECT_TRUE(s.pulses.interleaved);
    EXPECT_TRUE(s.pulses.excitesLabel(0, kGreenLabel));
    EXPECT_FALSE(s.pulses.excitesLabel(0, kRedLabel));
    EXPECT_FALSE(s.pulses.excitesLabel(1, kGreenLabel));
    EXPECT_TRUE(s.pulses.excitesLabel(1, kRedLabel));

    ASSERT_EQ("", parseSampleSettings("N=1", s));
    EXPECT_FALSE(s.pulses.on);
}

// The second kind of molecule takes the first kind's diffusion time,
// brightness and lifetime unless given; without N2 there is none.
TEST(SettingsAccepted, SecondKindOfMolecule) {
    SampleSettings s;
    ASSERT_EQ("", parseSampleSettings("N=1 tauD=30e-6 brightness=5e4 N2=2 laserPeriod=50e-9 lifetime=2e-9", s));
    EXPECT_EQ(2, s.second.molecules);
    EXPECT_EQ(30e-6, s.second.diffusionTime);
    EXPECT_EQ(5e4, s.second.brightness);
    EXPECT_EQ(2e-9, s.pulses.lifetime2);
    MoleculeSpecies species[kLabelSpeciesCount];
    ASSERT_EQ(2, moleculeSpecies(s, species));
    EXPECT_FALSE(species[0].secondKind);
    EXPECT_TRUE(species[1].secondKind);
    EXPECT_EQ(1e4 + 1 * 5e4 + 2 * 5e4, meanRate(s, 0));

    ASSERT_EQ("", parseSampleSettings("N=1 N2=0.5 tauD2=2e-4 brightness2=2e4 laserPeriod=50e-9 lifetime2=5e-9 "
                                      "background2=0 darkFraction=0.5",
                                      s));
    EXPECT_EQ(2e-4, s.second.diffusionTime);
    EXPECT_EQ(2e4, s.second.brightness);
    EXPECT_EQ(4e-9, s.pulses.lifetime);
    EXPECT_EQ(5e-9, s.pulses.lifetime2);
    ASSERT_EQ(2, moleculeSpecies(s, species));
    EXPECT_EQ(2e-4, species[1].diffusionTime);
    EXPECT_EQ(2e4, species[1].brightness[1]);
    EXPECT_EQ(0.5 * (45e3 + 0.5 * 2e4), meanRate(s, 1));
    // The settings a recording stores give the same sample again.
    SampleSettings again;
    ASSERT_EQ("", parseSampleSettings(settingsTextOf(s, 1).c_str(), again)) << settingsTextOf(s, 1);
    EXPECT_EQ(settingsTextOf(s, 1), settingsTextOf(again, 1));
    EXPECT_NE(settingsTextOf(s, 1).find(" lifetime2=5"), std::string::npos) << settingsTextOf(s, 1);

    for (const char* text : {"N=1", "N2=0 tauD2=1e-5"}) {
        ASSERT_EQ("", parseSampleSettings(text, s)) << text;
        EXPECT_EQ(1, moleculeSpecies(s, species)) << text;
        EXPECT_EQ(settingsTextOf(s, 1).find("N2="), std::string::npos) << text;
    }
    // The second kind alone.
    ASSERT_EQ("", parseSampleSettings("brightness=0 N2=1 brightness2=3e4", s));
    ASSERT_EQ(1, moleculeSpecies(s, species));
    EXPECT_TRUE(species[0].secondKind);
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
        // N2 is a key of its own, not N's for a detector.
        {"N2=1", "N=3 step=0.5", 3, ClockKind::kWall, 0.5, ""},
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
