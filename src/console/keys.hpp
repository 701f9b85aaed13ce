// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// The PC keyboard as the program sees it: ordinary keys give their byte,
// extended keys give 0 and a scan code. Named once, here.

namespace console::key {

// Scan codes of the extended keys.
enum Scan : std::uint8_t {
    kF1 = 59,
    kF10 = 68,
    kHome = 71,
    kUp = 72,
    kPgUp = 73,
    kLeft = 75,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPgDn = 81,
    kIns = 82,
    kDel = 83,
    kF11 = 133,
    kF12 = 134,
};

// Bytes of ordinary keys the program gives a meaning to.
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;
inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
// Ctrl-C, the break key; Ctrl-Z, which suspends.
inline constexpr char kBreak = 3;
inline constexpr char kSuspend = 26;

// The two-byte code of an extended key.
inline std::string Extended(Scan scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

// F1-F10 are consecutive scan codes.
inline Scan FunctionKey(int n) {
    if (n == 11) return kF11;
    if (n == 12) return kF12;
    return static_cast<Scan>(kF1 + n - 1);
}

}  // namespace console::key
