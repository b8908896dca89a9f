#include "photon_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace virtual_correlator {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

std::uint64_t splitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// ln of a survival function and its slope d/dx, at x (y = ln(1 + x) beside).
struct LogSurvival {
    double value;
    double slope;
};

// g(x) = -d ln h / dx for the focus shape h(x) = (1 + x)^-1 (1 + x / kappa^2)^-1/2
// at x = tau / tauD.
double shapeDecay(double x, double kappa2) { return 1.0 / (1.0 + x) + 0.5 / (kappa2 + x); }

LogSurvival logFocusShape(double x, double y, double kappa2) {
    return {-y - 0.5 * std::log1p(x / kappa2), -shapeDecay(x, kappa2)};
}

// h'(x) / h'(0) = h(x) g(x) / g(0): the survival function of the dwell time.
LogSurvival logDwellSurvival(double x, double y, double kappa2) {
    const double g = shapeDecay(x, kappa2);
    const double gSlope = -1.0 / ((1.0 + x) * (1.0 + x)) - 0.5 / ((kappa2 + x) * (kappa2 + x));
    return {-y - 0.5 * std::log1p(x / kappa2) + std::log(g / (1.0 + 0.5 / kappa2)), -g + gSlope / g};
}

// Solves S(x) = u for a survival function S (1 at 0, falling to 0) by Newton's
// method in y = ln(1 + x), where ln S is close to a straight line, so that a
// few steps reach the root; a step that would leave the bracket of the root
// found so far halves the bracket instead.
template <class F>
double invertSurvival(F logSurvival, double u) {
    const double target = std::log(u);
    if (!(target < 0)) {
        return 0.0;
    }
    double lo = 0, hi = kNever, y = -0.5 * target;
    for (int i = 0; i < 200; ++i) {
        const double x = std::expm1(y);
        const LogSurvival s = logSurvival(x, y);
        const double excess = s.value - target;  // positive below the root
        if (excess == 0) {
            return x;
        }
        (excess > 0 ? lo : hi) = y;
        double next = y - excess / (s.slope * (1.0 + x));
        if (!(next > lo && next < hi)) {
            next = hi < kNever ? 0.5 * (lo + hi) : 2.0 * y;
        }
        const bool converged = std::fabs(next - y) <= 1e-14 * next;
        y = next;
        if (converged) {
            break;
        }
    }
    return std::expm1(y);
}

}  // namespace

double dwellQuantile(double u, double kappa2) {
    return invertSurvival([kappa2](double x, double y) { return logDwellSurvival(x, y, kappa2); }, u);
}

double residualDwellQuantile(double u, double kappa2) {
    return invertSurvival([kappa2](double x, double y) { return logFocusShape(x, y, kappa2); }, u);
}

RandomStream::RandomStream(std::uint64_t seed) {
    for (auto& s : s_) {
        s = splitMix(seed);
    }
}

std::uint64_t RandomStream::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double RandomStream::uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }

double RandomStream::exponential() { return -std::log(uniform()); }

// The 256 layers of e^-x have equal area v = (r + 1) e^-r when the base layer
// (the rectangle under e^-r out to r, plus the tail beyond r) starts at
// r = 7.69711747013104972 (Marsaglia and Tsang, 2000); each next layer's
// width follows from the area.
ZigguratExponential::ZigguratExponential() {
    const double r = 7.69711747013104972;
    const double area = (r + 1.0) * std::exp(-r);
    width_[0] = r + 1.0;
    density_[0] = 0.0;
    width_[1] = r;
    density_[1] = std::exp(-r);
    for (int i = 1; i < kLayers - 1; ++i) {
        density_[i + 1] = density_[i] + area / width_[i];
        width_[i + 1] = -std::log(density_[i + 1]);
    }
    // The top layer ends at the peak; the recursion meets it to 1e-14.
    width_[kLayers] = 0.0;
    density_[kLayers] = 1.0;
    for (int i = 0; i <= kLayers; ++i) {
        widthPerBit_[i] = width_[i] * 0x1.0p-53;
    }
}

double ZigguratExponential::draw(RandomStream& random) const {
    // The layer from the low 8 bits, the place in it from the high 53.
    const std::uint64_t bits = random.next();
    const unsigned layer = static_cast<unsigned>(bits & (kLayers - 1));
    const double x = static_cast<double>(bits >> 11) * widthPerBit_[layer];
    if (x < width_[layer + 1]) {
        return x;  // under the layer above: under the curve
    }
    return drawOutside(random, layer, x);
}

double ZigguratExponential::drawOutside(RandomStream& random, unsigned layer, double x) const {
    for (;;) {
        if (layer == 0) {
            return width_[1] + random.exponential();
        }
        const double y = density_[layer] + random.uniform() * (density_[layer + 1] - density_[layer]);
        if (y < std::exp(-x)) {
            return x;
        }
        const std::uint64_t bits = random.next();
        layer = static_cast<unsigned>(bits & (kLayers - 1));
        x = static_cast<double>(bits >> 11) * widthPerBit_[layer];
        if (x < width_[layer + 1]) {
            return x;
        }
    }
}

PhotonSource::PhotonSource(const SampleSettings& settings, std::uint64_t seed) : settings_(settings), random_(seed) {
    const SampleSettings& s = settings_;
    if (s.source == SourceKind::kPulsed) {
        periodFine_ = std::max<std::int64_t>(1, std::llround(s.period * kFineStepsPerSecond));
        return;
    }
    for (int d = 0; d < 2; ++d) {
        background_[d] = s.source == SourceKind::kConstant ? s.constantRate : s.background[d];
    }
    if (s.source == SourceKind::kDiffusion) {
        speciesCount_ = moleculeSpecies(s, species_);
    }
    if (speciesCount_ > 0) {
        const double kappa2 = s.structure * s.structure;
        double arrivals[kLabelSpeciesCount] = {};
        for (int k = 0; k < speciesCount_; ++k) {
            const double meanDwell = species_[k].diffusionTime / (1.0 + 0.5 / kappa2);
            arrivals[k] = species_[k].molecules / meanDwell;
            arrivalRate_ += arrivals[k];
        }
        // The arrivals of all kinds are one Poisson process, each arrival of a
        // kind with that kind's share of the rate.
        double below = 0;
        for (int k = 0; k < speciesCount_; ++k) {
            below += arrivals[k] / arrivalRate_;
            arrivalShareBelow_[k] =
                k + 1 == speciesCount_ ? std::uint64_t{1} << 53 : static_cast<std::uint64_t>(below * 0x1.0p53);
        }
        if (s.darkFraction > 0) {
            toDark_ = s.darkFraction / s.darkTime;
            toBright_ = (1.0 - s.darkFraction) / s.darkTime;
        }
        // The sample starts in equilibrium: of each kind a Poisson number of
        // molecules with the residual stay of a stationary infinite-server
        // queue, whose survival is h.
        for (int k = 0; k < speciesCount_; ++k) {
            double sum = random_.exponential();
            while (sum < species_[k].molecules) {
                addMolecule(0.0, sampleResidualDwell(k), k);
                sum += random_.exponential();
            }
        }
        pushEvent({random_.exponential() / arrivalRate_, kArrival, 0});
    }
    if (s.source == SourceKind::kDiffusion && s.pulses.on) {
        setUpPulses();
    }
    restartPhotons(0.0);
}

void PhotonSource::setUpPulses() {
    const PulsedExcitation& p = settings_.pulses;
    excited_ = true;
    laserPeriodFine_ = p.periodFine();
    microPerPeriod_ = laserPeriodFine_ * kMicroStepsPerFineStep;
    const double microPerSecond = 1.0 / kMicroStepSeconds;
    laserMicro_[1] = p.interleaved ? p.laser2Delay * microPerSecond : 0;
    for (int label = 0; label < 2; ++label) {
        lifetimeMicro_[label] = p.labelLifetime[label] * microPerSecond;
        for (int laser = 0; laser < 2; ++laser) {
            if (p.excitesLabel(laser, label)) {
                labelLasers_[label][labelLaserCount_[label]++] = laser;
            }
        }
    }
    lifetimeMicro_[kSecondKindPhoton] = p.lifetime2 * microPerSecond;
    irfMicro_ = p.irfWidth * microPerSecond;
    // Each detector sees the light of the laser that excites its colour.
    for (int d = 0; d < 2; ++d) {
        const int label = d == 0 ? kGreenLabel : kRedLabel;
        scatterLaser_[d] = labelLaserCount_[label] > 0 ? labelLasers_[label][0] : 0;
    }
}

void PhotonSource::setOriginRates() {
    const double scatter = settings_.pulses.scatter;
    double below = 0;
    for (int d = 0; d < 2; ++d) {
        double label[2] = {0, 0}, secondKind = 0;
        for (int k = 0; k < speciesCount_; ++k) {
            const double rate = static_cast<double>(brightMolecules_[k]) * species_[k].brightness[d];
            if (species_[k].secondKind) {
                secondKind += rate;
                continue;
            }
            label[kRedLabel] += rate * species_[k].redShare[d];
            label[kGreenLabel] += rate * (1 - species_[k].redShare[d]);
        }
        // An origin without photons adds nothing to the sums, so it is never
        // picked and the draws of a sample without it stay as they were.
        const double rates[kOrigins] = {label[kGreenLabel], label[kRedLabel], secondKind, background_[d] * scatter,
                                        background_[d] * (1 - scatter)};
        for (int o = 0; o < kOrigins; ++o) {
            below += rates[o];
            originRateBelow_[d * kOrigins + o] = below;
        }
    }
}

double PhotonSource::gaussian() {
    // Box and Muller's pair: the second of each pair kept for the next call.
    if (haveSpareGaussian_) {
        haveSpareGaussian_ = false;
        return spareGaussian_;
    }
    const double radius = std::sqrt(-2.0 * std::log(random_.uniform()));
    const double angle = 6.283185307179586 * random_.uniform();
    spareGaussian_ = radius * std::sin(angle);
    haveSpareGaussian_ = true;
    return radius * std::cos(angle);
}

Photon PhotonSource::excitedPhoton(double bins) {
    const std::int64_t bin = static_cast<std::int64_t>(bins);
    const std::int64_t pulse = bin / laserPeriodFine_;
    const double pulseBins = static_cast<double>(pulse * laserPeriodFine_);
    const double pick = random_.uniform() * originRateBelow_[2 * kOrigins - 1];
    int origin = 0;
    while (origin < 2 * kOrigins - 1 && !(pick <= originRateBelow_[origin])) {
        ++origin;
    }
    const int detector = origin / kOrigins;
    double delay = 0;  // micro steps after laser 1's pulse
    switch (origin % kOrigins) {
        case kGreenPhoton:
        case kRedPhoton:
        case kSecondKindPhoton: {
            const int fluorescence = origin % kOrigins;
            const int label = fluorescence == kSecondKindPhoton ? kGreenLabel : fluorescence;
            const int lasers = labelLaserCount_[label];
            const int laser = lasers == 2 ? static_cast<int>(random_.next() >> 63) : labelLasers_[label][0];
            delay = laserMicro_[laser] + lifetimeMicro_[fluorescence] * gaps_.draw(random_);
            if (irfMicro_ > 0) {
                delay += irfMicro_ * gaussian();
            }
            break;
        }
        case kScatterPhoton:
            delay = laserMicro_[scatterLaser_[detector]];
            if (irfMicro_ > 0) {
                delay += irfMicro_ * gaussian();
            }
            break;
        default: delay = (bins - pulseBins) * kMicroStepsPerFineStep; break;
    }
    // Into the period; a division only for the few delays outside it.
    std::int64_t micro = static_cast<std::int64_t>(std::floor(delay));
    if (micro >= microPerPeriod_ || micro < 0) {
        micro %= microPerPeriod_;
        if (micro < 0) {
            micro += microPerPeriod_;
        }
    }
    Photon photon;
    photon.fineTime = pulse * laserPeriodFine_ + (micro + kMicroStepsPerFineStep / 2) / kMicroStepsPerFineStep;
    photon.detector = detector;
    photon.microTime = static_cast<std::int32_t>(micro);
    return photon;
}

bool PhotonSource::excitedPhotonsBefore(double until, double endBins) {
    double t = nextPhoton_;
    for (; t < until; t += gaps_.draw(random_) * meanGap_) {
        const double bins = t * kFineStepsPerSecond;
        if (!(bins < endBins)) {
            nextPhoton_ = t;
            return false;
        }
        excitedHeld_.push_back(excitedPhoton(bins));
        // Into its place among the photons of its period.
        for (std::size_t i = excitedHeld_.size() - 1; i > 0 && excitedHeld_[i - 1].fineTime > excitedHeld_[i].fineTime;
             --i) {
            std::swap(excitedHeld_[i - 1], excitedHeld_[i]);
        }
    }
    nextPhoton_ = t;
    return true;
}

void PhotonSource::emitExcited(std::int64_t endFine, std::vector<Photon>& out) {
    // Whole periods: the photons of the one that holds endFine may come
    // before it or after it.
    const std::int64_t periods = (endFine + laserPeriodFine_ - 1) / laserPeriodFine_;
    const std::int64_t drawUntil = periods * laserPeriodFine_;
    if (drawUntil > excitedDrawnUntil_) {
        const double endBins = static_cast<double>(drawUntil);
        for (;;) {
            const double nextEvent = events_.empty() ? kNever : events_[0].time;
            if (!excitedPhotonsBefore(nextEvent, endBins)) {
                break;
            }
            if (!(nextEvent * kFineStepsPerSecond < endBins)) {
                break;
            }
            moleculeEvent(events_[0]);
        }
        excitedDrawnUntil_ = drawUntil;
    }
    const auto end = std::partition_point(excitedHeld_.begin(), excitedHeld_.end(),
                                          [endFine](const Photon& p) { return p.fineTime < endFine; });
    out.insert(out.end(), excitedHeld_.begin(), end);
    excitedHeld_.erase(excitedHeld_.begin(), end);
}

double PhotonSource::sampleDwell(int species) {
    return species_[species].diffusionTime *
           dwellQuantile(random_.uniform(), settings_.structure * settings_.structure);
}

double PhotonSource::sampleResidualDwell(int species) {
    return species_[species].diffusionTime *
           residualDwellQuantile(random_.uniform(), settings_.structure * settings_.structure);
}

int PhotonSource::arrivingSpecies() {
    // One kind needs no draw, so a one-colour sample's photons stay those of its seed.
    if (speciesCount_ == 1) {
        return 0;
    }
    const std::uint64_t bits = random_.next() >> 11;
    int k = 0;
    while (bits >= arrivalShareBelow_[k]) {
        ++k;
    }
    return k;
}

void PhotonSource::addMolecule(double now, double stay, int species) {
    Molecule m;
    m.species = static_cast<std::uint8_t>(species);
    m.departure = now + stay;
    // The dark state starts from its equilibrium, independent of the stay.
    m.bright = random_.uniform() > settings_.darkFraction;
    m.nextSwitch = toDark_ > 0 ? now + random_.exponential() / (m.bright ? toDark_ : toBright_) : kNever;
    brightMolecules_[species] += m.bright;
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        molecules_[slot] = m;
    } else {
        slot = static_cast<std::uint32_t>(molecules_.size());
        molecules_.push_back(m);
    }
    pushEvent(eventOf(slot));
}

PhotonSource::Event PhotonSource::eventOf(std::uint32_t slot) const {
    const Molecule& m = molecules_[slot];
    return {std::min(m.departure, m.nextSwitch), kMolecule, slot};
}

void PhotonSource::restartPhotons(double now) {
    double rate0 = background_[0], rate1 = background_[1];
    for (int k = 0; k < speciesCount_; ++k) {
        const double bright = static_cast<double>(brightMolecules_[k]);
        rate0 += bright * species_[k].brightness[0];
        rate1 += bright * species_[k].brightness[1];
    }
    const double rate = rate0 + rate1;
    if (!(rate > 0)) {
        nextPhoton_ = meanGap_ = kNever;
        return;
    }
    meanGap_ = 1.0 / rate;
    if (excited_) {
        setOriginRates();
    }
    secondDetectorFrom_ = rate1 > 0 ? static_cast<std::uint64_t>(rate0 / rate * 0x1.0p53) : std::uint64_t{1} << 53;
    nextPhoton_ = now + gaps_.draw(random_) * meanGap_;
}

bool PhotonSource::photonsBefore(double until, double endBins, std::vector<Photon>& out) {
    double t = nextPhoton_;
    // Both tests hold for hundreds of photons in a row, so they cost no
    // mispredictions; the detector is a comparison, not a branch.
    for (; t < until; t += gaps_.draw(random_) * meanGap_) {
        // The photon's 1.5625 ns bin: below endBins exactly when the product is.
        const double bins = t * kFineStepsPerSecond;
        if (!(bins < endBins)) {
            nextPhoton_ = t;
            return false;
        }
        // Field by field: a whole Photon built beside and copied in would be
        // read back before its parts are written, a stall of its own.
        Photon& p = out.emplace_back();
        p.fineTime = static_cast<std::int64_t>(bins);
        p.detector = (random_.next() >> 11) >= secondDetectorFrom_;
    }
    nextPhoton_ = t;
    return true;
}

void PhotonSource::moleculeEvent(Event e) {
    if (e.kind == kArrival) {
        // The new molecule's events all come later than this one, which stays
        // at the top until its successor replaces it.
        const int species = arrivingSpecies();
        const std::int64_t bright = brightMolecules_[species];
        addMolecule(e.time, sampleDwell(species), species);
        replaceEarliest({e.time + random_.exponential() / arrivalRate_, kArrival, 0});
        if (brightMolecules_[species] != bright) {
            restartPhotons(e.time);
        }
        return;
    }
    Molecule& m = molecules_[e.index];
    if (m.departure <= e.time) {
        freeSlots_.push_back(e.index);
        popEarliest();
        if (m.bright) {
            --brightMolecules_[m.species];
            restartPhotons(e.time);
        }
        return;
    }
    m.bright = !m.bright;
    m.nextSwitch = e.time + random_.exponential() / (m.bright ? toDark_ : toBright_);
    brightMolecules_[m.species] += m.bright ? 1 : -1;
    replaceEarliest(eventOf(e.index));
    restartPhotons(e.time);
}

void PhotonSource::pushEvent(const Event& e) {
    std::size_t i = events_.size();
    events_.push_back(e);
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!(events_[parent] > e)) {
            break;
        }
        events_[i] = events_[parent];
        i = parent;
    }
    events_[i] = e;
}

void PhotonSource::siftDown(std::size_t i, const Event& e) {
    const std::size_t n = events_.size();
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= n) {
            break;
        }
        if (child + 1 < n && events_[child] > events_[child + 1]) {
            ++child;
        }
        if (!(e > events_[child])) {
            break;
        }
        events_[i] = events_[child];
        i = child;
    }
    events_[i] = e;
}

void PhotonSource::replaceEarliest(const Event& e) { siftDown(0, e); }

void PhotonSource::popEarliest() {
    const Event last = events_.back();
    events_.pop_back();
    if (!events_.empty()) {
        siftDown(0, last);
    }
}

void PhotonSource::emitPulsed(std::int64_t endFine, std::vector<Photon>& out) {
    for (; nextPulse_ < endFine; nextPulse_ += periodFine_) {
        out.push_back({nextPulse_, 0, 0});
        out.push_back({nextPulse_, 1, 0});
    }
}

void PhotonSource::emitUntil(std::int64_t endFine, std::vector<Photon>& out) {
    if (settings_.source == SourceKind::kPulsed) {
        emitPulsed(endFine, out);
        return;
    }
    if (excited_) {
        emitExcited(endFine, out);
        return;
    }
    const double endBins = static_cast<double>(endFine);
    for (;;) {
        const double nextEvent = events_.empty() ? kNever : events_[0].time;
        if (!photonsBefore(nextEvent, endBins, out)) {
            return;
        }
        // The 1.5625 ns bin of an event decides, as for a photon.
        if (!(nextEvent * kFineStepsPerSecond < endBins)) {
            return;
        }
        moleculeEvent(events_[0]);
    }
}

}  // namespace virtual_correlator
