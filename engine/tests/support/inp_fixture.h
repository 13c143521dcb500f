// Opening an input text through the toolkit, for tests that check what the
// reader stored and the exact messages it wrote to the report.
#pragma once

#include <string>
#include <vector>

#include "project.h"

namespace aq_test {

struct Opened {
    int code = 0;                    // AQopen's result
    std::vector<std::string> lines;  // report lines, each without its two leading blanks

    bool has(const std::string &line) const;
    // The line that follows the first line equal to `line` (its echo line
    // for an input error), or "<none>" when there is no such line.
    std::string line_after(const std::string &line) const;
    // Every line that begins with "Input Error", in order.
    std::vector<std::string> errors() const;
};

// Index, or value in the project's units, of a node or link of the open
// project by ID (0 when absent).
int node_index(const char *id);
int link_index(const char *id);
float node_value(const char *id, int code);
float link_value(const char *id, int code);

// The table rows the reader stored for an ID of the open project.
const aq::NodeRec &stored_node(const char *id);
const aq::LinkRec &stored_link(const char *id);
const aq::TankRec &stored_tank(const char *id);
const aq::PumpRec &stored_pump(const char *id);

// Runs the whole results transfer (AQopenQ .. AQcloseQ) after a saved
// hydraulic run and returns its last code.
int transfer_results();

// The example networks of the project (examples/*.inp), full paths.
std::vector<std::string> example_networks();

// A new file name in the test's temporary directory.
std::string temp_file(const std::string &suffix);

// Writes `text` to a temporary input file and opens it with AQopen and a
// report file. The project stays as AQopen left it (open, or holding a
// failed read) until AQclose; ScopedOpen closes it at the end of a scope.
Opened open_input(const std::string &text);
// Opens an existing input file the same way.
Opened open_file(const std::string &path);

struct ScopedOpen {
    Opened result;
    explicit ScopedOpen(const std::string &text) : result(open_input(text)) {}
    ~ScopedOpen();
    ScopedOpen(const ScopedOpen &) = delete;
    ScopedOpen &operator=(const ScopedOpen &) = delete;
};

}  // namespace aq_test
