// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

// What a terminal can do, as the renderer draws with it: its control
// strings, from terminfo in the program and made up in the tests.

namespace terminal {

// How PC colours are shown. kBright16: colours 8-15 are the bright ones;
// kBold8: a bright foreground is the dim one in bold; kMono: a coloured
// background is reverse video; kFixed256: the 256-colour cube's nearest to
// the PC's own; kDirect: the PC's own, as direct colour.
enum class ColourClass { kBright16, kBold8, kMono, kFixed256, kDirect };

// What the terminal can do. Parameterised strings take 0-based numbers;
// a capability the terminal lacks is empty (or an empty function).
struct Capabilities {
    std::function<std::string(int row, int column)> cursorAddress;  // cup
    std::function<std::string(int)> columnAddress;                  // hpa
    std::function<std::string(int)> rowAddress;                     // vpa
    std::function<std::string(int)> forward;                        // cuf
    std::function<std::string(int)> backward;                       // cub
    std::function<std::string(int)> down;                           // cud
    std::function<std::string(int)> up;                             // cuu
    std::function<std::string(int)> eraseCharacters;                // ech
    std::function<std::string(int top, int bottom)> scrollRegion;   // csr
    std::function<std::string(int)> scrollForwardBy;                // indn: ind that many times
    std::function<std::string(int)> scrollReverseBy;                // rin: ri that many times
    std::function<std::string(int)> foreground;                     // setaf
    std::function<std::string(int)> background;                     // setab
    std::string forward1;                                           // cuf1
    std::string backward1;                                          // cub1
    std::string up1;                                                // cuu1
    std::string eraseLine;         // el: blanks from the cursor to the end of the row
    std::string scrollForward;     // ind: at the foot of the scroll region, its rows up one
    std::string scrollReverse;     // ri: at the head of the scroll region, its rows down one
    std::string down1;             // cud1 (output is raw: a line feed keeps the column)
    std::string carriageReturn;    // cr
    std::string bold;              // bold
    std::string reverse;           // rev
    std::string reset;             // sgr0
    std::string clear;             // clear: blank screen, cursor home
    std::string showCursor;        // cnorm
    std::string hideCursor;        // civis
    std::string marginsOff;        // rmam
    std::string marginsOn;         // smam
    std::string insertOne;         // ich1, or ich of 1
    std::string enterInsert;       // smir
    std::string exitInsert;        // rmir
    bool backgroundErase = false;  // bce: erasing fills with the current background
    // am without xenl: writing the last column wraps at once, so the
    // bottom-right cell would scroll the screen.
    bool eagerWrap = false;
    // am with xenl: past the last column the cursor waits there, and the next
    // glyph goes to the start of the next row.
    bool pendingWrap = false;
    ColourClass colours = ColourClass::kMono;
    bool utf8 = true;  // glyphs in UTF-8; otherwise ASCII stand-ins
};

}  // namespace terminal
