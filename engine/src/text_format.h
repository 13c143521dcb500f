// printf-style formatting into std::string, and the numeric-locale guard that
// every toolkit entry point holds so that numbers are always read and written
// with "." whatever LC_NUMERIC the calling program has set.
#pragma once

#include <locale.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace aq {

std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Appends `value` as printf's "%*.*f" (width, decimals) writes it: the same
// characters, with no locale and no format parsing.
void append_fixed(std::string &out, double value, int width, int decimals);
// The same written at `out`, which has room for max(width, 0) +
// FIXED_MAX_CHARS characters, for 0 .. FIXED_MAX_DECIMALS decimals (a
// negative number of decimals prints none). Returns the length of the
// field; the characters after it in that room may be overwritten.
constexpr int FIXED_MAX_DECIMALS = 40;
constexpr size_t FIXED_MAX_CHARS = 360;  // sign, 309 digits, point, 40 decimals
size_t put_fixed(char *out, double value, int width, int decimals);
// Appends `text` right-aligned ("%*s") or left-aligned ("%-*s") in `width`.
void append_right(std::string &out, std::string_view text, int width);
void append_left(std::string &out, std::string_view text, int width);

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
