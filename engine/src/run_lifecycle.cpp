// The run life-cycle functions of the toolkit: opening and closing a project
// and driving the hydraulic and water-quality solvers step by step.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "aquora2.h"
#include "errors.h"
#include "hydraulic_steps.h"
#include "hydraulics_file.h"
#include "input_frame.h"
#include "leak_analysis.h"
#include "project.h"
#include "quality.h"
#include "report.h"
#include "report_steps.h"
#include "results_file.h"
#include "text_format.h"

namespace aq {

namespace {



int open_files(Project &p) {
    Files &f = p.files;
    // The names are compared before anything is opened, because opening the report with "wt"
    // empties an existing file of that name, which could be the input.
    if (same_file_name(f.input_name, f.report_name) || same_file_name(f.input_name, f.results_name) ||
        same_file_name(f.report_name, f.results_name)) {
        console_text("\n    Cannot use duplicate file names.");
        return ERR_SAME_FILES;
    }
    f.input = std::fopen(f.input_name.c_str(), "rt");
    if (!f.input) {
        console_text("\n    Cannot open input file " + f.input_name);
        return ERR_OPEN_INPUT;
    }
    // An empty report name sends the report to standard output. The results name is only compared
    // above; no results file is opened here.
    if (f.report_name.empty()) {
        p.report.file = stdout;
        p.report.to_stdout = true;
    } else {
        p.report.file = std::fopen(f.report_name.c_str(), "wt");
        if (!p.report.file) {
            console_text("\n    Cannot open report file " + f.report_name);
            return ERR_OPEN_REPORT;
        }
    }
    return 0;
}

// Any earlier project is freed first, so opening twice in a row discards the first one. A failure
// returns without releasing what was already opened; the next open or close does that through
// free_project. flags.open is set only once every step has succeeded.
int open_project(Project &p, const char *input, const char *report, const char *results) {
    free_project(p);
    p.rpt_opt.messages = true;
    p.report.report_on = true;
    // A null name becomes an empty string, since a std::string must not be built from a null
    // pointer.
    p.files.input_name = input ? input : "";
    p.files.report_name = report ? report : "";
    p.files.results_name = results ? results : "";

    int code = open_files(p);
    if (code) {
        report_error(p, code);
        return code;
    }
    rpt_banner(p);
    console_text("\n  o Retrieving network data");
    code = read_input(p);
    // A project that uses an existing hydraulics file has its hydraulics as soon as that file
    // opens, so hyd_saved lets AQopenQ proceed without a hydraulic run.
    if (code <= 100 && p.opt.hyd_file_mode == HYD_USE) {
        code = hydfile_open(p);
        if (code == 0) p.flags.hyd_saved = true;
    }
    if (code) {
        report_error(p, code);
        return code;
    }
    if (p.rpt_opt.summary) rpt_summary(p);
    rpt_time_stamp(p, "Analysis begun %s");
    p.flags.open = true;
    return 0;
}

void close_project(Project &p) {
    // The closing stamp goes out before free_project, and only for a project that opened fully and
    // so has its "Analysis begun" line.
    if (p.flags.open) rpt_time_stamp(p, "Analysis ended %s");
    free_project(p);
}

// Progress text of the whole-run loops: the clock time padded to 7 places,
// then as many backspaces.
void console_clock(int32_t t) {
    console_text(format_text("%-7s\b\b\b\b\b\b\b", clock_text(t).c_str()));
}

// The cursor rests just after "at hour ", so eight backspaces reach the start of those words and
// the blanks wipe both them and the clock text.
void console_clock_end() { console_text("\b\b\b\b\b\b\b\b                  "); }

}  // namespace

}  // namespace aq

using namespace aq;

extern "C" {

int AQopen(const char *input_file, const char *report_file, const char *results_file) {
    CLocaleScope locale;
    return open_project(the_project(), input_file, report_file, results_file);
}

int AQclose(void) {
    CLocaleScope locale;
    close_project(the_project());
    return 0;
}

int AQopenH(void) {
    CLocaleScope locale;
    Project &p = the_project();
    // A refused call leaves the state as it was; an accepted one replaces
    // the hydraulics of any earlier run.
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (p.opt.hyd_file_mode == HYD_USE) return ERR_HYD_EXTERNAL;
    // Opening again without a close is allowed: the earlier solver state is closed first. Clearing
    // hyd_saved then makes AQopenQ refuse until new hydraulics are complete.
    if (p.flags.hyd_open) hyd_close(p);
    p.flags.hyd_open = false;
    p.flags.hyd_saved = false;
    int code = hyd_open(p);
    if (code) {
        // hyd_close also follows a failed hyd_open, while flags.hyd_open stays false so that
        // AQinitH and AQrunH keep refusing.
        hyd_close(p);
        report_error(p, code);
        return code;
    }
    p.flags.hyd_open = true;
    return 0;
}

// The flag packs two digits. The units digit, when above 0, saves the steps to the hydraulics
// file; the rest goes to hyd_init. For example, 1 saves and passes 0, 10 does not save and passes
// 1, and 11 saves and passes 1.
int AQinitH(int flag) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.hyd_open) return ERR_HYD_NOT_INIT;
    p.flags.hyd_saved = false;
    p.flags.warning_flag = 0;
    p.flags.save_steps = false;
    if (flag % 10 > 0) {
        int code = hydfile_open(p);
        if (code) {
            report_error(p, code);
            return code;
        }
        // Set only after the file has opened, because AQnextH relies on it to declare the
        // hydraulics saved.
        p.flags.save_steps = true;
    }
    hyd_init(p, flag / 10);
    if (p.rpt_opt.status_level > 0) rpt_status_start(p);
    return 0;
}

int AQrunH(int *time) {
    CLocaleScope locale;
    Project &p = the_project();
    // The output is zeroed before the state check, so a refused call still leaves a defined value;
    // a null pointer is accepted.
    if (time) *time = 0;
    if (!p.flags.hyd_open) return ERR_HYD_NOT_INIT;
    int32_t t = 0;
    int code = hyd_run(p, t);
    if (time) *time = t;
    if (code) report_error(p, code);
    return code;
}

int AQnextH(int *step) {
    CLocaleScope locale;
    Project &p = the_project();
    if (step) *step = 0;
    if (!p.flags.hyd_open) return ERR_HYD_NOT_INIT;
    int32_t dt = 0;
    int code = hyd_next(p, dt);
    if (step) *step = dt;
    // Hydraulics whose file could not be written are not saved.
    if (dt == 0 && p.flags.save_steps && code <= 100) p.flags.hyd_saved = true;
    if (code) report_error(p, code);
    return code;
}

// hyd_saved is left alone, so a finished run can still feed AQopenQ after the solver is closed.
// Calling this with the solver not open does no harm, which AQfullhyd relies on after a failed
// AQopenH.
int AQcloseH(void) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (p.flags.hyd_open) hyd_close(p);
    p.flags.hyd_open = false;
    return 0;
}

int AQopenQ(void) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    // This is met by a saved hydraulic run that reached its end, or by a hydraulics file taken
    // over in open_project or AQloadhydfile.
    if (!p.flags.hyd_saved) return ERR_NO_HYDRAULICS;
    if (p.flags.qual_open) qual_close(p);
    p.flags.qual_open = false;
    p.flags.output_saved = false;
    int code = qual_open(p);
    if (code) {
        report_error(p, code);
        return code;
    }
    p.flags.qual_open = true;
    return 0;
}

int AQinitQ(int flag) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.qual_open) return ERR_QUAL_NOT_INIT;
    int code = qual_init(p);
    p.flags.output_saved = false;
    // save_steps is shared with the hydraulic run. Left over from AQinitH(1), it would make
    // AQnextQ mark the output as saved although no results file was asked for.
    p.flags.save_steps = false;
    if (code) return code;
    if (flag) {
        code = out_open(p);
        if (code) return code;
        p.flags.save_steps = true;
    }
    return 0;
}

int AQrunQ(int *time) {
    CLocaleScope locale;
    Project &p = the_project();
    if (time) *time = 0;
    if (!p.flags.qual_open) return ERR_QUAL_NOT_INIT;
    int32_t t = 0;
    int code = qual_run(p, t);
    if (time) *time = t;
    if (code) report_error(p, code);
    return code;
}

int AQnextQ(int *step) {
    CLocaleScope locale;
    Project &p = the_project();
    if (step) *step = 0;
    if (!p.flags.qual_open) return ERR_QUAL_NOT_INIT;
    int32_t dt = 0;
    int code = qual_next(p, dt);
    if (step) *step = dt;
    // A zero step means the run has ended. Unlike the test in AQnextH, even a warning code keeps
    // the output from counting as saved.
    if (code == 0 && dt == 0 && p.flags.save_steps) p.flags.output_saved = true;
    if (code) report_error(p, code);
    return code;
}

// An alternative to AQnextQ for advancing the run: it hands back the time left rather than the
// step taken, and zero time left marks the end.
int AQqualstep(int *time_left) {
    CLocaleScope locale;
    Project &p = the_project();
    if (time_left) *time_left = 0;
    if (!p.flags.qual_open) return ERR_QUAL_NOT_INIT;
    int32_t left = 0;
    int code = qual_step(p, left);
    if (time_left) *time_left = left;
    if (code == 0 && left == 0 && p.flags.save_steps) p.flags.output_saved = true;
    if (code) report_error(p, code);
    return code;
}

int AQcloseQ(void) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (p.flags.qual_open) qual_close(p);
    p.flags.qual_open = false;
    return 0;
}

int AQfullhyd(void) {
    int code = AQopenH();
    if (code == 0) {
        console_text("\n  o Computing hydraulics at hour ");
        code = AQinitH(1);
        int t = 0, step = 0;
        // Each pass solves the current time and then advances. Codes up to 100 are warnings and
        // let the loop go on; a higher code or a zero step ends it.
        while (code <= 100) {
            code = AQrunH(&t);
            if (code > 100) break;
            console_clock(t);
            int next = AQnextH(&step);
            // A zero from AQnextH must not wipe out a warning that AQrunH has just returned.
            if (next) code = next;
            if (step == 0 || code > 100) break;
        }
        console_clock_end();
    }
    AQcloseH();
    int warning = the_project().flags.warning_flag;
    // The larger code wins: with a final code of 0 and a warning_flag of 4 the result is 4, while
    // an error of 110 stays 110.
    return code > warning ? code : warning;
}

int AQfullqual(void) {
    int code = AQopenQ();
    if (code == 0) {
        Project &p = the_project();
        // Without a quality type the same loop still runs, to carry the hydraulic results into the
        // results file; only the clock display is left out.
        bool quality = p.opt.quality_type != QUAL_NONE;
        console_text(quality ? "\n  o Computing water quality at hour " : "\n  o Transferring results to file");
        code = AQinitQ(1);
        int t = 0, step = 0;
        while (code <= 100) {
            code = AQrunQ(&t);
            if (code > 100) break;
            if (quality) console_clock(t);
            int next = AQnextQ(&step);
            if (next) code = next;
            if (step == 0 || code > 100) break;
        }
        if (quality) console_clock_end();
    }
    AQcloseQ();
    return code;
}

int AQrunall(const char *input_file, const char *report_file, const char *results_file,
             AQprogress) {
    int code = AQopen(input_file, report_file, results_file);
    // With a hydraulics file in use this stage is skipped, since AQopenH would refuse with
    // ERR_HYD_EXTERNAL.
    if (code <= 100 && the_project().opt.hyd_file_mode != HYD_USE) code = AQfullhyd();
    if (code <= 100) code = AQfullqual();
    if (code <= 100) code = AQwritereport();
    // A run that ends well still tells of its last hydraulic warning.
    int warning = the_project().flags.warning_flag;
    if (code <= 100 && warning > code) code = warning;
    // Runs even when an earlier stage failed, to release the project. warning_flag has to be read
    // before this point.
    AQclose();
    return code;
}

int AQstoreresults(void) {
    Project &p = the_project();
    if (!p.flags.hyd_saved) return ERR_NO_HYDRAULICS;
    int saved = p.opt.quality_type;
    // The quality type is switched off just for this call, so that AQfullqual only transfers
    // results, and is put back whatever code comes out.
    p.opt.quality_type = QUAL_NONE;
    int code = AQfullqual();
    p.opt.quality_type = saved;
    return code;
}

int AQcopyhydfile(const char *file_name) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.files.hydraulics || !p.flags.hyd_saved) return ERR_NO_HYDRAULICS;
    std::string name = file_name ? file_name : "";
    // Copying the named hydraulics file onto itself would empty it.
    if (p.opt.hyd_file_mode != HYD_SCRATCH && same_file_name(name, p.opt.hyd_file_name)) return 0;
    FILE *out = std::fopen(name.c_str(), "w+b");
    if (!out) return ERR_OPEN_HYD;
    FILE *in = p.files.hydraulics;
    // The stream belongs to the project and may be in the middle of use, so its position is noted
    // here and restored after the copy, also when the copy fails.
    int64_t position = file_tell(in);
    std::rewind(in);
    std::vector<char> buffer(1 << 16);
    size_t n;
    int code = 0;
    // Copies in pieces of 65536 bytes; a file of 150000 bytes goes as 65536, 65536 and 18928. A
    // short write ends the loop.
    while (code == 0 && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        if (std::fwrite(buffer.data(), 1, n, out) != n) code = ERR_SAVE_RESULTS;
    // fread returns 0 at the end of the file and on a read error alike; ferror tells them apart.
    if (code == 0 && std::ferror(in)) code = ERR_READ_HYD;
    // Buffered data may reach the disk only at fclose, so its result counts as a write result,
    // without replacing an earlier error.
    if (std::fclose(out) != 0 && code == 0) code = ERR_SAVE_RESULTS;
    file_seek(in, position);
    return code;
}

int AQloadhydfile(const char *file_name) {
    CLocaleScope locale;
    Project &p = the_project();
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (p.flags.hyd_open) return ERR_HYD_FILE_ACTIVE;
    if (p.files.hydraulics) {
        std::fclose(p.files.hydraulics);
        p.files.hydraulics = nullptr;
    }
    p.opt.hyd_file_name = file_name ? file_name : "";
    // Name and mode are set before hydfile_open, which receives only the project. If it fails, the
    // project falls back to a scratch file with no saved hydraulics; the file closed above is not
    // reopened.
    p.opt.hyd_file_mode = HYD_USE;
    p.flags.hyd_saved = true;
    int code = hydfile_open(p);
    if (code) {
        p.opt.hyd_file_name.clear();
        p.opt.hyd_file_mode = HYD_SCRATCH;
        p.flags.hyd_saved = false;
    }
    // The energy figures of an earlier run give way to those of this file.
    p.steps.energy_final = false;
    return code;
}

int AQcalcfuga(float *leak_fraction, float *consumption) {
    CLocaleScope locale;
    Project &p = the_project();
    if (leak_fraction) *leak_fraction = 0.0f;
    if (consumption) *consumption = 0.0f;
    if (!p.flags.open) return ERR_NO_NETWORK;
    if (!p.flags.hyd_open) return ERR_HYD_NOT_INIT;
    // calc_leak fills local variables, so either output pointer may be null. The values are handed
    // over even when the code is not zero.
    float fraction = 0.0f, mean_demand = 0.0f;
    int code = calc_leak(p, fraction, mean_demand);
    if (leak_fraction) *leak_fraction = fraction;
    if (consumption) *consumption = mean_demand;
    return code;
}

}  // extern "C"
