#include "micro_time_filters.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace virtual_correlator {
namespace {

constexpr const char* kFiltersHeader = "virtual-correlator-filters 1";

// The line without its line end (LF or CR LF) and trailing blanks.
std::string trimmedEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

// A finite number from text[at..], skipping blanks before it; `at` moves past it.
bool readFinite(const std::string& text, std::size_t& at, double& out) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (at == text.size()) {
        return false;
    }
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(x)) {
        return false;
    }
    const std::size_t next = at + static_cast<std::size_t>(end - begin);
    if (next < text.size() && text[next] != ' ' && text[next] != '\t') {
        return false;
    }
    at = next;
    out = x;
    return true;
}

std::string secondsText(double s) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g s", s);
    return text;
}

}  // namespace

bool readMicroTimeFilters(const std::string& path, double microResolution, MicroTimeFilters& out, std::string& reason) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);  // UTF-8 on every system
    if (!in) {
        reason = "the filters file '" + path + "' cannot be opened";
        return false;
    }
    const auto refuse = [&](int line, const std::string& what) {
        reason = "the filters file '" + path + "', line " + std::to_string(line) + ": " + what;
        return false;
    };
    std::string line;
    if (!std::getline(in, line) || trimmedEnd(line) != kFiltersHeader) {
        return refuse(1, std::string("the first line must be '") + kFiltersHeader + "'");
    }
    double step = 0;
    std::size_t at = 5;
    if (!std::getline(in, line) || (line = trimmedEnd(line)).compare(0, 5, "step=") != 0 ||
        !readFinite(line, at, step) || at != line.size() || !(step > 0)) {
        return refuse(2, "needs step=<seconds per micro-time bin>, a positive number");
    }
    if (!(std::fabs(step - microResolution) <= 1e-6 * microResolution)) {
        return refuse(2, "step=" + secondsText(step) + " is not the replayed file's micro-time resolution (" +
                             secondsText(microResolution) + "): the filters were made for another file");
    }
    double bins = 0;
    at = 5;
    if (!std::getline(in, line) || (line = trimmedEnd(line)).compare(0, 5, "bins=") != 0 ||
        !readFinite(line, at, bins) || at != line.size() || bins != std::floor(bins) || bins < 1 ||
        bins > static_cast<double>(kMostFilterBins)) {
        return refuse(3, "needs bins=<N>, a whole number from 1 to " + std::to_string(kMostFilterBins));
    }
    MicroTimeFilters filters;
    filters.bins = static_cast<std::size_t>(bins);
    filters.step = step;
    filters.pairs.assign(2 * filters.bins, MicroTimeFilters::Pair{{0, 0}});
    for (std::size_t m = 0; m < filters.bins; ++m) {
        const int number = static_cast<int>(m) + 4;
        if (!std::getline(in, line)) {
            return refuse(number,
                          "missing: bins=" + std::to_string(filters.bins) + " needs that many lines of weights");
        }
        line = trimmedEnd(line);
        double w[4];
        at = 0;
        for (double& x : w) {
            if (!readFinite(line, at, x)) {
                return refuse(number,
                              "needs four finite numbers (detector 1's weights on channels 1 and 2, then "
                              "detector 2's)");
            }
        }
        if (at != line.size()) {
            return refuse(number, "holds more than four numbers");
        }
        filters.weight(0, 0, m) = w[0];
        filters.weight(0, 1, m) = w[1];
        filters.weight(1, 0, m) = w[2];
        filters.weight(1, 1, m) = w[3];
    }
    for (int number = static_cast<int>(filters.bins) + 4; std::getline(in, line); ++number) {
        if (!trimmedEnd(line).empty()) {
            return refuse(number, "more lines than bins=" + std::to_string(filters.bins) + " announces");
        }
    }
    out = std::move(filters);
    return true;
}

}  // namespace virtual_correlator
