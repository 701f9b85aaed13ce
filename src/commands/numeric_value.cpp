// SPDX-License-Identifier: MIT
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "commands/commands.hpp"

namespace commands {
namespace {

// Reads typed text as a real number. A leading & goes to ReadBase for hexadecimal or octal; other
// text is gathered without blanks and given to strtod. Reading stops at the first character that
// does not fit and keeps what came before, so 12abc gives 12. An empty result means only that the
// number is too large for a float.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

std::optional<float> Narrow(double value) {
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return std::nullopt;
    return static_cast<float>(value);
}

// Digits of base from position on, blanks not allowed.
std::optional<float> ReadBase(std::string_view text, std::size_t position, int base) {
    double value = 0;
    // DigitValue gives 99 for a character that is no digit, so one test ends the loop there and at
    // an 8 in octal.
    for (; position < text.size() && DigitValue(text[position]) < base; ++position) {
        value = value * base + DigitValue(text[position]);
        if (value > FLT_MAX) return std::nullopt;
    }
    return Narrow(value);
}

}  // namespace

std::optional<float> NumericValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '&') {
        ++i;
        if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) return ReadBase(text, i + 1, 16);
        if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) return ReadBase(text, i + 1, 8);
        // Without a letter the base is 8: &17 gives 15.
        return ReadBase(text, i, 8);
    }
    // Gather the number without its blanks, then let strtod read it.
    std::string clean;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    auto digits = [&] {
        std::size_t count = 0;
        for (skipBlanks(); i < text.size() && text[i] >= '0' && text[i] <= '9'; skipBlanks()) {
            clean += text[i++];
            ++count;
        }
        return count;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        clean += text[i++];
        mantissa += digits();
    }
    // A lone sign or point ends here as 0; .5 and 5. both have a digit and go on.
    if (mantissa == 0) return 0.0f;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::string exponent = "E";
        std::size_t mark = ++i;
        skipBlanks();
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
        const std::string before = clean;
        const std::size_t count = digits();
        if (count > 0) {
            // digits() has appended the exponent's digits to clean, so they are cut off and put
            // back behind the E and sign. For 1D+3, clean goes from 13 to 1E+3, a form strtod
            // knows.
            exponent += clean.substr(before.size());
            clean = before + exponent;
        } else {
            clean = before;
            i = mark;
        }
    }
    return Narrow(std::strtod(clean.c_str(), nullptr));
}

}  // namespace commands
