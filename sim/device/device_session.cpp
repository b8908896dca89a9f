#include "device_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library_hold.h"
#include "live_measurement.h"
#include "message_file.h"
#include "correlator/modes.h"
#include "interface/device_constants.h"

namespace virtual_correlator {
namespace {

enum class DeviceState {
    kReleased,  // no successful initialisation: readouts fail
    kIdle,      // initialised, nothing started: readouts succeed with zeros
    kRunning,   // also once a replayed file has ended: the data stay frozen
    kStopped,   // data frozen at the stop
    kRefused,   // the last start was invalid: readouts fail until a valid start
};

struct Device {
    DeviceState state = DeviceState::kReleased;
    const CorrelatorMode* mode = nullptr;
    int kind = 0;
    SampleSettings settings;
    std::string text;  // the start text of the running measurement
    std::unique_ptr<LiveMeasurement> measurement;
    void* libraryHold = nullptr;
    RawSnapshot scratch;
    // The measurement's feed, to ask how a replay ended; owned by the measurement.
    const PhotonFeed* feed = nullptr;
    bool endNoted = false;
    // A start of parts=N: the settings of the whole, and the part under way (from 0).
    int partCount = 0;
    int partNumber = 0;
    std::int64_t partReadTo = 0;  // the part's time its last readout returned
    // Short parts run side by side on a thread each: those started after the
    // one being read, in order, with their feeds; partsStarted counts all.
    struct AheadPart {
        std::unique_ptr<LiveMeasurement> measurement;
        const PhotonFeed* feed;
    };
    std::deque<AheadPart> ahead;
    int partsStarted = 0;
    bool sideBySide = false;

    ~Device() {
        for (AheadPart& part : ahead) {
            if (part.measurement->running() && !endMeasurementAtUnload(*part.measurement)) {
                (void)part.measurement.release();
            }
        }
        if (measurement && measurement->running() && !endMeasurementAtUnload(*measurement)) {
            (void)measurement.release();  // its threads were let go: never destroyed
        }
    }
};

Device device;

// A sentence for a person, on the error stream; the layer reads the records.
void say(const std::string& line) {
    std::fprintf(stderr, "virtual correlator: %s\n", line.c_str());
    std::fflush(stderr);
}

double seconds(std::int64_t fine) { return static_cast<double>(fine) / kFineStepsPerSecond; }

// A replayed file's facts, for the layer only: to the message file.
void recordFacts(const FileFacts& facts) {
    MessageRecord record{"file-facts", {}};
    record.text("file", facts.file).text("format", facts.format);
    if (!facts.identity.empty()) {
        record.text("identity", facts.identity);
    }
    record.number("end", seconds(facts.endFine));
    record.count("records", facts.records);
    if (facts.announced >= 0) {
        record.count("announced", facts.announced);
    }
    record.count("held", facts.held).count("cut", facts.cut ? 1 : 0).number("syncPeriod", facts.syncPeriod);
    const char* const channelKeys[] = {"detector1", "detector2"};
    for (int d = 0; d < 2; ++d) {
        if (facts.channels[d] >= 0) {
            record.count(channelKeys[d], facts.channels[d]);
        }
    }
    record.count("photons1", facts.photons[0]).count("photons2", facts.photons[1]);
    const char* const gapKeys[] = {"gap1", "gap2", "gap12"};
    for (int g = 0; g < 3; ++g) {
        if (facts.shortestGap[g] >= 0) {
            record.number(gapKeys[g], seconds(facts.shortestGap[g]));
        }
    }
    appendRecord(record);
    if (facts.microStep > 0) {
        // Its own record: a HydraHarp's histogram runs to 32768 steps.
        MessageRecord decay{"decay", {}};
        decay.number("step", facts.microStep).counts("counts1", facts.decay[0]);
        if (facts.channels[1] >= 0) {
            decay.counts("counts2", facts.decay[1]);
        }
        appendRecord(decay);
    }
}

// Where a replay ended: a sentence too when it ended early, before the
// file's last record.
void recordReplayEnd(const ReplayEnd& end) {
    MessageRecord record{"replay-ended", {}};
    if (!end.problem.empty()) {
        say("the replay ended early: " + end.problem);
        record.text("reason", end.problem);
    }
    record.number("at", seconds(end.atFine)).number("began", seconds(end.beganFine));
    appendRecord(record);
}

// The parts started ahead stop and go.
void dropAhead() {
    for (Device::AheadPart& part : device.ahead) {
        part.measurement->stop();
    }
    device.ahead.clear();
}

void endMeasurement() {
    dropAhead();
    if (!device.measurement) {
        return;
    }
    device.measurement->stop();
    releaseOwnLibrary(device.libraryHold);
    device.libraryHold = nullptr;
    device.measurement.reset();
    device.feed = nullptr;
}

void refuse(const std::string& reason) {
    say("nothing started: " + reason);
    appendRecord(MessageRecord{"refused", {}}.text("reason", reason));
    endMeasurement();
    device.state = DeviceState::kRefused;
}

// Which input channels feed each column, for kind 0 (auto) and 1 (cross).
std::vector<ColumnChannels> columnAssignment(const CorrelatorMode& mode, int kind) {
    std::vector<ColumnChannels> columns;
    for (int c = 0; c < mode.columns; ++c) {
        const ColumnChannels& channels = mode.columnChannels[kind][c];
        columns.push_back({channels.direct, channels.delayed});
    }
    return columns;
}

std::uint64_t unseededSeed() {
    static std::uint64_t calls = 0;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) ^ (++calls * 0x9E3779B97F4A7C15ull);
}

Pacing pacingOf(const SampleSettings& s) {
    if (s.pace == PaceKind::kFast) {
        return Pacing::kFast;
    }
    return s.clock == ClockKind::kVirtualSteps ? Pacing::kVirtualSteps : Pacing::kWallClock;
}

void run() {
    device.libraryHold = holdOwnLibrary();
    device.measurement->run(pacingOf(device.settings), std::llround(device.settings.step * kFineStepsPerSecond));
}

// What an initialised device without a measurement reads: zeros.
const ReadoutRecord kNoData = {};

// How long a readout waits for a part to end before it returns the part as
// it stands: well within the 64-bit bridge's time for a call.
constexpr auto kPartPatience = std::chrono::milliseconds(1000);
// A readout returns the part as it stands once it has run on this far, half
// the trace the record holds, so that a caller who reads at every return
// misses no trace window.
constexpr std::int64_t kTraceReadBy = std::int64_t{kTraceCapacity / 2} * kTraceWindowTicks * kFineStepsPerTick;

// The settings of part `number` (from 0) of a start of parts: the start and
// the duration of that part alone, as a start of its own would give them.
SampleSettings partSettings(const SampleSettings& whole, int number) {
    SampleSettings part = whole;
    const double span = whole.duration / whole.parts;
    part.fileStart = whole.fileStart + static_cast<double>(number) * span;
    part.duration = span;
    part.parts = 0;
    return part;
}

// Part `number`'s seed: the start's seed plus the number (modulo 2^64).
std::uint64_t partSeed(int number) {
    return device.settings.seedGiven ? device.settings.seed + static_cast<std::uint64_t>(number) : unseededSeed();
}

LiveLayout layoutOf(int kind) {
    return {device.mode->lags, device.mode->lagsPerStage, columnAssignment(*device.mode, kind)};
}

// Parts this short run side by side, each on a thread of its own, as many at
// once as the settings' threads: a part's work then needs no hand-over
// between threads. Each reads its own stretch of the file (from the index
// point before it). A part that runs ahead of the one read keeps the trace
// of half the record at most, so that none of its windows is lost.
constexpr double kSideBySideSpan = (kTraceCapacity / 2) * kTraceWindowSeconds;

// Starts parts ahead of the one being read, up to the settings' threads at once.
void startAhead() {
    while (device.sideBySide && device.partsStarted < device.partCount &&
           static_cast<int>(device.ahead.size()) + 1 < device.settings.threads) {
        const int number = device.partsStarted;
        const SampleSettings part = partSettings(device.settings, number);
        std::string reason;
        std::unique_ptr<PhotonFeed> feed = openPhotonFeed(part, partSeed(number), reason);
        if (!feed) {
            say("part " + std::to_string(number + 1) + " not started: " + reason);
            device.partCount = number;
            return;
        }
        const PhotonFeed* const feedView = feed.get();
        auto measurement = std::make_unique<LiveMeasurement>(layoutOf(device.kind), device.measurement->binTicks(),
                                                             std::move(feed), 1);
        measurement->run(pacingOf(device.settings), 0);
        device.ahead.push_back({std::move(measurement), feedView});
        ++device.partsStarted;
    }
}

// The readout that returns a part ended begins the next: a measurement of
// its own, fed from where the last one stopped in the file when it can be.
void beginNextPart() {
    if (device.sideBySide) {
        device.measurement->stop();
        if (device.ahead.empty()) {
            device.partCount = device.partNumber + 1;  // the next could not be started
            return;
        }
        device.measurement = std::move(device.ahead.front().measurement);
        device.feed = device.ahead.front().feed;
        device.ahead.pop_front();
        ++device.partNumber;
        device.partReadTo = 0;
        device.endNoted = false;
        startAhead();
        return;
    }
    const int number = device.partNumber + 1;
    const SampleSettings part = partSettings(device.settings, number);
    const std::uint64_t seed = partSeed(number);
    const int binTicks = device.measurement->binTicks();
    device.measurement->stop();
    releaseOwnLibrary(device.libraryHold);
    device.libraryHold = nullptr;
    std::unique_ptr<PhotonFeed> feed = device.measurement->releaseFeed();
    if (!feed || !feed->continueAt(part, seed)) {
        std::string reason;
        feed = openPhotonFeed(part, seed, reason);
        if (!feed) {
            say("part " + std::to_string(number + 1) + " not started: " + reason);
            device.partCount = 0;
            return;
        }
    }
    const PhotonFeed* const feedView = feed.get();
    device.measurement =
        std::make_unique<LiveMeasurement>(layoutOf(device.kind), binTicks, std::move(feed), part.threads);
    device.feed = feedView;
    device.partNumber = number;
    device.partReadTo = 0;
    device.endNoted = false;
    run();
}

}  // namespace

std::uint8_t initializeDevice(int code) {
    endMeasurement();
    device.mode = modeOfInitializationCode(code);
    if (device.mode == nullptr) {
        device.state = DeviceState::kReleased;
        return 0;
    }
    device.state = DeviceState::kIdle;
    return 1;
}

std::uint8_t startDevice(int kind, int binTicks, int variant, const char* text) {
    try {
        const std::string given = text ? text : "";
        if (device.state == DeviceState::kReleased) {
            say("nothing started: not initialised");
            appendRecord(MessageRecord{"refused", {}}.text("reason", "not initialised"));
            return 0;
        }
        if (variant == 0 && device.state == DeviceState::kStopped && device.measurement && device.kind == kind &&
            device.measurement->binTicks() == binTicks) {
            // Continues the stopped measurement; its own start text still holds.
            if (given != device.text) {
                say("continuing the stopped measurement with its own settings '" + device.text +
                    "'; the new settings text '" + given + "' is not read (a new start reads it)");
                appendRecord(MessageRecord{"continued", {}}.text("kept", device.text).text("ignored", given));
            }
            run();
            device.state = DeviceState::kRunning;
            return 1;
        }
        clearMessages();
        if (kind != 0 && kind != 1) {
            refuse("the kind must be 0 (auto) or 1 (cross), not " + std::to_string(kind));
            return 0;
        }
        // The device counts any bin its 16-bit register holds; korvane starts
        // no shorter one than kFewestBinTicks.
        if (binTicks < 1 || binTicks > kMostBinTicks) {
            refuse("the bin time must be 1 to " + std::to_string(kMostBinTicks) + " ticks, not " +
                   std::to_string(binTicks));
            return 0;
        }
        if (variant != 0 && variant != 1) {
            refuse("the variant must be 0 (continue) or 1 (new), not " + std::to_string(variant));
            return 0;
        }
        SampleSettings settings;
        // Scripts and tests may set defaults for every start of this process
        // (a virtual clock, say); the start text's own keys win.
        const char* defaults = std::getenv("VIRTUAL_CORRELATOR_DEFAULTS");
        const std::string read = withDefaultSettings(given, defaults ? defaults : "");
        const std::string problem = parseSampleSettings(read.c_str(), settings);
        if (!problem.empty()) {
            refuse(problem);
            return 0;
        }
        endMeasurement();
        const std::uint64_t seed = settings.seedGiven ? settings.seed : unseededSeed();
        std::string reason;
        std::unique_ptr<PhotonFeed> feed =
            openPhotonFeed(settings.parts > 0 ? partSettings(settings, 0) : settings, seed, reason);
        const bool sideBySide =
            settings.parts > 1 && settings.threads > 1 && settings.duration / settings.parts <= kSideBySideSpan;
        if (!feed) {
            refuse(reason);
            return 0;
        }
        if (const FileFacts* facts = feed->fileFacts()) {
            recordFacts(*facts);
        }
        if (const std::string cut = feed->cutShortNote(); !cut.empty()) {
            say(cut);
        }
        const PhotonFeed* const feedView = feed.get();
        device.measurement = std::make_unique<LiveMeasurement>(layoutOf(kind), binTicks, std::move(feed),
                                                               sideBySide ? 1 : settings.threads);
        device.settings = settings;
        device.kind = kind;
        device.text = given;
        device.feed = feedView;
        device.endNoted = false;
        device.partCount = static_cast<int>(settings.parts);
        device.partNumber = 0;
        device.partReadTo = 0;
        device.sideBySide = sideBySide;
        device.partsStarted = 1;
        run();
        startAhead();
        device.state = DeviceState::kRunning;
        return 1;
    } catch (const std::exception& e) {
        refuse(e.what());
        return 0;
    }
}

const ReadoutRecord* readDevice() {
    try {
        switch (device.state) {
            case DeviceState::kReleased:
            case DeviceState::kRefused: return nullptr;
            case DeviceState::kIdle: return &kNoData;
            case DeviceState::kRunning:
                device.measurement->advance();  // the virtual clock's step; nothing otherwise
                if (device.partCount > 0) {
                    // Never within a few millionths of the part's end unless
                    // ended, so that a caller tells an ended part by its time;
                    // in time to read every trace window.
                    const std::int64_t limit =
                        std::llround(device.settings.duration / device.settings.parts * kFineStepsPerSecond);
                    device.measurement->waitForEnd(kPartPatience, limit - limit / 250000 - 1,
                                                   device.partReadTo + kTraceReadBy);
                }
                break;
            case DeviceState::kStopped: break;
        }
        device.measurement->readLatest(device.scratch);
        device.partReadTo = device.scratch.fineTime;
        ReadoutRecord& raw = *device.scratch.raw;
        raw.scalar = static_cast<float>(static_cast<double>(device.scratch.fineTime) / kFineStepsPerSecond);
        // The feed's state is settled once the measurement has ended.
        if (!device.endNoted && device.measurement->ended()) {
            device.endNoted = true;
            if (const std::string failure = device.measurement->failure(); !failure.empty()) {
                say(failure);
                appendRecord(MessageRecord{"measurement-failed", {}}.text("reason", failure));
            } else if (device.feed) {
                if (const std::optional<ReplayEnd> end = device.feed->replayEnd()) {
                    recordReplayEnd(*end);
                }
            }
        }
        if (device.state == DeviceState::kRunning && device.partCount > 0 && device.partNumber + 1 < device.partCount &&
            device.measurement->ended()) {
            beginNextPart();
        }
        return &raw;
    } catch (const std::exception& e) {
        say(std::string("readout failed: ") + e.what());
        appendRecord(MessageRecord{"readout-failed", {}}.text("reason", e.what()));
        return nullptr;
    }
}

std::uint8_t stopDevice() {
    if (device.state == DeviceState::kRunning) {
        // A stop ends a start of parts at the part being read.
        dropAhead();
        device.partCount = 0;
        device.measurement->stop();
        releaseOwnLibrary(device.libraryHold);
        device.libraryHold = nullptr;
        device.state = DeviceState::kStopped;
    }
    return 1;
}

std::uint8_t freeDevice() {
    endMeasurement();
    device.state = DeviceState::kReleased;
    return 1;
}

}  // namespace virtual_correlator
