// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Code page 437: the glyph of every byte, and ASCII stand-ins for terminals
// whose locale is not UTF-8.

namespace console::cp437 {

// The glyph of a byte; 0x00 is a blank.
char32_t Glyph(std::uint8_t byte);
char AsciiStandIn(std::uint8_t byte);
// What a terminal is sent for a byte: its glyph in UTF-8, its stand-in
// otherwise. The one place that choice is made.
char32_t GlyphOrStandIn(std::uint8_t byte, bool utf8);
// The same for every byte, made once.
using GlyphTable = std::array<char32_t, 256>;
const GlyphTable& GlyphsOrStandIns(bool utf8);
// The byte whose glyph is the character, if there is one.
std::optional<std::uint8_t> FromGlyph(char32_t glyph);
// glyph in UTF-8 after out; ASCII, the common case, without a call.
void AppendUtf8Multibyte(std::string& out, char32_t glyph);
inline void AppendUtf8(std::string& out, char32_t glyph) {
    if (glyph < 0x80) {
        out += static_cast<char>(glyph);
    } else {
        AppendUtf8Multibyte(out, glyph);
    }
}
// How many bytes AppendUtf8 gives glyph.
inline std::size_t Utf8Length(char32_t glyph) {
    return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

}  // namespace console::cp437
