// open_time FILE [RUNS]: reading speed of one input file through the
// toolkit, AQopen + AQclose repeated RUNS times (default 5); prints the
// fastest run and the file's bytes per second over it. It uses only the
// toolkit interface, so the same source built against another build's
// library measures that build:
//
//   g++ -O2 -std=c++20 engine/bench/open_time.cpp -Iengine/include
//       -LOTHER/engine -laquora2 -Wl,-rpath,OTHER/engine -o open_time_other
//   (one command line)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "aquora2.h"

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: open_time FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(argv[1], error);
    if (error) {
        std::fprintf(stderr, "open_time: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string report = (std::filesystem::temp_directory_path() / "open_time.rpt").string();
    double best = 0.0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int code = AQopen(argv[1], report.c_str(), "");
        AQclose();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code > 100) {
            std::fprintf(stderr, "open_time: %s does not open (error %d)\n", argv[1], code);
            return 1;
        }
        if (i == 0 || seconds < best) best = seconds;
    }
    std::filesystem::remove(report, error);
    std::printf("\n%s: %.0f bytes, fastest of %d runs %.3f s, %.1f MB/s\n", argv[1], static_cast<double>(bytes), runs,
                best, static_cast<double>(bytes) / best / 1.0e6);
    return 0;
}
