// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// The editing rules of ReadLine, without the screen: a state and a key give
// the next state. Starts empty in overwrite mode.

namespace console {

inline constexpr std::size_t kLineLimit = 255;

struct LineState {
    std::string text;
    std::size_t position = 0;  // where the next byte goes, 0 to text.size()
    bool insert = false;       // Ins switches between overwrite and insert
};

enum class LineResult {
    kGoOn,     // edited, or a key the editor has no use for
    kRefused,  // the line is full: beep
    kDone,     // Enter
};

// key is one byte, or 0 and a scan code.
LineResult EditLine(LineState& line, const std::string& key);

}  // namespace console
