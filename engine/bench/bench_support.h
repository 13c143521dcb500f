// Shared pieces of the whole-run benchmarks: generated networks and quiet
// progress texts.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace aq::bench {

// Writes a network of `junctions` junctions with gen_network (built next to
// the benchmark program) into a temporary file; empty when that fails.
inline std::string generated_network(long junctions, const std::string &shape, const std::string &stem) {
    namespace fs = std::filesystem;
    fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "gen_network";
    fs::path file = fs::temp_directory_path() /
                    (stem + "_" + std::to_string(getpid()) + "_" + std::to_string(junctions) + ".inp");
    std::string command = generator.string() + " " + std::to_string(junctions) + " " + file.string() + " " + shape;
    if (std::system(command.c_str()) != 0) return {};
    return file.string();
}

// The engine writes progress texts to the standard output; they are sent to
// /dev/null while a benchmark runs.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int saved_ = -1;
};

}  // namespace aq::bench
