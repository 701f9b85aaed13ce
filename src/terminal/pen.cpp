// SPDX-License-Identifier: MIT
#include "terminal/pen.hpp"

#include "terminal/palette.hpp"

namespace terminal {

// Builds, once, the strings that set each pen colour and the look of all 256 attributes, so that
// drawing only reads tables. A look holds the pen's own numbers, which index those strings: Made
// has already mapped them to terminal order for 8 and 16 colours, while for 256 and direct colour
// they stay PC numbers and the strings carry the mapping. Change compares a wanted look with the
// pen its caller holds and passes in, so the rule itself keeps no pen.
PenRule::PenRule(const Capabilities& capabilities)
    : colours_(capabilities.colours),
      reset_(capabilities.reset),
      bold_(capabilities.bold),
      reverse_(capabilities.reverse) {
    // The pen's colours are terminal colours where the palette is used, PC
    // colours where the terminal's own numbers stand for them.
    const auto number = [&](int colour, bool background) {
        switch (capabilities.colours) {
            case ColourClass::kFixed256:
                return palette::kNearest256[colour];
            case ColourClass::kDirect:
                // Only ink takes the readable table: PC green is 0,175,0 as a foreground but
                // 0,170,0 as a background.
                return palette::Direct(background ? palette::kPc[colour]
                                                  : palette::kReadableDirect[colour]);
            default:
                return colour;
        }
    };
    for (int i = 0; i < 16; ++i) {
        setaf_[i] = capabilities.foreground ? capabilities.foreground(number(i, false)) : "";
    }
    for (int i = 0; i < 8; ++i) {
        setab_[i] = capabilities.background ? capabilities.background(number(i, true)) : "";
    }
    for (int i = 0; i < 256; ++i) {
        const auto attribute = static_cast<std::uint8_t>(i);
        looks_[attribute] = Made(attribute);
    }
}

Look PenRule::Made(std::uint8_t attribute) const {
    Look look;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (colours_ == ColourClass::kBright16 || colours_ == ColourClass::kBold8) {
        // Must come before kPcToAnsi, as the pairs are in PC numbers: attribute 0x1C is {12, 1},
        // becomes {7, 1}, and on 16 colours ends as foreground 7 on background 4.
        const palette::Pair shown = palette::Readable16({foreground, background});
        foreground = shown.foreground;
        background = shown.background;
    }
    switch (colours_) {
        case ColourClass::kBright16:
            look.foreground =
                static_cast<std::int8_t>(palette::kPcToAnsi[foreground & 7] + (foreground & 8));
            look.background = palette::kPcToAnsi[background];
            break;
        case ColourClass::kBold8:
            look.foreground = palette::kPcToAnsi[foreground & 7];
            look.bold = foreground >= 8;
            look.background = palette::kPcToAnsi[background];
            break;
        case ColourClass::kMono:
            // Both colours stay -1 here, so Change sends no colour strings.
            look.reverse = background != 0;
            look.bold = foreground >= 8;
            break;
        case ColourClass::kFixed256:
        case ColourClass::kDirect:
            look.foreground = static_cast<std::int8_t>(foreground);
            look.background = static_cast<std::int8_t>(background);
            break;
    }
    return look;
}

std::size_t PenRule::Change(Look& pen, bool& known, Look want, bool free, std::string* out) const {
    std::size_t size = 0;
    const auto send = [&](const std::string& text) {
        size += text.size();
        if (out != nullptr) *out += text;
    };
    if (free && known) {
        want.foreground = pen.foreground;
        want.bold = pen.bold;
    }
    // Bold and reverse are ended only by a full reset, which loses the colours too; the emptied
    // pen makes the comparisons below send them again.
    if (!known || (pen.bold && !want.bold) || (pen.reverse && !want.reverse)) {
        send(reset_);
        pen = Look{};
        known = true;
        // A blank needs no ink, so after a reset it takes the default foreground and saves a
        // setaf.
        if (free) {
            want.foreground = -1;
            want.bold = false;
        }
    }
    if (want.bold && !pen.bold) send(bold_);
    if (want.reverse && !pen.reverse) send(reverse_);
    if (want.foreground != pen.foreground && want.foreground >= 0) {
        send(setaf_[static_cast<std::uint8_t>(want.foreground)]);
    }
    if (want.background != pen.background && want.background >= 0) {
        send(setab_[static_cast<std::uint8_t>(want.background)]);
    }
    pen = want;
    return size;
}

}  // namespace terminal
