// SPDX-License-Identifier: MIT
#include "terminal_model.hpp"

#include <wchar.h>

#include <algorithm>
#include <cstdio>

#include "console/cp437.hpp"
#include "terminal/palette.hpp"

namespace testing_support {

using terminal::Capabilities;
using terminal::ColourClass;

// Plays a terminal's part: Play reads output bytes and keeps the cells, pen, cursor and modes a
// terminal would have after them. Characters go to Print and escape sequences to Escape, which
// passes CSI sequences to Control and from there colours to Graphics. The first thing the model
// does not accept is kept as the problem and ends the play. Differences then holds the cells
// against a console page, and ReplayAndCheck adds the cursor. Ansi and WithWrap build capabilities
// whose sequences this model reads.
TerminalModel::TerminalModel(int rows, int columns, bool bce, Wrap wrap)
    : rows_(rows),
      columns_(columns),
      bce_(bce),
      eager_(wrap != Wrap::kPending),
      cells_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows - 1) {}

void TerminalModel::Fail(const std::string& what) {
    if (problem_.empty()) problem_ = what;
}

TerminalModel::Cell TerminalModel::Blank() const {
    Cell blank;
    // With background colour erase, a cleared cell takes the pen's current background; without it,
    // the cell keeps the default of a new Cell.
    if (bce_) blank.background = pen_.background;
    return blank;
}

void TerminalModel::Play(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && problem_.empty();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            // Escape takes i by reference, standing on the ESC, and moves it past the whole
            // sequence.
            Escape(bytes, i);
            continue;
        }
        ++i;
        if (byte == '\r') {
            column_ = 0, wrap_ = false;
        } else if (byte == '\n') {
            LineFeed();
        } else if (byte == '\b') {
            column_ = std::max(column_ - 1, 0), wrap_ = false;
        } else if (byte == 0x07 || byte == 0x0e || byte == 0x0f) {
            // The bell, and the character set shifts some entries' sgr0 holds.
        } else if (byte < 0x20 || byte == 0x7f) {
            Fail("control byte " + std::to_string(byte));
        } else if (byte < 0x80) {
            Print(byte);
        } else {
            // The lead byte tells the length. 0xc0 and 0xc1 could only begin overlong forms, bytes
            // from 0xf5 up would exceed U+10FFFF, and 0x80 to 0xbf are continuation bytes: all of
            // these get 0 and fail.
            const std::size_t length = byte >= 0xc2 && byte < 0xe0   ? 2
                                       : byte >= 0xe0 && byte < 0xf0 ? 3
                                       : byte >= 0xf0 && byte < 0xf5 ? 4
                                                                     : 0;
            // i is already past the lead byte, so the sequence starts at i - 1.
            if (length == 0 || i - 1 + length > bytes.size()) return Fail("not UTF-8");
            // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4.
            // Each further byte adds six bits, so E2 94 80 gives 2, then 148, then 9472, which is
            // U+2500.
            char32_t c = byte & (0x3f >> (length - 1));
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(bytes[i - 1 + k]);
                if ((next & 0xc0) != 0x80) return Fail("not UTF-8");
                c = (c << 6) | (next & 0x3f);
            }
            // The least value that needs this length: E0 80 AF would decode to 0x2f, far below
            // 0x800, and is refused as overlong. Surrogates are refused as well.
            const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
                return Fail("overlong or invalid UTF-8");
            }
            i += length - 1;
            Print(c);
        }
    }
}

void TerminalModel::Print(char32_t c) {
    // wcwidth answers by the process's LC_CTYPE, so a UTF-8 locale must be set before characters
    // beyond ASCII are played. It gives 0 for combining characters and -1 for unprintable ones;
    // both are refused, as the column would no longer be certain.
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    if (width <= 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        return Fail(std::string("a character of no width: ") + code);
    }
    // The last character filled the last column and the wrap was put off; this one carries it out,
    // which may scroll the region or fail on the bottom row.
    if (wrap_) {
        column_ = 0, wrap_ = false;
        LineFeed();
    }
    if (width == 2 && column_ == columns_ - 1) return Fail("a wide character in the last column");
    // In insert mode the rest of the row moves right first, and the character then goes into the
    // gap.
    if (inserting_) Insert(width);
    // Half of a wide character written over: its other half is blanked,
    // as terminals do.
    if (At(row_, column_).glyph == console::kCovered && column_ > 0) {
        At(row_, column_ - 1).glyph = U' ';
    }
    // The same for a wide character whose left half is covered by the new one: its right half, at
    // after, is blanked.
    const int after = column_ + width;
    if (after < columns_ && At(row_, after).glyph == console::kCovered)
        At(row_, after).glyph = U' ';
    // Assigning the pen gives the cell its colours and attributes; the glyph is then set over the
    // pen's own.
    At(row_, column_) = pen_;
    At(row_, column_).glyph = c;
    if (width == 2) {
        ++column_;
        At(row_, column_) = pen_;
        At(row_, column_).glyph = console::kCovered;
    }
    // In the last column three things can happen. An eager terminal wraps at once, and on the
    // bottom row of an unrestricted screen that fails as a scroll. A pending one keeps the cursor
    // on the column and only sets wrap_. With margins off the cursor just stays, and the next
    // character overwrites this cell.
    if (column_ < columns_ - 1) {
        ++column_;
    } else if (margins_ && eager_) {
        column_ = 0;
        LineFeed();
    } else if (margins_) {
        wrap_ = true;
    }
}

// Moves rows top_ to bottom_ by one and blanks the row set free. With top_ 4 and bottom_ 20,
// scrolling up puts rows 5 to 20 into 4 to 19 and blanks row 20. The ranges overlap, so moving up
// copies forwards and moving down copies backwards; the other way round would overwrite rows
// before they were read.
void TerminalModel::ScrollRegion(bool up) {
    const auto row = [&](int r) { return cells_.begin() + r * columns_; };
    if (up) {
        std::copy(row(top_ + 1), row(bottom_ + 1), row(top_));
        std::fill(row(bottom_), row(bottom_ + 1), Blank());
    } else {
        std::copy_backward(row(top_), row(bottom_), row(bottom_ + 1));
        std::fill(row(top_), row(top_ + 1), Blank());
    }
}

void TerminalModel::LineFeed() {
    wrap_ = false;
    if (row_ == bottom_) {
        // Scrolling the whole screen counts as a failure, since it would shift everything drawn;
        // only a smaller region may scroll.
        if (top_ == 0 && bottom_ == rows_ - 1) return Fail("the screen scrolled");
        ScrollRegion(true);
    } else if (row_ < rows_ - 1) {
        ++row_;
    }
}

// The mirror image of LineFeed: it scrolls down only from the region's top row, and elsewhere
// moves the cursor up as far as row 0.
void TerminalModel::ReverseIndex() {
    wrap_ = false;
    if (row_ == top_) {
        if (top_ == 0 && bottom_ == rows_ - 1) return Fail("the screen scrolled down");
        ScrollRegion(false);
    } else if (row_ > 0) {
        --row_;
    }
}

void TerminalModel::Insert(int count) {
    const auto start = cells_.begin() + row_ * columns_;
    // Cut to what is left of the row: 3 cells at column 78 of 80 become 2. Cells pushed past the
    // right edge are lost, and the cursor does not move.
    count = std::min(count, columns_ - column_);
    std::copy_backward(start + column_, start + columns_ - count, start + columns_);
    std::fill(start + column_, start + column_ + count, Blank());
}

void TerminalModel::Escape(std::string_view bytes, std::size_t& i) {
    if (i + 1 >= bytes.size()) return Fail("ESC at the end");
    const char kind = bytes[i + 1];
    if (kind == '[') {
        // A CSI sequence runs to its first byte from 0x40 to 0x7e: ESC [ 1;5H hands Control the
        // parameters "1;5" and the final H.
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        if (end >= bytes.size()) return Fail("CSI without its end");
        Control(std::string(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end + 1;
        return;
    }
    i += 2;
    switch (kind) {
        case 'M':
            return ReverseIndex();
        case 'D':
            return LineFeed();
        case '(':
        case ')':
            // These sequences are three bytes long and i has moved by two, so the byte naming the
            // set is skipped here; otherwise it would be printed.
            ++i;  // a character set designated: B, 0
            return;
        case '=':
        case '>':
            return;  // the keypad's modes
        default:
            return Fail(std::string("ESC ") + kind);
    }
}

void TerminalModel::Control(const std::string& parameters, char final) {
    const char prefix = parameters.empty() ? '\0' : parameters[0];
    if (prefix == '>' || prefix == '=' || prefix == '<') return;  // private: no cell changes
    const bool isPrivate = prefix == '?';
    // Groups split by semicolons, each of parts split by colons; an empty
    // part is -1.
    std::vector<std::vector<int>> groups(1);
    // Runs one step past the end with a closing semicolon, so that an empty last part gets its -1
    // too: no parameters give {{-1}}, "5;" gives {{5},{-1}} and "38:5:12" gives {{38,5,12}}. Every
    // group thus holds at least one part, which the reads of group[0] rely on.
    for (std::size_t k = isPrivate ? 1 : 0; k <= parameters.size(); ++k) {
        const char c = k < parameters.size() ? parameters[k] : ';';
        if (groups.back().empty()) groups.back().push_back(-1);
        if (c >= '0' && c <= '9') {
            int& part = groups.back().back();
            part = (part < 0 ? 0 : part) * 10 + (c - '0');
            // Checked after each digit, which also keeps the multiplication by 10 from overflowing
            // an int.
            if (part > 100000) return Fail("a parameter out of range");
        } else if (c == ':') {
            groups.back().push_back(-1);
        } else if (c == ';') {
            if (k < parameters.size()) groups.emplace_back();
        } else {
            return Fail("CSI " + parameters + final);
        }
    }
    // A parameter that is missing, empty or 0 gives the fallback, so ESC [ C and ESC [ 0 C both
    // move by one.
    const auto arg = [&](std::size_t k, int fallback) {
        return k < groups.size() && groups[k][0] > 0 ? groups[k][0] : fallback;
    };
    // Each sequence that gets this far, except a change of colours, drops the pending wrap.
    // Colours must not, because they may be set between the last column and the character that is
    // to wrap.
    if (final != 'm') wrap_ = false;
    if (isPrivate) {
        if (final == 'h' || final == 'l') {
            // Only mode 25, the cursor's visibility, and mode 7, wrapping at the margin, change
            // the model; other private modes are accepted without effect.
            for (const auto& group : groups) {
                if (group[0] == 25) cursorShown_ = final == 'h';
                if (group[0] == 7) margins_ = final == 'h';
            }
            return;
        }
        if (final == 'c') return;  // the Linux console's cursor shape
        return Fail("CSI ?" + parameters + final);
    }
    switch (final) {
        case 'H':
        case 'f':
            // Positions arrive counted from 1 and are kept from 0. arg gives at least 1, so only
            // the upper end needs a limit: 99;5 on 25 rows gives row_ 24 and column_ 4.
            row_ = std::min(arg(0, 1), rows_) - 1, column_ = std::min(arg(1, 1), columns_) - 1;
            return;
        case 'G':
        case '`':
            column_ = std::min(arg(0, 1), columns_) - 1;
            return;
        case 'd':
            row_ = std::min(arg(0, 1), rows_) - 1;
            return;
        case 'C':
            column_ = std::min(column_ + arg(0, 1), columns_ - 1);
            return;
        case 'D':
            column_ = std::max(column_ - arg(0, 1), 0);
            return;
        case 'A':
            row_ = std::max(row_ - arg(0, 1), 0);
            return;
        case 'B':
            row_ = std::min(row_ + arg(0, 1), rows_ - 1);
            return;
        case 'X':
            // Erases from the cursor on, without moving it, and stops at the end of the row.
            for (int k = 0; k < arg(0, 1) && column_ + k < columns_; ++k) {
                At(row_, column_ + k) = Blank();
            }
            return;
        case 'K': {
            // Mode 0 clears from the cursor to the end of the row, 1 from the start through the
            // cursor, and any other the whole row. The end is exclusive, hence column_ + 1.
            const int mode = arg(0, 0);
            const int from = mode == 0 ? column_ : 0;
            const int to = mode == 1 ? column_ + 1 : columns_;
            for (int k = from; k < to; ++k) At(row_, k) = Blank();
            return;
        }
        case 'J': {
            const int mode = arg(0, 0);
            // The cursor's place counted in cells, row after row. Its own cell belongs to both
            // mode 0 and mode 1. The cursor stays put, so a clear that should also go home has to
            // say so.
            const int here = row_ * columns_ + column_;
            for (int k = 0; k < rows_ * columns_; ++k) {
                if (mode == 2 || (mode == 0 && k >= here) || (mode == 1 && k <= here)) {
                    cells_[static_cast<std::size_t>(k)] = Blank();
                }
            }
            return;
        }
        case 'r':
            // 5;21 sets top_ 4 and bottom_ 20; without parameters the region is the whole screen
            // again. The cursor jumps to the top left corner, so whatever is drawn next must
            // address its position anew.
            top_ = arg(0, 1) - 1, bottom_ = std::min(arg(1, rows_), rows_) - 1;
            if (top_ >= bottom_) return Fail("an empty scroll region");
            row_ = column_ = 0;
            return;
        case 'S':
        case 'T':
            // These scroll the region wherever the cursor stands and do not move it, unlike a line
            // feed.
            for (int k = 0; k < arg(0, 1); ++k) {
                if (top_ == 0 && bottom_ == rows_ - 1) return Fail("the screen scrolled");
                ScrollRegion(final == 'S');
            }
            return;
        case '@':
            return Insert(arg(0, 1));
        case 'h':
        case 'l':
            // Mode 4 is insert mode; the other modes of this form are passed over.
            if (arg(0, 0) == 4) inserting_ = final == 'h';
            return;
        case 'm':
            return Graphics(groups);
        default:
            return Fail("CSI " + parameters + final);
    }
}

void TerminalModel::Graphics(const std::vector<std::vector<int>>& groups) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::vector<int>& group = groups[i];
        // An empty parameter counts as 0, so ESC [ m resets the pen.
        const int v = std::max(group[0], 0);
        if (v == 38 || v == 48) {
            int& target = v == 38 ? pen_.foreground : pen_.background;
            // 38:5:n and 38:2:[space]:r:g:b, or the same split by semicolons.
            std::vector<int> rest(group.begin() + 1, group.end());
            if (rest.empty()) {
                // In the semicolon form the colour lies in the following groups. Up to four are
                // gathered, and the first tells how many belong to it: 38;5;12;1 gathers 5, 12 and
                // 1, keeps two, and leaves the 1 to be read as bold.
                for (std::size_t k = i + 1; k < groups.size() && k < i + 5; ++k) {
                    rest.push_back(groups[k][0]);
                }
                const std::size_t taken = !rest.empty() && rest[0] == 5 ? 2 : 4;
                if (rest.size() < taken) return Fail("SGR 38/48 cut short");
                rest.resize(taken);
                i += taken;
            } else if (rest[0] == 2 && rest.size() == 5) {
                // 38:2::10:20:30 arrives as 2, -1, 10, 20, 30; without the colour space it has the
                // same four parts as the semicolon form.
                rest.erase(rest.begin() + 1);  // the colour space
            }
            if (rest.size() == 2 && rest[0] == 5 && rest[1] >= 0 && rest[1] < 256) {
                // Colours are kept in ranges that do not overlap: -1 the default, 0 to 15 the
                // palette, 256 and up an indexed colour, 0x1000000 and up a direct one. So 38;5;4
                // gives 260 and not the 4 of SGR 34, and Mismatch can tell how a colour was chosen
                // as well as which.
                target = 256 + rest[1];
            } else if (rest.size() == 4 && rest[0] == 2) {
                for (int k = 1; k < 4; ++k) {
                    if (rest[static_cast<std::size_t>(k)] < 0 ||
                        rest[static_cast<std::size_t>(k)] > 255) {
                        return Fail("SGR 38/48 colour out of range");
                    }
                }
                target = 0x1000000 + (rest[1] << 16) + (rest[2] << 8) + rest[3];
            } else {
                return Fail("SGR 38/48 of another form");
            }
            continue;
        }
        if (group.size() > 1) return Fail("SGR with parts");
        if (v == 0) {
            pen_ = Cell{};
        } else if (v == 1 || v == 22) {
            pen_.bold = v == 1;
        } else if (v == 7 || v == 27) {
            pen_.reverse = v == 7;
        } else if (v >= 30 && v <= 37) {
            pen_.foreground = v - 30;
        } else if (v >= 90 && v <= 97) {
            // The bright colours follow the eight base ones: 94 gives 12.
            pen_.foreground = v - 90 + 8;
        } else if (v >= 40 && v <= 47) {
            pen_.background = v - 40;
        } else if (v >= 100 && v <= 107) {
            pen_.background = v - 100 + 8;
        } else if (v == 10) {
            // The primary font, in some entries' sgr0.
        } else if (v == 39 || v == 49) {
            (v == 39 ? pen_.foreground : pen_.background) = -1;
        } else {
            return Fail("SGR " + std::to_string(v));
        }
    }
}

namespace {

using terminal::palette::kPcToAnsi;

std::string Wrong(const char* what, int got, int wanted) {
    return std::string(what) + " " + std::to_string(got) + ", wanted " + std::to_string(wanted);
}

// What is wrong with one shown cell for the page's cell, or nothing.
std::string Mismatch(const TerminalModel::Cell& shown, const console::Cell& cell,
                     ColourClass colours, char32_t glyph) {
    // The low four bits are the foreground and the next three the background; the top bit is left
    // out. 0x1e gives foreground 14 on background 1.
    int fg = cell.attribute & 0x0f, bg = (cell.attribute >> 4) & 0x07;
    // In these two classes the expected pair is the one Readable16 returns, not the cell's own.
    if (colours == ColourClass::kBright16 || colours == ColourClass::kBold8) {
        const terminal::palette::Pair shownPair = terminal::palette::Readable16({fg, bg});
        fg = shownPair.foreground;
        bg = shownPair.background;
    }
    // A space shows no foreground, so its foreground colour is not compared and may be whatever
    // the pen last had.
    const bool ink = glyph != U' ';
    if (shown.glyph != glyph) {
        return Wrong("glyph", static_cast<int>(shown.glyph), static_cast<int>(glyph));
    }
    switch (colours) {
        case ColourClass::kBright16:
            if (shown.background != kPcToAnsi[bg]) {
                return Wrong("background", shown.background, kPcToAnsi[bg]);
            }
            // The table is indexed by the three base bits, and the bright bit is added after it,
            // which lands in the 8 to 15 that Graphics gives for SGR 90 to 97.
            if (ink && shown.foreground != kPcToAnsi[fg & 7] + (fg & 8)) {
                return Wrong("foreground", shown.foreground, kPcToAnsi[fg & 7] + (fg & 8));
            }
            if (shown.reverse) return "reversed";
            if (ink && shown.bold) return "bold";
            break;
        case ColourClass::kBold8:
            if (shown.background != kPcToAnsi[bg]) {
                return Wrong("background", shown.background, kPcToAnsi[bg]);
            }
            if (ink && shown.foreground != kPcToAnsi[fg & 7]) {
                return Wrong("foreground", shown.foreground, kPcToAnsi[fg & 7]);
            }
            // With eight colours, brightness is shown by bold: foreground 12 wants the base colour
            // for 4 with bold set.
            if (ink && shown.bold != (fg >= 8)) return Wrong("bold", shown.bold, fg >= 8);
            break;
        case ColourClass::kFixed256:
        case ColourClass::kDirect: {
            // Never a palette colour (0-255 here): a theme may change those.
            const bool direct = colours == ColourClass::kDirect;
            // Adds the same offsets as Graphics does. Direct colours come from different tables
            // for background and foreground; the 256 colours use one table for both.
            const auto wanted = [&](int pc, bool background) {
                namespace palette = terminal::palette;
                return direct
                           ? 0x1000000 + palette::Direct(background ? palette::kPc[pc]
                                                                    : palette::kReadableDirect[pc])
                           : 256 + palette::kNearest256[pc];
            };
            if (shown.background != wanted(bg, true)) {
                return Wrong("background", shown.background, wanted(bg, true));
            }
            if (ink && shown.foreground != wanted(fg, false)) {
                return Wrong("foreground", shown.foreground, wanted(fg, false));
            }
            if (shown.reverse || (ink && shown.bold)) return "reversed or bold";
            break;
        }
        case ColourClass::kMono:
            // Without colours, any background other than 0 is shown as reverse, and a foreground
            // from 8 up as bold.
            if (shown.reverse != (bg != 0)) return Wrong("reverse", shown.reverse, bg != 0);
            // A blank shows no ink unless reversed: then bold would show.
            if ((ink || bg != 0) && shown.bold != (fg >= 8)) {
                return Wrong("bold", shown.bold, fg >= 8);
            }
            break;
    }
    return {};
}

// The glyph the terminal should show for the page's cell at column c.
char32_t WantedGlyph(const console::Page& page, int r, int c, bool utf8) {
    const auto at = static_cast<std::size_t>(r * console::kColumns + c);
    const console::Cell& cell = page[at];
    const char32_t text = page.Text(at);
    // Text 0 means the cell holds just its CP437 byte, shown as its glyph or, without UTF-8, as an
    // ASCII character.
    if (text == 0) {
        return utf8 ? console::cp437::Glyph(cell.byte)
                    : static_cast<char32_t>(console::cp437::AsciiStandIn(cell.byte));
    }
    // Comes before the test for a covered half, so without UTF-8 a wide character is expected as
    // two question marks, one for each of its cells.
    if (!utf8) return U'?';
    if (text != console::kCovered) return text;
    // A right half with no wide character to its left is a blank.
    const char32_t left = c > 0 ? page.Text(at - 1) : 0;
    return left == 0 || left == console::kCovered ? U' ' : console::kCovered;
}

}  // namespace

std::string Differences(const TerminalModel& model, const console::Page& page, ColourClass colours,
                        bool utf8, bool lastCell) {
    // After a problem the play stopped midway, so the cells would only show differences that
    // follow from it.
    if (!model.Problem().empty()) return model.Problem();
    for (int r = 0; r < model.Rows(); ++r) {
        for (int c = 0; c < model.Columns(); ++c) {
            const TerminalModel::Cell& shown = model.At(r, c);
            const std::string where =
                "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": ";
            // The terminal may be larger than the page; what lies beyond it must have stayed
            // blank, on the default background and not reversed.
            if (r >= console::kRows || c >= console::kColumns) {
                if (shown.glyph != U' ' || shown.background != -1 || shown.reverse) {
                    return where + "drawn outside the screen (glyph " +
                           std::to_string(shown.glyph) + ", background " +
                           std::to_string(shown.background) + ")";
                }
                continue;
            }
            // Where the terminal wraps at once and is just as large as the page, printing this
            // cell would scroll the screen, so callers can leave it out of the check.
            if (!lastCell && r == console::kRows - 1 && c == console::kColumns - 1) continue;
            const console::Cell& cell = page[static_cast<std::size_t>(r * console::kColumns + c)];
            const std::string wrong = Mismatch(shown, cell, colours, WantedGlyph(page, r, c, utf8));
            if (!wrong.empty()) return where + wrong;
        }
    }
    return {};
}

std::string ReplayAndCheck(TerminalModel& model, const std::string& frame,
                           const console::Page& page, int row, int column, bool visible,
                           const terminal::Capabilities& caps, bool lastCell) {
    // The model keeps its state from earlier frames, so a frame that draws only what changed is
    // checked against the whole page.
    model.Play(frame);
    std::string wrong = Differences(model, page, caps.colours, caps.utf8, lastCell);
    if (!wrong.empty()) return wrong;
    // Without a string to hide the cursor its visibility cannot be controlled and is not checked.
    // The position matters only while the cursor shows; row and column count from 1, the model
    // from 0.
    if (!caps.hideCursor.empty() && model.CursorShown() != visible) return "cursor flag";
    if (visible && (model.Row() != row - 1 || model.Column() != column - 1)) {
        return "cursor not where asked";
    }
    return {};
}

void ShiftListRows(console::Page& page, int shift) {
    // The rows are read from a copy, as a row may already have been overwritten when its turn as a
    // source comes. With shift 1, row 4 takes row 5 and so on; row 20 would need row 21, outside
    // the list, and stays as it is.
    const console::Page was = page;
    for (int r = 4; r <= 20; ++r) {
        const int from = r + shift;
        if (from < 4 || from > 20) continue;
        page.CopyRow(was, static_cast<std::size_t>(r), static_cast<std::size_t>(from));
    }
}

void PairWideCharacters(console::Page& page) {
    for (std::size_t at = 0; at < page.size(); ++at) {
        const char32_t c = page.Text(at);
        if (c == 0 || c == console::kCovered) continue;
        // A wide character needs a covered cell to its right in the same row, and a narrow one
        // must not have it. Whatever breaks this becomes a question mark, as does a wide character
        // in the last column, whose right half would fall into the next row.
        const bool wide = ::wcwidth(static_cast<wchar_t>(c)) == 2;
        const bool half = at + 1 < page.size() && page.Text(at + 1) == console::kCovered &&
                          (at + 1) % console::kColumns != 0;
        if (wide != half) page.Set(at, {'?', page[at].attribute});
    }
}

namespace {

std::string Csi(int n, char final) {
    return "\x1b[" + std::to_string(n) + final;
}

}  // namespace

Capabilities Ansi(ColourClass colours, bool bce, bool utf8, Scrolling scrolling) {
    Capabilities caps;
    // Addresses come in counted from 0 and go out from 1: row 4, column 0 gives ESC [ 5;1H. The
    // relative moves pass their count on unchanged.
    caps.cursorAddress = [](int r, int c) {
        return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
    };
    caps.columnAddress = [](int c) { return Csi(c + 1, 'G'); };
    caps.rowAddress = [](int r) { return Csi(r + 1, 'd'); };
    caps.forward = [](int n) { return Csi(n, 'C'); };
    caps.backward = [](int n) { return Csi(n, 'D'); };
    caps.down = [](int n) { return Csi(n, 'B'); };
    caps.up = [](int n) { return Csi(n, 'A'); };
    caps.eraseCharacters = [](int n) { return Csi(n, 'X'); };
    if (colours == ColourClass::kFixed256) {
        caps.foreground = [](int n) { return "\x1b[38;5;" + std::to_string(n) + "m"; };
        caps.background = [](int n) { return "\x1b[48;5;" + std::to_string(n) + "m"; };
    } else if (colours == ColourClass::kDirect) {
        // As xterm-direct has it: 0-7 the palette, the rest in the colon form.
        const auto rgb = [](int layer, int n) {
            // Layer 38 gives 30 + n and layer 48 gives 40 + n. From 8 up, n is split into red,
            // green and blue: 0x0a141e on layer 38 gives 38:2::10:20:30.
            if (n < 8) return Csi(layer - 8 + n, 'm');
            return "\x1b[" + std::to_string(layer) + ":2::" + std::to_string(n >> 16) + ":" +
                   std::to_string((n >> 8) & 0xFF) + ":" + std::to_string(n & 0xFF) + "m";
        };
        caps.foreground = [rgb](int n) { return rgb(38, n); };
        caps.background = [rgb](int n) { return rgb(48, n); };
    } else if (colours != ColourClass::kMono) {
        caps.foreground = [colours](int n) {
            // Eight colours have no sequence for a bright foreground, so none is given. With
            // sixteen, 12 gives SGR 94.
            if (colours == ColourClass::kBold8 && n >= 8) return std::string();
            return n < 8 ? Csi(30 + n, 'm') : Csi(90 + n - 8, 'm');
        };
        caps.background = [](int n) { return Csi(40 + n, 'm'); };
    }
    caps.forward1 = "\x1b[C";
    caps.backward1 = "\b";
    caps.up1 = "\x1b[A";
    caps.down1 = "\x1b[B";
    caps.carriageReturn = "\r";
    caps.bold = "\x1b[1m";
    caps.reverse = "\x1b[7m";
    caps.reset = "\x1b[m";
    caps.clear = "\x1b[H\x1b[2J";
    caps.showCursor = "\x1b[?25h";
    caps.hideCursor = "\x1b[?25l";
    if (scrolling != Scrolling::kNone) {
        caps.scrollRegion = [](int top, int bottom) {
            return "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
        };
        // ESC [ S and T scroll wherever the cursor is. The newline and ESC M scroll only from the
        // region's bottom and top row, so the cursor must be put there first; this kind also gets
        // no way to scroll by several rows at once.
        caps.scrollForward = scrolling == Scrolling::kSuSd ? "\x1b[S" : "\n";
        caps.scrollReverse = scrolling == Scrolling::kSuSd ? "\x1b[T" : "\x1bM";
        if (scrolling == Scrolling::kSuSd) {
            caps.scrollForwardBy = [](int n) { return "\x1b[" + std::to_string(n) + "S"; };
            caps.scrollReverseBy = [](int n) { return "\x1b[" + std::to_string(n) + "T"; };
        }
    }
    caps.backgroundErase = bce;
    caps.colours = colours;
    caps.utf8 = utf8;
    return caps;
}

Capabilities WithWrap(Capabilities caps, Wrap wrap) {
    // Exactly one of the two flags is set. The wrap given here must be the one the TerminalModel
    // was built with, or frames are drawn for a different behaviour at the last column.
    caps.eagerWrap = wrap != Wrap::kPending;
    caps.pendingWrap = wrap == Wrap::kPending;
    if (wrap == Wrap::kEagerMargins) {
        // With margins off, the last cell can be printed without the wrap that would scroll the
        // screen.
        caps.marginsOff = "\x1b[?7l";
        caps.marginsOn = "\x1b[?7h";
    }
    // An inserted cell pushes the rest of the row right, so the last character can be printed one
    // column early and then moved to the edge. Insert mode below allows the same by printing.
    if (wrap == Wrap::kEagerInsert) caps.insertOne = "\x1b[@";
    if (wrap == Wrap::kEagerInsertMode) {
        caps.enterInsert = "\x1b[4h";
        caps.exitInsert = "\x1b[4l";
    }
    return caps;
}

}  // namespace testing_support
