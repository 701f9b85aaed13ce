// SPDX-License-Identifier: MIT
#include "console/line_editor.hpp"

#include <cstdint>

#include "console/keys.hpp"

namespace console {
namespace {

// Applies one key at a time to a line held as text and a cursor, keeping nothing between calls
// outside LineState. EditLine sends two-byte keys to EditExtended, handles single bytes itself and
// ignores other lengths. Both keep position within 0 to text.size(), which the erase and insert
// calls rely on.
void EditExtended(LineState& line, std::uint8_t scan) {
    switch (scan) {
        case key::kLeft:
            if (line.position > 0) --line.position;
            break;
        case key::kRight:
            if (line.position < line.text.size()) ++line.position;
            break;
        case key::kHome:
            line.position = 0;
            break;
        case key::kEnd:
            line.position = line.text.size();
            break;
        case key::kIns:
            line.insert = !line.insert;
            break;
        case key::kDel:
            if (line.position < line.text.size()) line.text.erase(line.position, 1);
            break;
        default:
            break;
    }
}

}  // namespace

LineResult EditLine(LineState& line, const std::string& key) {
    if (key.size() == 2) {
        EditExtended(line, static_cast<std::uint8_t>(key[1]));
        return LineResult::kGoOn;
    }
    if (key.size() != 1) return LineResult::kGoOn;
    const char c = key[0];
    if (c == key::kEnter) return LineResult::kDone;
    if (c == key::kBackspace) {
        // The cursor steps back first: "abc" at position 2 loses its "b" and the cursor ends at 1.
        if (line.position > 0) line.text.erase(--line.position, 1);
    } else if (c == key::kEscape) {
        line.text.clear();
        line.position = 0;
    } else if (static_cast<std::uint8_t>(c) >= 0x20) {
        // Replacing a byte keeps the length, so it still works on a full line. At the end of the
        // text overwrite mode inserts too, and meets the limit.
        if (!line.insert && line.position < line.text.size()) {
            line.text[line.position++] = c;
        } else if (line.text.size() >= kLineLimit) {
            return LineResult::kRefused;
        } else {
            line.text.insert(line.position++, 1, c);
        }
    }
    return LineResult::kGoOn;
}

}  // namespace console
