// tttrlib's correlator on the photons of a plain binary recording, as a peer
// of korvane_correlate: two auto- and two cross-correlations (quad) or the
// first auto alone (single) of the two detectors' photon times on the
// virtual correlator's 1.5625 ns grid, 8 lags a cascade over 36 cascades
// (the quad mode's 288 lags from 1.5625 ns, the spacing doubling each
// cascade), with the correlator's default method. Prints
// photons per second, the copy of the times into the correlator included.
// Built only when KORVANE_TTTRLIB_DIR names a tttrlib source tree built
// beside it (bench/files/README.md).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Correlator.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tttrlib_throughput FILE.bin\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "KVPHOT01", 8) != 0) {
        std::fprintf(stderr, "tttrlib_throughput: '%s' is no plain binary recording\n", argv[1]);
        return 1;
    }
    double unit = 0;
    std::memcpy(&unit, bytes.data() + 8, 8);
    const double finePerUnit = unit * 640e6;
    std::vector<unsigned long long> times[2];
    const std::size_t records = (bytes.size() - 16) / 9;
    for (std::size_t r = 0; r < records; ++r) {
        std::int64_t t = 0;
        std::memcpy(&t, bytes.data() + 16 + 9 * r, 8);
        const unsigned char detector = static_cast<unsigned char>(bytes[16 + 9 * r + 8]);
        if (detector < 2) {
            times[detector].push_back(
                static_cast<unsigned long long>(std::llround(static_cast<double>(t) * finePerUnit)));
        }
    }
    std::vector<double> weights[2] = {std::vector<double>(times[0].size(), 1.0),
                                      std::vector<double>(times[1].size(), 1.0)};
    const int pairs[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (int n : {1, 4}) {
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < n; ++p) {
            const int a = pairs[p][0], b = pairs[p][1];
            Correlator correlator(nullptr, "wahl", 8, 36);
            correlator.set_events(times[a].data(), static_cast<int>(times[a].size()), weights[a].data(),
                                  static_cast<int>(weights[a].size()), times[b].data(),
                                  static_cast<int>(times[b].size()), weights[b].data(),
                                  static_cast<int>(weights[b].size()));
            double* g = nullptr;
            int lags = 0;
            correlator.get_corr_normalized(&g, &lags);
            free(g);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  tttrlib, %-6s %6.3g photons/s (%5.2f s), 288 lags from 1.5625 ns\n", n == 1 ? "single" : "quad",
                    static_cast<double>(records) / wall, wall);
    }
    return 0;
}
