/*
 * Turns the AQ_THREADS environment variable, read afresh on each call, into a thread count from 1
 * to 64.
 */
#include "thread_count.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace aq {

namespace {

constexpr long MAX_ASKED_THREADS = 64;
constexpr int MAX_AUTO_THREADS = 8;

}  // namespace

int engine_thread_count() {
    const char *text = std::getenv("AQ_THREADS");
    if (!text) return 1;
    if (std::strcmp(text, "auto") == 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        // The lower bound matters because hardware_concurrency may return 0 when the number is
        // unknown.
        return std::clamp(static_cast<int>(hardware), 1, MAX_AUTO_THREADS);
    }
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // "12x" leaves text after the number, so it gives 1, not 12.
    if (end == text || *end != '\0' || n < 1) return 1;
    return static_cast<int>(std::min(n, MAX_ASKED_THREADS));
}

}  // namespace aq
