// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/capabilities.hpp"

// The pen: the colours, bold and reverse video the terminal draws the next
// glyphs with. What each PC attribute looks like on a terminal, and the one
// rule for changing the pen, which both prices a change and sends it.

namespace terminal {

// How a cell is drawn: its colours, bold and reverse video.
struct Look {
    // Which of the terminal's colours draws it (its setaf and setab, by
    // the pen's own numbers); -1 the terminal's default.
    std::int8_t foreground = -1;
    std::int8_t background = -1;
    bool bold = false;
    bool reverse = false;
    // As one word: bold and reverse are 0 or 1.
    bool operator==(const Look& other) const {
        return std::bit_cast<std::uint32_t>(*this) == std::bit_cast<std::uint32_t>(other);
    }
};
static_assert(sizeof(Look) == sizeof(std::uint32_t), "a look is compared as one word");

class PenRule {
  public:
    explicit PenRule(const Capabilities& capabilities);

    // How a PC attribute is shown (the blink bit is not).
    const Look& LookOf(std::uint8_t attribute) const { return looks_[attribute]; }
    // From pen (not known where known is false) to one that draws want,
    // whose ink does not matter where free (a blank: the foreground and
    // bold may stay). What is sent goes to out where it is given; its
    // length is returned. pen and known become the pen changed to.
    std::size_t Change(Look& pen, bool& known, Look want, bool free, std::string* out) const;
    // The bytes of a change from from to a pen that draws ink of look to.
    std::size_t Size(Look from, bool known, const Look& to) const {
        return Change(from, known, to, false, nullptr);
    }
    const std::string& Reset() const { return reset_; }

  private:
    Look Made(std::uint8_t attribute) const;

    ColourClass colours_;
    std::string reset_, bold_, reverse_;
    std::array<std::string, 16> setaf_;  // by the pen's foreground
    std::array<std::string, 8> setab_;   // by the pen's background
    std::array<Look, 256> looks_{};      // by the cell's attribute
};

}  // namespace terminal
