/*
 * Test helpers that run input texts and files through the toolkit and expose what it left behind.
 * open_input() writes the text to a temporary file and passes it to open_file(), which opens the
 * project and collects the report lines in an Opened. The lookup helpers then read the one global
 * project, so they describe whichever input was opened last and are useful only until AQclose.
 */
#include "support/inp_fixture.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "aquora2.h"
#include "project.h"

namespace aq_test {

bool Opened::has(const std::string &line) const {
    for (const std::string &l : lines)
        if (l == line) return true;
    return false;
}

std::string Opened::line_after(const std::string &line) const {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == line) return lines[i + 1];
    return "<none>";
}

std::vector<std::string> Opened::errors() const {
    std::vector<std::string> found;
    // Matches only at the very start of a line, which works because open_file() has already cut
    // the two leading blanks.
    for (const std::string &l : lines)
        if (l.rfind("Input Error", 0) == 0) found.push_back(l);
    return found;
}

int node_index(const char *id) {
    int i = 0;
    AQnodepos(id, &i);
    return i;
}
int link_index(const char *id) {
    int k = 0;
    AQlinkpos(id, &k);
    return k;
}
float node_value(const char *id, int code) {
    float v = 0;
    AQnodevalue(node_index(id), code, &v);
    return v;
}
float link_value(const char *id, int code) {
    float v = 0;
    AQlinkvalue(link_index(id), code, &v);
    return v;
}

int transfer_results() {
    int code = AQopenQ();
    if (code) return code;
    code = AQinitQ(1);
    int t = 0, step = 0;
    // Codes from 1 to 100 let the stepping go on; a larger one, even from AQinitQ, ends it, and
    // AQcloseQ still runs.
    while (code <= 100) {
        code = AQrunQ(&t);
        if (code > 100) break;
        int next = AQnextQ(&step);
        if (next) code = next;
        if (step == 0) break;
    }
    AQcloseQ();
    return code;
}

const aq::NodeRec &stored_node(const char *id) {
    const aq::Project &p = aq::the_project();
    return p.net.nodes[static_cast<size_t>(aq::find_node(p, id))];
}
const aq::LinkRec &stored_link(const char *id) {
    const aq::Project &p = aq::the_project();
    return p.net.links[static_cast<size_t>(aq::find_link(p, id))];
}
const aq::TankRec &stored_tank(const char *id) {
    const aq::Project &p = aq::the_project();
    // Tanks are numbered after the junctions, so with 5 junctions node 7 is tank row 2. The ID
    // must name a tank or reservoir.
    return p.net.tanks[static_cast<size_t>(aq::find_node(p, id) - p.net.max_junctions)];
}
const aq::PumpRec &stored_pump(const char *id) {
    // A pump link keeps its row in the pump table in the diameter field, as a float.
    return aq::the_project().net.pumps[static_cast<size_t>(std::lround(stored_link(id).diameter))];
}

std::vector<std::string> example_networks() {
    std::vector<std::string> files;
    if (DIR *d = opendir(AQ_EXAMPLES)) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".inp") files.push_back(std::string(AQ_EXAMPLES) + "/" + n);
        }
        closedir(d);
    }
    // readdir gives no fixed order, so sorting keeps test runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string temp_file(const std::string &suffix) {
    static int counter = 0;
    // The process ID separates test programs running in parallel, and the counter separates calls
    // within one.
    return ::testing::TempDir() + "aq_inp_" + std::to_string(getpid()) + "_" +
           std::to_string(++counter) + suffix;
}

Opened open_file(const std::string &path) {
    std::string report = temp_file(".rpt");
    Opened result;
    result.code = AQopen(path.c_str(), report.c_str(), "");
    // The project still has the report open, so buffered lines must be pushed out before the file
    // is read through a second stream.
    if (FILE *f = aq::the_project().report.file) std::fflush(f);
    std::ifstream in(report, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("  ", 0) == 0) line.erase(0, 2);
        result.lines.push_back(line);
    }
    std::remove(report.c_str());
    return result;
}

Opened open_input(const std::string &text) {
    std::string path = temp_file(".inp");
    {
        // The inner block closes the stream, so the whole text is on disk before AQopen reads it.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    Opened result = open_file(path);
    std::remove(path.c_str());
    return result;
}

ScopedOpen::~ScopedOpen() { AQclose(); }

}  // namespace aq_test
