// printf-style formatting into std::string, and the numeric-locale guard that
// every toolkit entry point holds so that numbers are always read and written
// with "." whatever LC_NUMERIC the calling program has set.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace aq {

std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// File names compared without regard to letter case (A-Z).
bool same_file_name(std::string_view a, std::string_view b);

// Writes a progress text to the standard output and flushes it at once.
void console_text(const std::string &text);

// Switches the calling thread to the "C" numeric locale for its lifetime.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t previous_;
};

}  // namespace aq
