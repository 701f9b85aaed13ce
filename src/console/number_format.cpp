// SPDX-License-Identifier: MIT
#include "console/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace console {

// The sign slot is filled first and the digits come from the magnitude, so later trimming never
// meets a minus: -0.5 gives "-.5 ".
std::string FormatNumber(float value) {
    std::string out = value < 0 ? "-" : " ";
    const double magnitude = std::fabs(static_cast<double>(value));
    char digits[32];
    // NaN fails the first test and infinity the second, so both take the %G branch, as do whole
    // values from 1e7 up (10000000 gives " 1E+07 ").
    if (magnitude == std::floor(magnitude) && magnitude < 1e7) {
        std::snprintf(digits, sizeof digits, "%.0f", magnitude);
        out += digits;
    } else {
        std::snprintf(digits, sizeof digits, "%.7G", magnitude);
        std::string text = digits;
        const auto exponent = text.find('E');
        // Split off so that trimming zeros cannot eat the exponent's own, as in 1.5E+10; without
        // an 'E', npos makes this the whole text.
        std::string mantissa = text.substr(0, exponent);
        const std::string tail = exponent == std::string::npos ? "" : text.substr(exponent);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0') mantissa.pop_back();
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        if (mantissa.rfind("0.", 0) == 0) mantissa.erase(0, 1);
        out += mantissa + tail;
    }
    return out + " ";
}

// The program never changes the rounding mode: nearbyint rounds to nearest,
// ties to even.
float RoundToEven(float value) {
    return std::nearbyint(value);
}

std::string FormatUsing(std::string_view pattern, float value) {
    std::size_t places = 0;
    while (places < pattern.size() && pattern[places] == '#') ++places;
    char digits[24];
    const std::to_chars_result made =
        std::to_chars(digits, digits + sizeof digits, static_cast<long long>(RoundToEven(value)));
    // to_chars writes no terminating null, so the length comes from its end pointer.
    const auto length = static_cast<std::size_t>(made.ptr - digits);
    std::string out;
    // A minus sign takes up a place too: "##" with -12 gives "%-12".
    if (length > places) {
        out += '%';
    } else {
        out.append(places - length, ' ');
    }
    out.append(digits, length);
    out.append(pattern.substr(places));
    return out;
}

}  // namespace console
