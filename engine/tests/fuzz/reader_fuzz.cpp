// Feeds random and mutated input files to AQopen/AQclose. Built against the
// engine compiled with AddressSanitizer and UndefinedBehaviorSanitizer, so any
// read past a buffer, leak or undefined operation fails the run.
//
// usage: engine_fuzz [ITERATIONS] [SEED]
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aquora2.h"

namespace {

// The list is never empty, so main can always draw an index modulo its size, even when neither
// seed directory can be read.
const char *const seed_texts[] = {
    "[TITLE]\nseed\n[JUNCTIONS]\nJ1 10 5 P1\nJ2 12 3\n\"Main St\" 14\n[RESERVOIRS]\nR1 100\n"
    "[TANKS]\nT1 50 10 0 20 30\n[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 1000 10 100 0 CV\n"
    "P3 J2 \"Main St\" 500 8 100 CLOSED\nP4 J2 T1 100 8 100\n[PUMPS]\nU1 J1 J2 HEAD C1\n"
    "[VALVES]\nV1 J2 \"Main St\" 8 PRV 40\n[PATTERNS]\nP1 1 1.2 0.8\nP1 0.5\n[CURVES]\nC1 100 50\n"
    "[CONTROLS]\nLINK P3 OPEN AT TIME 2\nLINK U1 CLOSED IF NODE T1 ABOVE 15\n"
    "LINK V1 30 AT CLOCKTIME 6 AM\n[DEMANDS]\nJ2 4 P1\nMULTIPLY 1.1\n[SOURCES]\nR1 CONCEN 1.0\n"
    "[EMITTERS]\nJ2 0.5\n[QUALITY]\nJ1 0.2\nJ1 J2 0.3\n[STATUS]\nP3 OPEN\nU1 1.2\n[MIXING]\nT1 2COMP 0.5\n"
    "[REACTIONS]\nORDER BULK 1\nGLOBAL BULK -0.5\nBULK P1 -1\n[ENERGY]\nGLOBAL PRICE 0.1\n"
    "PUMP U1 EFFIC C1\n[REPORT]\nNODES ALL\nPRESSURE BELOW 20\n[TIMES]\nDURATION 24\n"
    "HYDRAULIC TIMESTEP 1:00\nSTART CLOCKTIME 6 AM\n[OPTIONS]\nUNITS LPS\nHEADLOSS D-W\n"
    "QUALITY CHEM mg/L\n[COORDINATES]\nJ1 1 2\n[END]\n",
    "[JUNCTIONS]\nA 1\n[RESERVOIRS]\nB 2\n[PIPES]\nC A B 1 1 1\n",
    "",
    "[",
    "[JUNCTIONS]\n\"\n\"\"\n;\n[RESERVOIRS]\n\"\" 1\n",
};

// A directory that cannot be opened gives an empty list, not an error. The files come in the order
// readdir returns them, and main picks seeds by index, so the same random seed can yield other
// inputs on another machine.
std::vector<std::string> load_seeds(const char *dir) {
    std::vector<std::string> seeds;
    DIR *d = opendir(dir);
    if (!d) return seeds;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The length test comes first because size() is unsigned: for a name of three characters,
        // size() - 4 would wrap around and substr would throw.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".inp") continue;
        std::ifstream f(std::string(dir) + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        seeds.push_back(ss.str());
    }
    closedir(d);
    return seeds;
}

const char *const fragments[] = {
    "[JUNCTIONS]\n", "[PIPES]\n", "[TANKS]\n", "[PUMPS]\n", "[VALVES]\n", "[CONTROLS]\n",
    "[PATTERNS]\n", "[CURVES]\n", "[OPTIONS]\n", "[TIMES]\n", "[REPORT]\n", "[END]\n", "[RULES]\n",
    "[QUALITY]\n", "[STATUS]\n", "[ENERGY]\n", "[REACTIONS]\n", "[MIXING]\n", "[DEMANDS]\n",
    "[SOURCES]\n", "[EMITTERS]\n", "\"", ";", "\n", "\r\n", "\t", " ", ":", "-", "1e38", "1e39",
    "-1e10", "0", "NaN", "inf", "\0", "\xff\xfe", "AM", "PM", "CV", "OPEN", "CLOSED", "PRV", "GPV",
    "HEAD", "POWER", "SPEED", "PATTERN", "TRACE", "UNITS", "SI", "MULTIPLY", "1:2:3", "99999999999",
};

// Works on its own copy, so the seed stays intact for later iterations. One to eight edits are
// stacked, each applied to the result of the one before.
std::string mutate(std::string s, std::mt19937 &rng) {
    std::uniform_int_distribution<int> op(0, 9);
    int rounds = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < rounds; ++k) {
        // The position may equal the size, so insertions can also append at the end; the cases
        // that read or change an existing byte test for pos < s.size() first.
        size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (op(rng)) {
        case 0:  // flip a byte
            if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(rng() & 0xff);
            break;
        case 1: {  // insert a fragment
            const char *f = fragments[rng() % (sizeof fragments / sizeof *fragments)];
            // The "\0" fragment reads as an empty C string, so it is rebuilt here as a string
            // holding one NUL byte.
            std::string frag = (*f == '\0') ? std::string(1, '\0') : std::string(f);
            s.insert(pos, frag);
            break;
        }
        case 2:  // delete a range
            if (!s.empty() && pos < s.size()) s.erase(pos, rng() % 64);
            break;
        case 3:  // duplicate a range
            if (!s.empty() && pos < s.size()) s.insert(pos, s.substr(pos, rng() % 200));
            break;
        case 4:  // truncate
            // Position 0 empties the text; later rounds then work from position 0 and can only
            // insert.
            s.resize(pos);
            break;
        case 5:  // a very long line
            s.insert(pos, std::string(200 + rng() % 3000, static_cast<char>('a' + rng() % 26)));
            break;
        case 6:  // random bytes
            for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i)
                s.insert(s.begin() + static_cast<long>(std::min(pos, s.size())), static_cast<char>(rng() & 0xff));
            break;
        case 7:  // many tokens
            for (int i = 0; i < 50; ++i) s.insert(pos, " 1");
            break;
        case 8:  // a number of some shape
            // The cast makes about half of the numbers negative: a draw of 3000000000 becomes
            // -1294967296.
            s.insert(pos, " " + std::to_string(static_cast<int>(rng())) + "." + std::to_string(rng() % 1000));
            break;
        default:  // swap two lines' worth of text
            if (s.size() > 2) {
                size_t a = rng() % s.size(), b = rng() % s.size();
                // Two single bytes trade places; equal indices leave the text as it is.
                std::swap(s[a], s[b]);
            }
            break;
        }
    }
    return s;
}

std::string garbage(std::mt19937 &rng) {
    std::string s(rng() % 2000, '\0');
    for (char &c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    long iterations = argc > 1 ? std::atol(argv[1]) : 1000;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 20261222u;
    // One generator drives the whole run, so an input depends on all draws before it. To reproduce
    // iteration i, start again with the same seed and the same seed files.
    std::mt19937 rng(seed);

    std::vector<std::string> seeds(std::begin(seed_texts), std::end(seed_texts));
    for (const char *dir : {AQ_FIXTURES, AQ_EXAMPLES})
        for (auto &s : load_seeds(dir)) seeds.push_back(std::move(s));

    // A writable array, because mkstemp replaces the X characters in place.
    char inp[] = "/tmp/aqfuzzXXXXXX";
    int fd = mkstemp(inp);
    if (fd < 0) return 1;
    close(fd);
    std::string rpt = std::string(inp) + ".rpt";

    // The engine's progress texts would flood the test log.
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;

    long opened = 0;
    for (long i = 0; i < iterations; ++i) {
        // Every tenth input is pure noise: 1000 iterations give 100 of garbage and 900 mutated
        // seeds.
        std::string text = (i % 10 == 9) ? garbage(rng) : mutate(seeds[rng() % seeds.size()], rng);
        {
            // The inner block closes the stream, so the whole text is on disk before AQopen reads
            // it.
            std::ofstream f(inp, std::ios::binary | std::ios::trunc);
            f.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        // An error code is an ordinary outcome for such input; it only skips the calls below and
        // does not fail the run.
        int code = AQopen(inp, rpt.c_str(), "");
        if (code == 0) {
            opened++;
            int n = 0;
            AQobjcount(cntNodes, &n);
            char id[16];
            for (int k = 1; k <= n; ++k) AQnodename(k, id);
            if (AQopenH() == 0) AQcloseH();
        }
        // Runs after a failed AQopen too, so that path is exercised as well.
        AQclose();
    }
    // Reached only when the loop finishes; a process that dies inside the engine leaves its last
    // input on disk.
    std::remove(inp);
    std::remove(rpt.c_str());
    std::fprintf(stderr, "%ld inputs, %ld opened without error\n", iterations, opened);
    return 0;
}
