#include "photon_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "file_identity.h"
#include "micro_time_gates.h"
#include "photon_file_index.h"
#include "photon_recording.h"

namespace virtual_correlator {
namespace {

// Records surveyed at the start for the channels and the count rate.
constexpr std::int64_t kSurveyRecords = std::int64_t{1} << 22;
// Records read at a time while replaying: a fixed amount of memory.
constexpr std::size_t kReadRecords = std::size_t{1} << 14;

// Passes photons through the detector model when one is set.
class Detectors {
  public:
    Detectors(const DetectorEffects& effects, std::uint64_t seed, std::int64_t laserPeriodFine = 0) {
        if (effects.any()) {
            model_ = std::make_unique<DetectorModel>(effects, seed ^ 0xD1B54A32D192ED03ull, laserPeriodFine);
        }
    }
    // Without a model the counts are the photons: a feed puts them straight
    // into the output instead of passing them on.
    bool ideal() const { return !model_; }
    void pass(const std::vector<Photon>& photons, std::int64_t endFine, std::vector<Photon>& out) {
        model_->process(photons, endFine, out);
    }

  private:
    std::unique_ptr<DetectorModel> model_;
};

class SimulatedFeed final : public PhotonFeed {
  public:
    SimulatedFeed(const SampleSettings& settings, std::uint64_t seed, std::unique_ptr<PhotonRecording> recording)
        : recording_(std::move(recording)),
          source_(settings, seed),
          detectors_(settings.detectors, seed, settings.pulses.on ? settings.pulses.periodFine() : 0) {
        photonsPerFineBin_ = std::max(meanRate(settings, 0), meanRate(settings, 1)) / kFineStepsPerSecond;
        if (settings.duration > 0) {
            limitFine_ = std::max<std::int64_t>(1, std::llround(settings.duration * kFineStepsPerSecond));
        }
    }
    ~SimulatedFeed() override {
        if (recording_) {
            recording_->finish(emittedUntil_);
        }
    }
    std::int64_t emitUntil(std::int64_t endFine, std::vector<Photon>& out) override {
        const std::size_t before = out.size();
        const std::int64_t complete = emitCounts(endFine, out);
        if (recording_ && !recording_->write(out.data() + before, out.size() - before)) {
            // The measurement ends with the recording: what it shows is recorded.
            problem_ = recording_->problem();
            finished_ = true;
            recording_.reset();
        }
        return complete;
    }

  private:
    std::int64_t emitCounts(std::int64_t endFine, std::vector<Photon>& out) {
        if (endFine >= limitFine_) {
            endFine = limitFine_;
            finished_ = true;
        }
        if (detectors_.ideal()) {
            // In pieces of about 2000 photons, made in room of our own that
            // stays in the cache and then copied on in one go: made straight
            // into `out`, fresh memory that the correlating threads read last,
            // the photons cost twice as much.
            const std::int64_t piece = std::max<std::int64_t>(
                1024, static_cast<std::int64_t>(std::min(1e9, 1000 / std::max(photonsPerFineBin_, 1e-12))));
            while (emittedUntil_ < endFine) {
                emittedUntil_ = std::min(endFine, emittedUntil_ + piece);
                emitted_.clear();
                source_.emitUntil(emittedUntil_, emitted_);
                out.insert(out.end(), emitted_.begin(), emitted_.end());
            }
            return endFine;
        }
        emitted_.clear();
        source_.emitUntil(endFine, emitted_);
        detectors_.pass(emitted_, endFine, out);
        emittedUntil_ = endFine;
        return endFine;
    }

    std::unique_ptr<PhotonRecording> recording_;
    PhotonSource source_;
    Detectors detectors_;
    std::vector<Photon> emitted_;
    std::int64_t emittedUntil_ = 0;
};

// A recorded file from `startFine` of its own time on, as measurement time
// from 0: read from the index's point before the start, the photons before
// it left out.
class FileFeed final : public PhotonFeed {
  public:
    FileFeed(std::unique_ptr<PhotonFile> file, const int (&channels)[2], double photonsPerFineBin,
             const DetectorEffects& effects, std::uint64_t seed, std::int64_t startFine, std::int64_t limitFine)
        : file_(std::move(file)), detectors_(effects, seed), startFine_(startFine) {
        channel_[0] = channels[0];
        channel_[1] = channels[1];
        photonsPerFineBin_ = photonsPerFineBin;
        limitFine_ = limitFine;
    }

    std::int64_t emitUntil(std::int64_t endFine, std::vector<Photon>& out) override {
        const std::int64_t until = std::min(endFine, limitFine_);
        std::vector<Photon>& counted = detectors_.ideal() ? out : arrived_;
        if (!detectors_.ideal()) {
            arrived_.clear();
        }
        std::int64_t complete = until;
        for (bool stopping = false;;) {
            // The photons held that lie before `complete`, in one copy.
            const Photon* const from = photons_.get() + next_;
            const Photon* const to = std::partition_point(
                from, from + (held_ - next_), [complete](const Photon& p) { return p.fineTime < complete; });
            counted.insert(counted.end(), from, to);
            next_ += static_cast<std::size_t>(to - from);
            if (next_ < held_ || fileEnded_ || stopping) {
                break;
            }
            next_ = 0;
            bool more = false;
            std::string problem;
            held_ = file_->readDetectors(photons_.get(), kReadRecords, channel_[0], channel_[1], more, problem);
            if (gates_.any()) {
                held_ = keepGatedPhotons(photons_.get(), held_, gates_, photons_.get());
            }
            fileEnded_ = !more;
            if (!problem.empty()) {
                problem_ = problem;
            }
            if (startFine_ > 0) {
                shiftToStart();
            }
            if (interrupted()) {
                // A stop while records without detector photons go by: the
                // photons are complete up to the latest record read, those
                // of its time included in the next call, not this one (and
                // never before what the last call returned).
                stopping = true;
                complete = std::clamp(file_->latestFineTime() - startFine_, returned_, until);
            }
        }
        if (fileEnded_ && next_ == held_) {
            // The measurement ends with the file's last record.
            const std::int64_t end = file_->latestFineTime() + 1 - startFine_;
            if (end <= until) {
                complete = end;
                finished_ = true;
                fileEndedEarly_ = end < limitFine_;
            }
        }
        if (complete == limitFine_) {
            finished_ = true;  // the duration is over
        }
        if (!detectors_.ideal()) {
            detectors_.pass(arrived_, complete, out);
        }
        returned_ = complete;
        return complete;
    }

    // Photons outside their detector's window of micro times are left out as
    // they are read, before anything else sees them.
    void setGates(const MicroTimeGates& gates) { gates_ = gates; }
    // The weights the correlation gives the photons by their micro times.
    void setFilters(std::shared_ptr<const MicroTimeFilters> filters) { filters_ = std::move(filters); }
    std::shared_ptr<const MicroTimeFilters> filters() const override { return filters_; }

    bool continueAt(const SampleSettings& part, std::uint64_t seed) override {
        if (!finished_ || fileEndedEarly_ || !problem_.empty()) {
            return false;
        }
        const std::int64_t startFine = std::llround(part.fileStart * kFineStepsPerSecond);
        const std::int64_t shift = startFine - startFine_;
        // The photons held, on the next part's time axis: those before its
        // start passed over. A part that begins before this one's end (its
        // start rounded down) takes again those of the overlap it finds
        // held; should the overlap reach back before them, it reads anew.
        Photon* const photons = photons_.get();
        const std::size_t first = static_cast<std::size_t>(
            std::partition_point(photons, photons + held_, [shift](const Photon& p) { return p.fineTime < shift; }) -
            photons);
        if (shift < returned_ && (first == 0 || held_ == 0)) {
            return false;
        }
        for (std::size_t i = 0; i < held_; ++i) {
            photons[i].fineTime -= shift;
        }
        next_ = first;
        startFine_ = startFine;
        limitFine_ = std::max<std::int64_t>(std::llround(part.duration * kFineStepsPerSecond), 1);
        detectors_ = Detectors(part.detectors, seed);
        finished_ = false;
        returned_ = 0;
        fileEndedEarly_ = false;
        arrived_.clear();
        return true;
    }

    void setNotes(FileFacts facts, std::string cutShort) {
        facts_ = std::move(facts);
        cutShortNote_ = std::move(cutShort);
    }
    const FileFacts* fileFacts() const override { return &facts_; }
    std::string cutShortNote() const override { return cutShortNote_; }
    std::int64_t quietUntil() const override {
        // After every call the reader has read on to a photon at or past what
        // it returned, or to the end of the file.
        if (next_ < held_) {
            return std::min(photons_[next_].fineTime, limitFine_);
        }
        if (fileEnded_) {
            return std::min(file_->latestFineTime() + 1 - startFine_, limitFine_);
        }
        return returned_;
    }
    std::optional<ReplayEnd> replayEnd() const override {
        if (!finished_ || (!fileEndedEarly_ && problem_.empty())) {
            return std::nullopt;
        }
        return ReplayEnd{file_->latestFineTime() + 1, startFine_, problem_};
    }

  private:
    // The photons just read on the measurement's time axis; those before the
    // start are passed over.
    void shiftToStart() {
        Photon* const photons = photons_.get();
        for (std::size_t i = 0; i < held_; ++i) {
            photons[i].fineTime -= startFine_;
        }
        next_ = static_cast<std::size_t>(
            std::partition_point(photons, photons + held_, [](const Photon& p) { return p.fineTime < 0; }) - photons);
    }

    std::unique_ptr<PhotonFile> file_;
    MicroTimeGates gates_;
    std::shared_ptr<const MicroTimeFilters> filters_;
    Detectors detectors_;
    int channel_[2];
    std::int64_t startFine_;
    // The two channels' photons of the records read last: a fixed amount of memory.
    std::unique_ptr<Photon[]> photons_ = std::make_unique<Photon[]>(kReadRecords);
    std::size_t held_ = 0;
    std::size_t next_ = 0;
    bool fileEnded_ = false;
    std::int64_t returned_ = 0;    // the time the last call was complete to
    bool fileEndedEarly_ = false;  // before the duration (or with none)
    std::vector<Photon> arrived_;
    FileFacts facts_;
    std::string cutShortNote_;
};

// The indexes of the latest files replayed in this process, so the segments
// of one measurement, each a start of its own, read the file through once.
// A file is the same while its path and identity are (its device and
// number, size, times of modification and of change, and its first and last
// bytes): written over with its old size and modification time, or replaced
// by another file, it is indexed afresh.
class IndexCache {
  public:
    struct Entry {
        std::string path;
        FileIdentity identity;
        int channels[2] = {-1, -1};
        std::shared_ptr<const PhotonFileIndex> index;
        std::shared_ptr<const PhotonFileSurvey> survey;
    };
    std::shared_ptr<const PhotonFileIndex> find(const Entry& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_) {
            if (e.path == key.path && e.identity == key.identity && e.channels[0] == key.channels[0] &&
                e.channels[1] == key.channels[1]) {
                return e.index;
            }
        }
        return nullptr;
    }
    // The survey of the file's first records, whatever its channels.
    std::shared_ptr<const PhotonFileSurvey> findSurvey(const Entry& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_) {
            if (e.path == key.path && e.identity == key.identity) {
                return e.survey;
            }
        }
        return nullptr;
    }
    void add(Entry entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.size() == kCapacity) {
            entries_.erase(entries_.begin());
        }
        entries_.push_back(std::move(entry));
    }

  private:
    static constexpr std::size_t kCapacity = 4;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

IndexCache& indexCache() {
    static IndexCache cache;
    return cache;
}

// The cache's key for a file, its channels aside; false when the file's
// identity cannot be had.
bool identify(const std::string& path, IndexCache::Entry& key) {
    key.path = path;
    return identifyFile(path, key.identity);
}

std::string secondsText(std::int64_t fine) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", fine < 0 ? -1.0 : static_cast<double>(fine) / kFineStepsPerSecond);
    return text;
}

FileFacts factsOf(const std::string& path, const PhotonFile& file, const PhotonFileIndex& index,
                  const int (&channels)[2], const std::string& identity) {
    const CutShort& cut = file.cutShort();
    FileFacts facts;
    facts.file = path;
    facts.format = file.formatName();
    facts.identity = identity;
    facts.endFine = index.endFine;
    facts.records = index.records;
    facts.announced = cut.announced;
    facts.held = cut.held;
    facts.cut = cut.cut;
    facts.syncPeriod = file.syncPeriod();
    for (int d = 0; d < 2; ++d) {
        facts.channels[d] = channels[d];
        facts.photons[d] = index.photons[d];
    }
    for (int g = 0; g < 3; ++g) {
        facts.shortestGap[g] = index.shortestGap[g];
    }
    if (!index.decay[0].empty()) {
        facts.microStep = file.microResolution();
        facts.decay[0] = index.decay[0];
        facts.decay[1] = index.decay[1];
    }
    return facts;
}

std::string cutShortNote(const std::string& path, const PhotonFile& file, const PhotonFileIndex& index) {
    const CutShort& cut = file.cutShort();
    if (!cut.cut) {
        return {};
    }
    const std::string held = cut.announced >= 0 ? "its header announces " + std::to_string(cut.announced) +
                                                      " records and it holds " + std::to_string(cut.held)
                                                : "it ends inside record " + std::to_string(cut.held + 1);
    return "'" + path + "' is cut short: " + held + "; its whole records replay, to " + secondsText(index.endFine) +
           " s of the file";
}

std::string channelList(const std::vector<int>& channels) {
    std::string s;
    for (int c : channels) {
        s += (s.empty() ? "" : ", ") + std::to_string(c);
    }
    return s;
}

std::unique_ptr<PhotonFeed> openFileFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason) {
    // A file started before is known: its survey and (for the same
    // channels) its index are kept.
    IndexCache::Entry key;
    const bool known = identify(settings.file, key);
    std::unique_ptr<PhotonFile> file = PhotonFile::open(settings.file, reason);
    if (!file) {
        return nullptr;
    }
    std::shared_ptr<const PhotonFileSurvey> surveyed = known ? indexCache().findSurvey(key) : nullptr;
    if (!surveyed) {
        auto made = std::make_shared<PhotonFileSurvey>();
        std::string problem;
        if (!surveyPhotonFile(*file, kSurveyRecords, *made, problem)) {
            reason = "'" + settings.file + "': " + problem;
            return nullptr;
        }
        surveyed = made;
    }
    const PhotonFileSurvey& survey = *surveyed;
    if (survey.channels.empty()) {
        reason = "'" + settings.file + "' holds no photons";
        return nullptr;
    }
    int channels[2] = {settings.fileChannels[0], settings.fileChannels[1]};
    if (channels[0] < 0) {
        // The two lowest channels; a file of one channel leaves detector 2 dark.
        channels[0] = survey.channels[0];
        channels[1] = survey.channels.size() > 1 ? survey.channels[1] : -1;
    } else {
        for (int c : channels) {
            if (c > file->maxChannel()) {
                reason = "detectors: " + file->formatName() + " files have no channel " + std::to_string(c) +
                         " (0 to " + std::to_string(file->maxChannel()) + ")";
                return nullptr;
            }
            if (!std::binary_search(survey.channels.begin(), survey.channels.end(), c)) {
                reason = "detectors: channel " + std::to_string(c) + " has no photons in '" + settings.file +
                         "' (channels with photons: " + channelList(survey.channels) + ")";
                return nullptr;
            }
        }
    }
    const double span = static_cast<double>(std::max<std::int64_t>(survey.spanFine, 1));
    const double rate = static_cast<double>(survey.photons) / span;  // both detectors: an upper bound of either

    // The whole file once, for where it ends and where each time lies; kept
    // for the next start on the same file.
    std::shared_ptr<const PhotonFileIndex> index;
    key.channels[0] = channels[0];
    key.channels[1] = channels[1];
    if (known) {
        index = indexCache().find(key);
    }
    const bool firstStart = !index;
    if (!index) {
        file = PhotonFile::open(settings.file, reason);
        if (!file) {
            return nullptr;
        }
        auto made = std::make_shared<PhotonFileIndex>();
        indexPhotonFile(*file, channels[0], channels[1], *made);
        index = made;
        if (known) {
            key.index = index;
            key.survey = surveyed;
            indexCache().add(key);
        }
    }
    const std::int64_t startFine = std::llround(settings.fileStart * kFineStepsPerSecond);
    if (startFine >= index->endFine) {
        reason = "start=" + secondsText(startFine) + " lies at or beyond the end of '" + settings.file + "' (" +
                 secondsText(index->endFine) + " s" +
                 (index->problem.empty() ? std::string(")") : ", where " + index->problem + ")");
        return nullptr;
    }
    file = PhotonFile::open(settings.file, reason);
    if (!file) {
        return nullptr;
    }
    if (!file->seek(pointBefore(*index, startFine), reason)) {
        reason = "'" + settings.file + "': " + reason;
        return nullptr;
    }
    // The file read is the file identified: none other took its path meanwhile.
    IndexCache::Entry now;
    if (known && (!identify(settings.file, now) || now.identity != key.identity)) {
        reason = "'" + settings.file +
                 "' changed while it was opened (written to, or replaced by another file); "
                 "start again once nothing writes to it";
        return nullptr;
    }
    const std::int64_t limit =
        settings.duration > 0 ? std::llround(settings.duration * kFineStepsPerSecond) : std::int64_t{INT64_MAX};
    // A file cut short is said to be so at its first start; the facts tell it every time.
    FileFacts facts = factsOf(settings.file, *file, *index, channels, known ? key.identity.text() : std::string());
    std::string cut = firstStart ? cutShortNote(settings.file, *file, *index) : std::string();
    MicroTimeGates gates;
    if (settings.gated[0] || settings.gated[1]) {
        const double step = file->microResolution(), period = file->syncPeriod();
        if (!(step > 0)) {
            reason = "gate, gate1 and gate2 need a T3 file, whose photons have micro times; '" + settings.file +
                     "' is " + file->formatName();
            return nullptr;
        }
        for (int d = 0; d < 2; ++d) {
            if (!settings.gated[d]) {
                continue;
            }
            // A window may end at the period's end, which decimal seconds give
            // to the last bit or not.
            const double end = period * (1 + 1e-9);
            if (settings.gate[d][0] > end || settings.gate[d][1] > end) {
                char text[64];
                std::snprintf(text, sizeof text, "%.6g s", period);
                reason = "the gate of detector " + std::to_string(d + 1) + " reaches beyond the sync period of '" +
                         settings.file + "' (" + text + ")";
                return nullptr;
            }
            MicroTimeWindow& w = gates.window[d];
            w.open = false;
            w.from = static_cast<std::int32_t>(std::llround(settings.gate[d][0] / step));
            w.to = static_cast<std::int32_t>(std::llround(settings.gate[d][1] / step));
        }
    }
    std::shared_ptr<MicroTimeFilters> filters;
    if (!settings.filters.empty()) {
        const double step = file->microResolution();
        if (!(step > 0)) {
            reason = "filters need a T3 file, whose photons have micro times; '" + settings.file + "' is " +
                     file->formatName();
            return nullptr;
        }
        filters = std::make_shared<MicroTimeFilters>();
        if (!readMicroTimeFilters(settings.filters, step, *filters, reason)) {
            return nullptr;
        }
    }
    auto feed = std::make_unique<FileFeed>(std::move(file), channels, rate, settings.detectors, seed, startFine,
                                           std::max<std::int64_t>(limit, 1));
    feed->setGates(gates);
    feed->setFilters(std::move(filters));
    feed->setNotes(std::move(facts), std::move(cut));
    return feed;
}

}  // namespace

std::unique_ptr<PhotonFeed> openPhotonFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason) {
    if (settings.source == SourceKind::kFile) {
        return openFileFeed(settings, seed, reason);
    }
    std::unique_ptr<PhotonRecording> recording;
    if (!settings.record.empty()) {
        RecordingSubject subject;
        subject.laserPeriodFine = settings.pulses.on ? settings.pulses.periodFine() : 0;
        subject.twoColour = settings.twoColour.on;
        subject.twoLasers = settings.pulses.on && settings.pulses.interleaved;
        subject.settingsText = settingsTextOf(settings, seed);
        recording = createPhotonRecording(settings.record, subject, reason);
        if (!recording) {
            return nullptr;
        }
    }
    return std::make_unique<SimulatedFeed>(settings, seed, std::move(recording));
}

}  // namespace virtual_correlator
