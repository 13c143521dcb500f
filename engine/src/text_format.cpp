#include "text_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cstdio>

namespace aq {

std::string format_text(const char *format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

namespace {

constexpr uint64_t POWERS_OF_TEN[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                      10000000ull, 100000000ull};
constexpr int FAST_DECIMALS = 8;

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// |value| x 10^decimals rounded to the nearest integer, ties to even, as
// printf rounds: the double is m x 2^e exactly, so m x 10^decimals in 128
// bits shifted by e gives the integer part and the exact remainder. False
// when the scaled value does not stay below 10^18.
bool scaled_digits(double value, int decimals, uint64_t &q) {
    const double a = std::fabs(value);
    const uint64_t ten = POWERS_OF_TEN[decimals];
    if (!(a * static_cast<double>(ten) < 1.0e18)) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e;
    if (biased == 0) {
        e = -1074;
    } else {
        m |= uint64_t{1} << 52;
        e = biased - 1075;
    }
    const unsigned __int128 x = static_cast<unsigned __int128>(m) * ten;  // below 2^80
    if (e >= 0) {
        q = static_cast<uint64_t>(x << e);
        return true;
    }
    const int shift = -e;
    if (shift >= 127) {
        q = 0;  // below 2^-47: rounds to 0
        return true;
    }
    unsigned __int128 ip = x >> shift;
    const unsigned __int128 rem = x & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rem > half || (rem == half && (ip & 1) != 0)) ++ip;
    q = static_cast<uint64_t>(ip);
    return true;
}

// The same, mostly without the exact product: the double product s of
// |value| and 10^decimals is within half a unit of its last place of the
// exact one, so unless s lies that close to a half, both round alike.
bool rounded_scaled(double value, int decimals, uint64_t &q) {
    const double s = std::fabs(value) * static_cast<double>(POWERS_OF_TEN[decimals]);
    if (s < 4.0e15) {
        const double whole = static_cast<double>(static_cast<uint64_t>(s));  // s >= 0
        const double frac = s - whole;  // exact below 2^52
        const double near = s * 0x1p-52 + 0x1p-1074;
        if (std::fabs(frac - 0.5) > near) {
            q = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
            return true;
        }
    }
    return scaled_digits(value, decimals, q);
}

}  // namespace

size_t put_fixed(char *out, double value, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    uint64_t q = 0;
    if (decimals <= FAST_DECIMALS && std::isfinite(value) && rounded_scaled(value, decimals, q)) {
        // At most 28 characters, written backwards from the middle of a
        // buffer of spaces, so the field is one fixed-size copy.
        char field[64];
        std::memset(field, ' ', 32);
        char *const end = field + 32;
        char *p = end;
        uint64_t ip, frac;
        switch (decimals) {  // constant divisors for the common precisions
        case 0: ip = q, frac = 0; break;
        case 1: ip = q / 10, frac = q % 10; break;
        case 2: ip = q / 100, frac = q % 100; break;
        case 3: ip = q / 1000, frac = q % 1000; break;
        default: ip = q / POWERS_OF_TEN[decimals], frac = q % POWERS_OF_TEN[decimals]; break;
        }
        int left = decimals;
        for (; left >= 2; left -= 2, frac /= 100) {
            p -= 2;
            std::memcpy(p, DIGIT_PAIRS + 2 * (frac % 100), 2);
        }
        if (left) *--p = static_cast<char>('0' + frac % 10);
        if (decimals > 0) *--p = '.';
        while (ip >= 100) {
            p -= 2;
            std::memcpy(p, DIGIT_PAIRS + 2 * (ip % 100), 2);
            ip /= 100;
        }
        if (ip >= 10) {
            p -= 2;
            std::memcpy(p, DIGIT_PAIRS + 2 * ip, 2);
        } else {
            *--p = static_cast<char>('0' + ip);
        }
        if (std::signbit(value)) *--p = '-';
        const size_t n = static_cast<size_t>(end - p);
        const size_t total = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) : n;
        if (total <= 32) {
            std::memcpy(out, end - total, 32);  // the characters past `total` are scratch
            return total;
        }
        std::memset(out, ' ', total - n);
        std::memcpy(out + (total - n), p, n);
        return total;
    }
    // Large, non-finite or very precise values: the same characters by the
    // library's exact conversion.
    char digits[FIXED_MAX_CHARS];
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    const size_t n = static_cast<size_t>(r.ptr - digits);
    const size_t pad = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) - n : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, digits, n);
    return pad + n;
}

void append_fixed(std::string &out, double value, int width, int decimals) {
    if (decimals > FIXED_MAX_DECIMALS) {
        out += format_text("%*.*f", width, decimals, value);
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(std::max(width, 0)) + FIXED_MAX_CHARS);
    out.resize(at + put_fixed(out.data() + at, value, width, decimals));
}

void append_right(std::string &out, std::string_view text, int width) {
    if (width > 0 && text.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - text.size(), ' ');
    out.append(text);
}

void append_left(std::string &out, std::string_view text, int width) {
    out.append(text);
    if (width > 0 && text.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - text.size(), ' ');
}

bool same_file_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

void console_text(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

namespace {
locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}
}  // namespace

CLocaleScope::CLocaleScope() : previous_(uselocale(c_locale())) {}

CLocaleScope::~CLocaleScope() { uselocale(previous_); }

}  // namespace aq
