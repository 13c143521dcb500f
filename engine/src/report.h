// The paged text report: lines with paging, banner, summary, time stamps and
// error messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace aq {

struct Project;

// Writes one report line ("\n  " and the text) with paging; nothing when no
// report file is open.
void rpt_line(Project &p, std::string_view text);
void rpt_banner(Project &p);
void rpt_summary(Project &p);
// "Analysis begun %s" / "Analysis ended %s" with the current date and time.
void rpt_time_stamp(Project &p, const char *format);

// Reports an error code: 309 goes to the console, any other error is written
// as a report line when a report file is open and messages are on. Warnings
// (1 .. 6) and codes without a text write nothing: the status log wrote each
// warning's line at the time it arose.
void report_error(Project &p, int code);

// Clock time text "%01d:%02d" (hours, minutes) of a time in seconds.
std::string clock_text(int32_t seconds);

// The current date and time in the platform's standard form, ending in a
// newline.
std::string date_text();

}  // namespace aq
