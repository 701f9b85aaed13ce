// SPDX-License-Identifier: MIT
#pragma once

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// Text helpers shared by every layer.

namespace base {

// Upper-casing as the program has always done it: only a to z change.
inline char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperCase(std::string text) {
    for (char& c : text) c = UpperCase(c);
    return text;
}

// count copies of c, or of piece.
inline std::string Repeated(int count, char c) {
    return std::string(static_cast<std::size_t>(count > 0 ? count : 0), c);
}

inline std::string Repeated(int count, std::string_view piece) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Text from outside (TERM, a path) made safe to show: bytes outside
// printable ASCII, and the backslash, as \xHH.
inline std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

// The locale (as set from the environment) speaks UTF-8.
inline bool Utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace base
