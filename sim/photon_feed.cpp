#include "photon_feed.hpp"

#include <algorithm>

namespace virtual_correlator {
namespace {

// Records surveyed at the start for the channels and the count rate.
constexpr std::int64_t surveyRecords = std::int64_t{1} << 22;
// Records read at a time while replaying: a fixed amount of memory.
constexpr std::size_t readRecords = std::size_t{1} << 14;

// Passes photons through the detector model when one is set.
class Detectors {
  public:
    Detectors(const DetectorEffects& effects, std::uint64_t seed) {
        if (effects.any()) model_ = std::make_unique<DetectorModel>(effects, seed ^ 0xD1B54A32D192ED03ull);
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
    SimulatedFeed(const SampleSettings& settings, std::uint64_t seed)
        : source_(settings, seed), detectors_(settings.detectors, seed) {
        photonsPerFineBin_ = std::max(meanRate(settings, 0), meanRate(settings, 1)) / fineBinsPerSecond;
    }
    std::int64_t emitUntil(std::int64_t endFine, std::vector<Photon>& out) override {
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

  private:
    PhotonSource source_;
    Detectors detectors_;
    std::vector<Photon> emitted_;
    std::int64_t emittedUntil_ = 0;
};

class FileFeed final : public PhotonFeed {
  public:
    FileFeed(std::unique_ptr<PhotonFile> file, const int (&channels)[2], double photonsPerFineBin,
             const DetectorEffects& effects, std::uint64_t seed)
        : file_(std::move(file)), detectors_(effects, seed) {
        channel_[0] = channels[0];
        channel_[1] = channels[1];
        photonsPerFineBin_ = photonsPerFineBin;
    }

    std::int64_t emitUntil(std::int64_t endFine, std::vector<Photon>& out) override {
        std::vector<Photon>& counted = detectors_.ideal() ? out : arrived_;
        if (!detectors_.ideal()) arrived_.clear();
        for (;;) {
            // The photons held that lie before endFine, in one copy.
            const Photon* const from = photons_.get() + next_;
            const Photon* const to = std::partition_point(from, from + (held_ - next_),
                                                          [endFine](const Photon& p) { return p.fineTime < endFine; });
            counted.insert(counted.end(), from, to);
            next_ += static_cast<std::size_t>(to - from);
            if (next_ < held_ || fileEnded_) break;
            next_ = 0;
            bool more = false;
            std::string problem;
            held_ = file_->readDetectors(photons_.get(), readRecords, channel_[0], channel_[1], more, problem);
            fileEnded_ = !more;
            if (!problem.empty()) problem_ = problem;
        }
        std::int64_t complete = endFine;
        if (fileEnded_ && next_ == held_) {
            // The measurement ends with the file's last record.
            const std::int64_t end = file_->latestFineTime() + 1;
            if (end <= endFine) {
                complete = end;
                finished_ = true;
            }
        }
        if (!detectors_.ideal()) detectors_.pass(arrived_, complete, out);
        return complete;
    }

  private:
    std::unique_ptr<PhotonFile> file_;
    Detectors detectors_;
    int channel_[2];
    // The two channels' photons of the records read last: a fixed amount of memory.
    std::unique_ptr<Photon[]> photons_ = std::make_unique<Photon[]>(readRecords);
    std::size_t held_ = 0;
    std::size_t next_ = 0;
    bool fileEnded_ = false;
    std::vector<Photon> arrived_;
};

std::string channelList(const std::vector<int>& channels) {
    std::string s;
    for (int c : channels) s += (s.empty() ? "" : ", ") + std::to_string(c);
    return s;
}

std::unique_ptr<PhotonFeed> openFileFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason) {
    std::unique_ptr<PhotonFile> file = PhotonFile::open(settings.file, reason);
    if (!file) return nullptr;
    PhotonFileSurvey survey;
    std::string problem;
    if (!surveyPhotonFile(*file, surveyRecords, survey, problem)) {
        reason = "'" + settings.file + "': " + problem;
        return nullptr;
    }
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
    file = PhotonFile::open(settings.file, reason);                  // replay from the first record
    if (!file) return nullptr;
    return std::make_unique<FileFeed>(std::move(file), channels, rate, settings.detectors, seed);
}

}  // namespace

std::unique_ptr<PhotonFeed> openPhotonFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason) {
    if (settings.source == SourceKind::file) return openFileFeed(settings, seed, reason);
    return std::make_unique<SimulatedFeed>(settings, seed);
}

}  // namespace virtual_correlator
