#pragma once

#include <string>

// Upper-casing as the program has always done it: only a to z change.

namespace driver {

inline char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperCase(std::string text) {
    for (char& c : text) c = UpperCase(c);
    return text;
}

}  // namespace driver
