// gen_network N FILE [grid|tree] [SEED]: writes a synthetic network of N
// junctions as an input file: a square grid of pipes, or a branched network
// with local loops (see synthetic_network.h), fed by one reservoir, with
// random demands, elevations and diameters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "synthetic_network.h"

int main(int argc, char **argv) {
    // The argc test comes first, so argv[3] is read only when it was given.
    if (argc < 3 || (argc > 3 && std::strcmp(argv[3], "grid") != 0 && std::strcmp(argv[3], "tree") != 0)) {
        std::fprintf(stderr, "usage: gen_network N FILE [grid|tree] [SEED]\n");
        return 2;
    }
    // Text that is not a number gives 0, which the next line raises to 1.
    long n = std::atol(argv[1]);
    if (n < 1) n = 1;
    // Checked while n is still a long, so the later cast to int cannot overflow.
    if (n > 50000000) {
        std::fprintf(stderr, "gen_network: N is limited to 50000000\n");
        return 2;
    }
    using aq::synthetic::Shape;
    Shape shape = argc > 3 && std::strcmp(argv[3], "tree") == 0 ? Shape::tree : Shape::grid;
    // The fixed default seed makes repeated runs ask for the same network.
    unsigned seed = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 12345u;
    aq::synthetic::Network net = aq::synthetic::make_network(shape, static_cast<int>(n), seed);

    FILE *f = std::fopen(argv[2], "w");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    // The stream uses this memory until fclose, so the vector has to outlive it, and setvbuf has
    // to come before the first write.
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fprintf(f, "[TITLE]\nSynthetic %s network of %d junctions\n\n", aq::synthetic::shape_name(shape),
                 net.junctions);
    std::fprintf(f, "[JUNCTIONS]\n");
    // Names count from 1 but the arrays from 0: J1 takes elevation[0] and demand[0].
    for (int i = 1; i <= net.junctions; ++i)
        std::fprintf(f, "J%d %.2f %.4f\n", i, net.elevation[i - 1], net.demand[i - 1]);
    std::fprintf(f, "\n[RESERVOIRS]\nR1 150\n\n[PIPES]\n");
    long pipe = 0;
    // Sixteen characters hold the letter, any int and the terminating null.
    auto node_name = [&](int node, char *out) {
        if (node == net.reservoir())
            std::snprintf(out, 16, "R1");
        else
            std::snprintf(out, 16, "J%d", node);
    };
    char a[16], b[16];
    for (const aq::synthetic::Pipe &p : net.pipes) {
        node_name(p.from, a);
        node_name(p.to, b);
        std::fprintf(f, "P%ld %s %s 500 %.0f 110\n", ++pipe, a, b, p.diameter);
    }
    // The quality and transfer benchmarks cut the file at [OPTIONS] and append their own sections,
    // so network data must stay above it.
    std::fprintf(f, "\n[OPTIONS]\nUNITS GPM\nHEADLOSS H-W\n\n[END]\n");
    // Read before fclose, after which the stream may not be used. Closing writes out what is still
    // buffered, so it can fail even when no earlier write did.
    bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
