// gen_network N FILE [grid|tree] [SEED]: writes a synthetic network of about
// N junctions as an input file: a square grid (or a tree with extra loops)
// of pipes fed by one reservoir, with random demands and diameters.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_network N FILE [grid|tree] [SEED]\n");
        return 2;
    }
    long n = std::atol(argv[1]);
    if (n < 1) n = 1;
    bool tree = argc > 3 && std::strcmp(argv[3], "tree") == 0;
    unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 12345u;
    FILE *f = std::fopen(argv[2], "w");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> demand(0.0, 2.0);
    std::uniform_real_distribution<double> elev(0.0, 20.0);
    const double diameters[] = {4, 6, 8, 10, 12};
    std::uniform_int_distribution<int> pick(0, 4);

    long side = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::fprintf(f, "[TITLE]\nSynthetic %s network of %ld junctions\n\n", tree ? "tree" : "grid", n);
    std::fprintf(f, "[JUNCTIONS]\n");
    for (long i = 1; i <= n; ++i) std::fprintf(f, "J%ld %.2f %.3f\n", i, elev(rng), demand(rng));
    std::fprintf(f, "\n[RESERVOIRS]\nR1 150\n\n[PIPES]\n");
    long pipe = 0;
    auto write_pipe = [&](const std::string &a, const std::string &b) {
        std::fprintf(f, "P%ld %s %s 500 %.0f 110\n", ++pipe, a.c_str(), b.c_str(), diameters[pick(rng)]);
    };
    write_pipe("R1", "J1");
    if (tree) {
        std::uniform_int_distribution<long> any(1, n);
        for (long i = 2; i <= n; ++i) {
            std::uniform_int_distribution<long> parent(std::max(1L, i - 50), i - 1);
            write_pipe("J" + std::to_string(parent(rng)), "J" + std::to_string(i));
        }
        for (long k = 0; k < n / 10; ++k) {
            long a = any(rng), b = any(rng);
            if (a != b) write_pipe("J" + std::to_string(a), "J" + std::to_string(b));
        }
    } else {
        for (long i = 1; i <= n; ++i) {
            long row = (i - 1) / side, col = (i - 1) % side;
            if (col + 1 < side && i + 1 <= n) write_pipe("J" + std::to_string(i), "J" + std::to_string(i + 1));
            if (row + 1 < side && i + side <= n)
                write_pipe("J" + std::to_string(i), "J" + std::to_string(i + side));
        }
    }
    std::fprintf(f, "\n[OPTIONS]\nUNITS GPM\nHEADLOSS H-W\n\n[END]\n");
    std::fclose(f);
    return 0;
}
