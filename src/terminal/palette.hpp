// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The PC's own sixteen colours, and where a terminal with 256 fixed colours
// or with direct colour finds them. Palette colours 0-15 are the desktop
// theme's to change, and themes make the PC screen unreadable (the entry
// numbers on Konsole's blue: 1.08:1); the cube and the grey ramp of the
// 256 colours, and direct colour, stay as they are.

namespace terminal::palette {

struct Rgb {
    std::uint8_t red, green, blue;
};

// The terminal's colour number of each of the PC's eight: PC 1 is blue and
// 4 red, the terminal's 1 red and 4 blue.
inline constexpr std::int8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// By PC colour number: black, blue, green, cyan, red, magenta, brown, light
// grey, then the eight bright ones.
inline constexpr Rgb kPc[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The colour of the 6 x 6 x 6 cube or the grey ramp (16-255) nearest to
// each that is still readable: text keeps 4.5:1 against the backgrounds the
// screen draws it on. The nearest green (34) and light red (203) give only
// 4.41:1 and 4.36:1 on the blue, as the PC's own do (4.27:1 and 4.23:1);
// green is drawn as 40 and light red as 209, the nearest that hold it.
inline constexpr int kNearest256[16] = {16,  19, 40, 37, 124, 127, 130, 248,
                                        240, 63, 83, 87, 209, 207, 227, 231};

// A pair of PC colours, foreground and background.
struct Pair {
    int foreground, background;
    bool operator==(const Pair&) const = default;
};

// A direct-colour terminal shows the PC's own colours, but for the two
// that fall short of 4.5:1 on the blue: light red (4.23:1) and green
// (4.27:1) are the nearest colours that hold it.
inline constexpr Rgb kReadableDirect[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 175, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 98, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// On 8- and 16-colour entries the terminal's own palette shows the PC's
// colours, and two of its pairs fall short of 4.5:1 there: light red on
// blue (Move's questions: 2.35:1 on xterm's #0000ee, which no red text
// reaches) and green on blue. They are drawn in the nearest PC colour that
// keeps it on the default palettes of xterm, PuTTY, mlterm and the Linux
// console, on the blue the PC shows (a question's line wiped is blue
// again): the question in light grey, green as bright green.
constexpr Pair Readable16(Pair pc) {
    if (pc == Pair{12, 1}) return {7, 1};
    if (pc == Pair{2, 1}) return {10, 1};
    return pc;
}

// A colour of the 256 from 16 up, as xterm and its kin define them.
constexpr Rgb Of256(int index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return {kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
}

// The number setaf and setab take for a colour on a direct-colour terminal.
// The entries of such terminals send 0 to 7 as palette colours, which a
// theme may change (1 is red): black is sent as #000008, the first value
// they take as a colour, black to the eye.
constexpr int Direct(const Rgb& c) {
    const int value = (c.red << 16) | (c.green << 8) | c.blue;
    return value < 8 ? 8 : value;
}

}  // namespace terminal::palette
