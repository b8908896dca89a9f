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
    void pass(std::vector<Photon>& photons, std::int64_t endFine, std::vector<Photon>& out) {
        if (!model_) {
            out.insert(out.end(), photons.begin(), photons.end());
            return;
        }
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
        emitted_.clear();
        source_.emitUntil(endFine, emitted_);
        detectors_.pass(emitted_, endFine, out);
        return endFine;
    }

private:
    PhotonSource source_;
    Detectors detectors_;
    std::vector<Photon> emitted_;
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
        selected_.clear();
        for (;;) {
            for (; next_ < records_.size() && records_[next_].fineTime < endFine; ++next_) {
                const TaggedPhoton& p = records_[next_];
                if (p.channel == channel_[0]) selected_.push_back({p.fineTime, 0});
                else if (p.channel == channel_[1]) selected_.push_back({p.fineTime, 1});
            }
            if (next_ < records_.size() || fileEnded_) break;
            records_.clear();
            next_ = 0;
            std::string problem;
            fileEnded_ = !file_->read(records_, readRecords, problem);
            if (!problem.empty()) problem_ = problem;
        }
        std::int64_t complete = endFine;
        if (fileEnded_ && next_ == records_.size()) {
            // The measurement ends with the file's last record.
            const std::int64_t end = file_->latestFineTime() + 1;
            if (end <= endFine) {
                complete = end;
                finished_ = true;
            }
        }
        detectors_.pass(selected_, complete, out);
        return complete;
    }

private:
    std::unique_ptr<PhotonFile> file_;
    Detectors detectors_;
    int channel_[2];
    std::vector<TaggedPhoton> records_;
    std::size_t next_ = 0;
    bool fileEnded_ = false;
    std::vector<Photon> selected_;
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
    file = PhotonFile::open(settings.file, reason);  // replay from the first record
    if (!file) return nullptr;
    return std::make_unique<FileFeed>(std::move(file), channels, rate, settings.detectors, seed);
}

}  // namespace

std::unique_ptr<PhotonFeed> openPhotonFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason) {
    if (settings.source == SourceKind::file) return openFileFeed(settings, seed, reason);
    return std::make_unique<SimulatedFeed>(settings, seed);
}

}  // namespace virtual_correlator
