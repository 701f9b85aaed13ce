// SPDX-License-Identifier: MIT
#include "base/utf8.hpp"

#include <cstdint>
#include <cwchar>
#include <iterator>

#include "base/text.hpp"

namespace base {
namespace {

// Decodes multi-byte UTF-8 strictly, measures characters in terminal cells, and uses both to make
// a name fit for a message. PrintableName walks the name from the front: a sequence that decodes
// and takes at least one cell is copied whole, and anything else goes through Printable a byte at
// a time. The ranges here are looked up before wcwidth, so a listed character takes no cell
// whatever the locale says.
struct Range {
    char32_t first, last;
};

// Format and bidi controls, and the line and paragraph separators: some
// have a width to wcwidth.
constexpr Range kFormat[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

}  // namespace

std::size_t DecodeUtf8(std::string_view bytes, char32_t& c) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    const std::size_t length = lead < 0xC2   ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || bytes.size() < length) return 0;
    char32_t decoded = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        decoded = (decoded << 6) | (next & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // E0 80 80 decodes to 0, below 0x800, and is refused; c is written only after this test, so a
    // failure leaves it as it was.
    if (decoded < least || (decoded >= 0xD800 && decoded <= 0xDFFF) || decoded > 0x10FFFF) return 0;
    c = decoded;
    return length;
}

int CellWidth(char32_t c) {
    if (c < 0xA0 && c >= 0x7F) return 0;
    for (const Range& range : kFormat) {
        if (c >= range.first && c <= range.last) return 0;
    }
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    return width > 0 ? width : 0;
}

std::string PrintableName(std::string_view name, bool utf8) {
    if (!utf8) return Printable(name);
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(name.substr(at), c);
        if (length > 0 && CellWidth(c) > 0) {
            out += name.substr(at, length);
            at += length;
        } else {
            // One byte only, even where a whole character decoded but has no width: its
            // continuation bytes cannot begin a character, so they land here in turn.
            out += Printable(name.substr(at, 1));
            ++at;
        }
    }
    return out;
}

}  // namespace base
