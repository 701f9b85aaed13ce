// SPDX-License-Identifier: MIT
#include "terminal/terminfo.hpp"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "terminal/key_decoder.hpp"

namespace terminal::terminfo {
namespace {

// Without the $<n> padding delays, which no terminal of today needs.
std::string WithoutPadding(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

}  // namespace

std::string Capability(const char* name) {
    const char* value = tigetstr(name);
    // terminfo says "not a string capability" with (char*) -1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return WithoutPadding(value);
}

bool Flag(const char* name) {
    return tigetflag(name) > 0;
}

namespace {

// What tiparm made of a parameterised capability, without its padding.
std::string Expanded(const char* out) {
    return out == nullptr ? std::string() : WithoutPadding(out);
}

// No control string of the program's means more than this.
constexpr std::size_t kLongestExpansion = 64;

// A capability that takes numbers, where tiparm can expand it with the
// numbers given: one that asks for a string (%s, %l) or for more
// parameters would have tiparm read what it was never passed, so it is
// taken as absent.
std::string Parameterised(const char* name, int parameters) {
    std::string format = Capability(name);
    for (std::size_t at = format.find('%'); at != std::string::npos;
         at = format.find('%', at + 2)) {
        const char next = at + 1 < format.size() ? format[at + 1] : '\0';
        if (next == 's' || next == 'l') return {};
        if (next == 'p' && (at + 2 >= format.size() || format[at + 2] < '1' ||
                            format[at + 2] > '0' + parameters)) {
            return {};
        }
    }
    return format;
}

// A parameterised capability as a function of one number, or empty; also
// empty where it expands to more than any such string could mean.
std::function<std::string(int)> OneParameter(const char* name) {
    const std::string format = Parameterised(name, 1);
    if (format.empty()) return {};
    const auto expand = [format](int n) { return Expanded(tiparm(format.c_str(), n)); };
    if (expand(80).size() > kLongestExpansion) return {};
    return expand;
}

}  // namespace

// The cursor address as a function of row and column, or empty.
std::function<std::string(int, int)> TwoParameters(const char* name) {
    const std::string format = Parameterised(name, 2);
    if (format.empty()) return {};
    const auto expand = [format](int row, int column) {
        return Expanded(tiparm(format.c_str(), row, column));
    };
    if (expand(24, 79).size() > kLongestExpansion) return {};
    return expand;
}

// The terminal's own strings for the keys the program knows.
std::vector<std::pair<std::string, std::string>> KnownKeys() {
    std::vector<std::pair<std::string, std::string>> known;
    for (const KeyName& name : TerminfoKeyNames()) {
        const std::string sequence = Capability(name.capability);
        if (sequence.size() < 2 || sequence[0] != '\x1B') continue;
        // The application keypad's ESC O p-y and the like give their
        // characters, whatever key some entries (vt100) name them after.
        const auto& forms = CommonKeyForms();
        const bool keypad = std::any_of(forms.begin(), forms.end(), [&](const KeyForm& form) {
            return form.sequence == sequence && form.code.size() == 1 && form.code[0] >= ' ';
        });
        if (!keypad) known.emplace_back(sequence, name.code);
    }
    return known;
}

Modes LoadModes(const Capabilities& caps) {
    Modes modes;
    // Bracketed paste, so that a paste never acts as commands: where
    // terminfo has it, and on every ECMA-48 terminal (one whose cursor
    // address is a CSI sequence) whatever terminfo says, as line editors do:
    // kitty, foot, rxvt-unicode and screen bracket pastes once asked, and
    // their entries do not say so. A terminal without the mode ignores it.
    std::string pasteOn = Capability("BE");
    std::string pasteOff = Capability("BD");
    const std::string cup = Capability("cup");
    if (pasteOn.empty() && cup.rfind("\x1B[", 0) == 0) {
        pasteOn = "\x1B[?2004h";
        pasteOff = "\x1B[?2004l";
    }
    // No keypad mode (smkx, rmkx): its application keypad would turn the
    // keypad's PgDn, Home and the like into the digits' ESC O forms, and the
    // decoder knows the cursor and editing keys in both forms anyway.
    // Without an alternate screen the user's screen cannot come back: leave
    // it clean instead, the cursor at the start of a blank line. The frame
    // that follows the enter strings sets the cursor.
    modes.enter = Capability("smcup") + pasteOn;
    modes.undo = caps.reset + caps.showCursor + pasteOff;
    modes.clear = caps.clear;
    modes.exitAlternate = Capability("rmcup");
    modes.cursorAddress = caps.cursorAddress;
    return modes;
}

std::string Modes::Leave(int rows) const {
    std::string out = undo + clear;
    if (exitAlternate.empty()) return out;
    if (cursorAddress && rows > 0) out += cursorAddress(rows - 1, 0);
    return out + exitAlternate;
}

namespace {

// kitty run under another entry's name (TERM=xterm over SSH, where
// xterm-kitty is missing) does not erase in the pen's colour as that
// entry says: the environment tells where the terminal is kitty.
bool KittyUnderAnotherName() {
    const char* window = std::getenv("KITTY_WINDOW_ID");
    const char* term = std::getenv("TERM");
    return window != nullptr && *window != '\0' &&
           (term == nullptr || std::strstr(term, "kitty") == nullptr);
}

}  // namespace

Capabilities LoadCapabilities(bool utf8) {
    Capabilities caps;
    caps.cursorAddress = TwoParameters("cup");
    caps.columnAddress = OneParameter("hpa");
    caps.rowAddress = OneParameter("vpa");
    caps.forward = OneParameter("cuf");
    caps.backward = OneParameter("cub");
    caps.down = OneParameter("cud");
    caps.up = OneParameter("cuu");
    caps.eraseCharacters = OneParameter("ech");
    caps.forward1 = Capability("cuf1");
    caps.backward1 = Capability("cub1");
    caps.up1 = Capability("cuu1");
    caps.eraseLine = Capability("el");
    caps.scrollRegion = TwoParameters("csr");
    caps.scrollForward = Capability("ind");
    caps.scrollReverse = Capability("ri");
    caps.scrollForwardBy = OneParameter("indn");
    caps.scrollReverseBy = OneParameter("rin");
    // Output is raw, so a line feed moves straight down.
    caps.down1 = Capability("cud1");
    caps.carriageReturn = Capability("cr");
    caps.bold = Capability("bold");
    caps.reverse = Capability("rev");
    caps.reset = Capability("sgr0");
    caps.clear = Capability("clear");
    caps.showCursor = Capability("cnorm");
    caps.hideCursor = Capability("civis");
    caps.backgroundErase = Flag("bce") && !KittyUnderAnotherName();
    caps.eagerWrap = Flag("am") && !Flag("xenl");
    caps.pendingWrap = Flag("am") && Flag("xenl");
    caps.marginsOff = Capability("rmam");
    caps.marginsOn = Capability("smam");
    caps.insertOne = Capability("ich1");
    if (caps.insertOne.empty()) {
        if (const auto ich = OneParameter("ich")) caps.insertOne = ich(1);
    }
    caps.enterInsert = Capability("smir");
    caps.exitInsert = Capability("rmir");
    caps.utf8 = utf8;
    caps.foreground = OneParameter("setaf");
    caps.background = OneParameter("setab");
    const int colours = tigetnum("colors");
    const int pairs = tigetnum("pairs");
    // NO_COLOR set and not empty asks for no colour, as on a monochrome terminal.
    const char* noColour = std::getenv("NO_COLOR");
    const bool colourWanted = noColour == nullptr || *noColour == '\0';
    if (colourWanted && caps.foreground && caps.background && colours >= 8) {
        // The PC's own colours where the terminal can show them whatever
        // its theme: from the 256-colour cube, or as direct colour (where
        // 8-15 are not the bright ones). With 16, the palette's bright ones.
        if (Flag("RGB") || colours >= 0x1000000) {
            caps.colours = ColourClass::kDirect;
        } else if (colours >= 256 && pairs > 64) {
            caps.colours = ColourClass::kFixed256;
        } else if (colours >= 16 && pairs > 64) {
            caps.colours = ColourClass::kBright16;
        } else {
            caps.colours = ColourClass::kBold8;
        }
    }
    return caps;
}

}  // namespace terminal::terminfo
