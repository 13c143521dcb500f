// aquora2run INPUT REPORT [RESULTS]: runs a whole simulation of an input file
// with the engine (hydraulics, results transfer and report), writing the
// report file and, when named, the binary results file.
//
// The engine prints its progress on the terminal. The exit status is 0 for a
// run that ended well (also with a warning, whose text is printed), 1 for a
// run that stopped with an error (its text is printed), 2 for a bad command
// line.
#include <cstdio>
#include <cstring>

#include "aquora2.h"

namespace {

void print_code_text(FILE *out, int code) {
    char text[256];
    if (AQerrortext(code, text, sizeof text - 1) == 0)
        std::fprintf(out, "\n  %s\n", text);
    else
        std::fprintf(out, "\n  Error %d.\n", code);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: aquora2run INPUT REPORT [RESULTS]\n"
                             "  without RESULTS the results go to a temporary file;\n"
                             "  REPORT \"\" sends the report to the standard output (RESULTS must\n"
                             "  then be named: two empty names count as the same file).\n");
        return 2;
    }
    const char *input = argv[1];
    const char *report = argv[2];
    const char *results = argc == 4 ? argv[3] : "";
    std::printf("\n  Running %s\n", input);
    std::fflush(stdout);
    int code = AQrunall(input, report, results, nullptr);
    std::fflush(stdout);
    if (code > 100) {
        print_code_text(stderr, code);
        // The report may hold more (input errors, warnings) when it was opened.
        if (std::strlen(report) > 0) {
            if (FILE *f = std::fopen(report, "r")) {
                std::fclose(f);
                std::fprintf(stderr, "  See the report file %s\n", report);
            }
        }
        return 1;
    }
    if (code > 0) print_code_text(stdout, code);
    std::printf("\n  Run completed; report in %s", std::strlen(report) > 0 ? report : "the output above");
    if (std::strlen(results) > 0) std::printf(", results in %s", results);
    std::printf(".\n");
    return 0;
}
