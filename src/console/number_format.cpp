// SPDX-License-Identifier: MIT
#include "console/number_format.hpp"

#include <cmath>
#include <cstdio>

namespace console {

std::string FormatNumber(float value) {
    std::string out = value < 0 ? "-" : " ";
    const double magnitude = std::fabs(static_cast<double>(value));
    char digits[32];
    if (magnitude == std::floor(magnitude) && magnitude < 1e7) {
        std::snprintf(digits, sizeof digits, "%.0f", magnitude);
        out += digits;
    } else {
        std::snprintf(digits, sizeof digits, "%.7G", magnitude);
        std::string text = digits;
        const auto exponent = text.find('E');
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

float RoundToEven(float value) {
    // From 2^23 on every float is whole. Below it, adding and taking away
    // 2^23 leaves the value rounded by the FPU's own rule: to nearest, ties
    // to even.
    constexpr float kWhole = 8388608.0f;
    if (!(std::fabs(value) < kWhole)) return value;
    const float rounded = value >= 0 ? (value + kWhole) - kWhole : (value - kWhole) + kWhole;
    return std::copysign(rounded, value);
}

std::string FormatUsing(std::string_view pattern, float value) {
    std::size_t places = 0;
    while (places < pattern.size() && pattern[places] == '#') ++places;
    std::string digits = std::to_string(static_cast<long long>(RoundToEven(value)));
    if (digits.size() > places) {
        digits.insert(0, "%");
    } else {
        digits.insert(0, places - digits.size(), ' ');
    }
    return digits + std::string(pattern.substr(places));
}

}  // namespace console
