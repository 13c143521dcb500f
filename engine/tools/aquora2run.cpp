// aquora2run INPUT REPORT [RESULTS]: opens a network with the engine and
// reports what was read, or the input errors.
#include <cstdio>
#include <cstring>

#include "aquora2.h"

namespace {

void print_error(int code) {
    char text[256];
    if (AQerrortext(code, text, sizeof text - 1) == 0)
        std::fprintf(stderr, "\n%s\n", text);
    else
        std::fprintf(stderr, "\nerror %d\n", code);
}

int count(int kind) {
    int n = 0;
    AQobjcount(kind, &n);
    return n;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: aquora2run INPUT REPORT [RESULTS]\n");
        return 2;
    }
    const char *results = argc == 4 ? argv[3] : "";
    int code = AQopen(argv[1], argv[2], results);
    if (code > 100) {
        AQclose();
        print_error(code);
        if (std::strlen(argv[2]) > 0) std::fprintf(stderr, "See the report file %s\n", argv[2]);
        return 1;
    }
    int nodes = count(cntNodes), tanks = count(cntTanks), links = count(cntLinks);
    std::printf("\n  %s:\n", argv[1]);
    std::printf("    %d nodes (%d junctions, %d tanks and reservoirs)\n", nodes, nodes - tanks, tanks);
    std::printf("    %d links, %d patterns, %d curves, %d controls\n", links, count(cntPatterns),
                count(cntCurves), count(cntControls));
    AQclose();
    std::printf("\n");
    return 0;
}
