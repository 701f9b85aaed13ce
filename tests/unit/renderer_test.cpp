// SPDX-License-Identifier: MIT
#include "terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "screen/look.hpp"
#include "terminal/palette.hpp"

namespace {

using terminal::Capabilities;
using terminal::ColourClass;
using terminal::Renderer;

std::string Csi(int n, char final) {
    return "\x1b[" + std::to_string(n) + final;
}

// ANSI strings, as a terminfo entry of the xterm family gives them.
Capabilities Ansi(ColourClass colours, bool bce, bool utf8 = true) {
    Capabilities caps;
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
        const auto rgb = [](int layer, int n) {
            return "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(n >> 16) + ";" +
                   std::to_string((n >> 8) & 0xFF) + ";" + std::to_string(n & 0xFF) + "m";
        };
        caps.foreground = [rgb](int n) { return rgb(38, n); };
        caps.background = [rgb](int n) { return rgb(48, n); };
    } else if (colours != ColourClass::kMono) {
        caps.foreground = [colours](int n) {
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
    caps.backgroundErase = bce;
    caps.colours = colours;
    caps.utf8 = utf8;
    return caps;
}

// How a terminal wraps at the right margin: xterm's pending wrap, or at once
// (ansi, cons25), with the margins that can be turned off, or a character
// that can be inserted (ich1, or insert mode), or neither.
enum class Wrap { kPending, kEagerMargins, kEagerInsert, kEagerInsertMode, kEagerOnly };

// The strings a terminal of that kind has for its margins.
Capabilities WithWrap(Capabilities caps, Wrap wrap) {
    caps.eagerWrap = wrap != Wrap::kPending;
    caps.pendingWrap = wrap == Wrap::kPending;
    if (wrap == Wrap::kEagerMargins) {
        caps.marginsOff = "\x1b[?7l";
        caps.marginsOn = "\x1b[?7h";
    }
    if (wrap == Wrap::kEagerInsert) caps.insertOne = "\x1b[@";
    if (wrap == Wrap::kEagerInsertMode) {
        caps.enterInsert = "\x1b[4h";
        caps.exitInsert = "\x1b[4l";
    }
    return caps;
}

// A terminal that understands the strings above, wrapping at the right
// margin as it is told. What the tests compare the renderer's output on.
class Model {
  public:
    struct Cell {
        char32_t glyph = U' ';
        int foreground = -1, background = -1;
        bool bold = false, reverse = false;
    };

    explicit Model(bool bce, Wrap wrap = Wrap::kPending)
        : bce_(bce), eager_(wrap != Wrap::kPending) {}

    void Play(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI is sent";
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
                ASSERT_LT(end, bytes.size());
                Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
            } else if (byte == '\r') {
                column_ = 0, wrap_ = false, ++i;
            } else if (byte == '\b') {
                column_ = std::max(column_ - 1, 0), wrap_ = false, ++i;
            } else {
                ASSERT_GE(byte, 0x20) << "no other control byte is sent";
                const std::size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
                ASSERT_LE(i + length, bytes.size());
                char32_t c = length == 1 ? byte : byte & (0x3f >> (length - 1));
                for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3f);
                Print(c);
                i += length;
            }
        }
    }

    const Cell& At(int r, int c) const { return cells_[r][c]; }
    int Row() const { return row_; }
    int Column() const { return column_; }
    bool CursorShown() const { return cursorShown_; }

  private:
    void Print(char32_t c) {
        if (wrap_) {
            ASSERT_LT(row_, console::kRows - 1) << "the screen would scroll";
            ++row_, column_ = 0, wrap_ = false;
        }
        auto& line = cells_[row_];
        if (inserting_) {
            std::copy_backward(line.begin() + column_, line.end() - 1, line.end());
        }
        Cell& cell = line[column_];
        cell = pen_;
        cell.glyph = c;
        last_ = c;
        // The two wide characters the tests use take the next cell too.
        if ((c == U'\u65E5' || c == U'\u672C') && column_ < console::kColumns - 1) {
            ++column_;
            line[column_] = pen_;
            line[column_].glyph = console::kCovered;
        }
        if (column_ < console::kColumns - 1) {
            ++column_;
        } else if (margins_ && eager_) {
            ASSERT_LT(row_, console::kRows - 1) << "the screen would scroll";
            ++row_, column_ = 0;
        } else if (margins_) {
            wrap_ = true;
        }
    }

    Cell Blank() const {
        Cell blank;
        if (bce_) blank.background = pen_.background;
        return blank;
    }

    void Control(const std::string& parameters, char final) {
        std::vector<int> n;
        if (final != 'h' && final != 'l') {
            std::size_t start = 0;
            while (start <= parameters.size()) {
                const std::size_t semi = std::min(parameters.find(';', start), parameters.size());
                n.push_back(semi > start ? std::stoi(parameters.substr(start, semi - start)) : 0);
                start = semi + 1;
            }
        }
        auto arg = [&](std::size_t k, int fallback) {
            return k < n.size() && n[k] ? n[k] : fallback;
        };
        wrap_ = wrap_ && final == 'm';
        switch (final) {
            case 'H':
                row_ = arg(0, 1) - 1, column_ = arg(1, 1) - 1;
                break;
            case 'G':
                column_ = arg(0, 1) - 1;
                break;
            case 'd':
                row_ = arg(0, 1) - 1;
                break;
            case 'C':
                column_ = std::min(column_ + arg(0, 1), console::kColumns - 1);
                break;
            case 'D':
                column_ = std::max(column_ - arg(0, 1), 0);
                break;
            case 'A':
                row_ = std::max(row_ - arg(0, 1), 0);
                break;
            case 'B':
                row_ = std::min(row_ + arg(0, 1), console::kRows - 1);
                break;
            case 'X':
                for (int k = 0; k < arg(0, 1) && column_ + k < console::kColumns; ++k) {
                    cells_[row_][column_ + k] = Blank();
                }
                break;
            case 'K':
                ASSERT_EQ(arg(0, 0), 0);
                for (int k = column_; k < console::kColumns; ++k) cells_[row_][k] = Blank();
                break;
            case 'J':
                ASSERT_EQ(arg(0, 0), 2);
                for (auto& r : cells_) r.fill(Blank());
                break;
            case 'r':
                // A scroll region; the cursor goes home.
                top_ = arg(0, 1) - 1, bottom_ = arg(1, console::kRows) - 1;
                ASSERT_LE(top_, bottom_);
                row_ = column_ = 0;
                break;
            case 'S':
            case 'T':
                // The region's rows up (S) or down (T), blanks scrolled in.
                for (int k = 0; k < arg(0, 1); ++k) {
                    if (final == 'S') {
                        for (int r = top_; r < bottom_; ++r) cells_[r] = cells_[r + 1];
                        cells_[bottom_].fill(Blank());
                    } else {
                        for (int r = bottom_; r > top_; --r) cells_[r] = cells_[r - 1];
                        cells_[top_].fill(Blank());
                    }
                }
                break;
            case 'h':
            case 'l':
                if (parameters == "?7") {
                    margins_ = final == 'h';
                } else if (parameters == "4") {
                    inserting_ = final == 'h';
                } else {
                    ASSERT_EQ(parameters, "?25");
                    cursorShown_ = final == 'h';
                }
                break;
            case 'b':
                ASSERT_NE(last_, 0U) << "REP with nothing written before";
                ASSERT_LT(last_, 0x80U) << "REP after a UTF-8 character, which tmux ignores";
                for (int k = 0; k < arg(0, 1); ++k) Print(last_);
                break;
            case '@': {
                auto& line = cells_[row_];
                std::copy_backward(line.begin() + column_, line.end() - 1, line.end());
                line[column_] = Blank();
                break;
            }
            case 'm':
                for (std::size_t i = 0; i < n.size(); ++i) {
                    const int v = n[i];
                    if (v == 0) {
                        pen_ = Cell{};
                    } else if (v == 1) {
                        pen_.bold = true;
                    } else if (v == 7) {
                        pen_.reverse = true;
                    } else if (v >= 30 && v <= 37) {
                        pen_.foreground = v - 30;
                    } else if (v >= 90 && v <= 97) {
                        pen_.foreground = v - 90 + 8;
                    } else if (v >= 40 && v <= 47) {
                        pen_.background = v - 40;
                    } else if ((v == 38 || v == 48) && i + 2 < n.size() && n[i + 1] == 5) {
                        // One of the 256, kept as 256 and up.
                        (v == 38 ? pen_.foreground : pen_.background) = 256 + n[i + 2];
                        i += 2;
                    } else if ((v == 38 || v == 48) && i + 4 < n.size() && n[i + 1] == 2) {
                        // Direct colour, kept as 0x1000000 and up.
                        (v == 38 ? pen_.foreground : pen_.background) =
                            0x1000000 + (n[i + 2] << 16) + (n[i + 3] << 8) + n[i + 4];
                        i += 4;
                    } else {
                        FAIL() << "SGR " << v;
                    }
                }
                break;
            default:
                FAIL() << "CSI " << parameters << final;
        }
    }

    bool bce_;
    bool eager_;
    int top_ = 0, bottom_ = console::kRows - 1;  // the scroll region
    bool margins_ = true;
    bool inserting_ = false;
    char32_t last_ = 0;  // the last glyph printed, which REP repeats
    std::array<std::array<Cell, console::kColumns>, console::kRows> cells_{};
    Cell pen_;
    int row_ = 0, column_ = 0;
    bool wrap_ = false;
    bool cursorShown_ = true;
};

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What is wrong with one shown cell for the page's cell, or nothing: the
// message is built only where a cell is wrong.
std::string Mismatch(const Model::Cell& shown, const console::Cell& cell, ColourClass colours,
                     char32_t glyph) {
    const int fg = cell.attribute & 0x0f, bg = (cell.attribute >> 4) & 0x07;
    const bool ink = glyph != U' ';
    const auto wrong = [](const char* what, int got, int wanted) {
        return std::string(what) + " " + std::to_string(got) + ", wanted " + std::to_string(wanted);
    };
    if (shown.glyph != glyph) {
        return wrong("glyph", static_cast<int>(shown.glyph), static_cast<int>(glyph));
    }
    switch (colours) {
        case ColourClass::kBright16:
            if (shown.background != kPcToAnsi[bg]) {
                return wrong("background", shown.background, kPcToAnsi[bg]);
            }
            if (ink && shown.foreground != kPcToAnsi[fg & 7] + (fg & 8)) {
                return wrong("foreground", shown.foreground, kPcToAnsi[fg & 7] + (fg & 8));
            }
            if (shown.reverse) return "reversed";
            if (ink && shown.bold) return "bold";
            break;
        case ColourClass::kBold8:
            if (shown.background != kPcToAnsi[bg]) {
                return wrong("background", shown.background, kPcToAnsi[bg]);
            }
            if (ink && shown.foreground != kPcToAnsi[fg & 7]) {
                return wrong("foreground", shown.foreground, kPcToAnsi[fg & 7]);
            }
            if (ink && shown.bold != (fg >= 8)) return wrong("bold", shown.bold, fg >= 8);
            break;
        case ColourClass::kFixed256:
        case ColourClass::kDirect: {
            const bool direct = colours == ColourClass::kDirect;
            const auto wanted = [&](int pc) {
                return direct ? 0x1000000 + terminal::palette::Direct(terminal::palette::kPc[pc])
                              : 256 + terminal::palette::kNearest256[pc];
            };
            if (shown.background != wanted(bg)) {
                return wrong("background", shown.background, wanted(bg));
            }
            if (ink && shown.foreground != wanted(fg)) {
                return wrong("foreground", shown.foreground, wanted(fg));
            }
            if (shown.reverse || (ink && shown.bold)) return "reversed or bold";
            break;
        }
        case ColourClass::kMono:
            if (shown.reverse != (bg != 0)) return wrong("reverse", shown.reverse, bg != 0);
            // A blank shows no ink unless reversed: then bold would show.
            if ((ink || bg != 0) && shown.bold != (fg >= 8)) {
                return wrong("bold", shown.bold, fg >= 8);
            }
            break;
    }
    return {};
}

// The terminal shows what the page holds, as the colour class shows colours;
// all but the bottom-right cell when lastCell is false.
void ExpectShows(const Model& model, const console::Page& page, ColourClass colours, bool utf8,
                 bool lastCell = true) {
    for (int r = 0; r < console::kRows; ++r) {
        for (int c = 0; c < console::kColumns; ++c) {
            if (!lastCell && r == console::kRows - 1 && c == console::kColumns - 1) continue;
            const console::Cell& cell = page[static_cast<std::size_t>(r * console::kColumns + c)];
            const char32_t glyph =
                cell.text != 0 ? (utf8 ? cell.text : U'?')
                : utf8         ? console::cp437::Glyph(cell.byte)
                               : static_cast<char32_t>(console::cp437::AsciiStandIn(cell.byte));
            const std::string wrong = Mismatch(model.At(r, c), cell, colours, glyph);
            ASSERT_TRUE(wrong.empty()) << "row " << r + 1 << " column " << c + 1 << ": " << wrong;
        }
    }
}

// A page like the program's: a blue backdrop, coloured text in runs.
console::Page RandomPage(std::mt19937& random, const console::Page& base) {
    console::Page page = base;
    const int edits = static_cast<int>(random() % 40);
    const std::uint8_t attributes[] = {0x17, 0x1e, 0x13, 0x70, 0x4f, 0x07, 0x1f, 0x31};
    const std::uint8_t bytes[] = {' ', 'A', 'z', '7', 0xcd, 0xba, 0xc9, 0xdb, 0x82, ' ', ' '};
    for (int e = 0; e < edits; ++e) {
        const int start = static_cast<int>(random() % page.size());
        const int length = static_cast<int>(random() % 30) + 1;
        const std::uint8_t attribute = attributes[random() % std::size(attributes)];
        const bool fixed = random() % 3 == 0;
        const std::uint8_t byte = bytes[random() % std::size(bytes)];
        for (int k = start; k < start + length && k < static_cast<int>(page.size()); ++k) {
            page[static_cast<std::size_t>(k)] = {fixed ? byte : bytes[random() % std::size(bytes)],
                                                 attribute};
        }
    }
    return page;
}

struct Class {
    const char* name;
    ColourClass colours;
    bool bce;
    bool utf8;
    Wrap wrap = Wrap::kPending;
};

class Replay : public testing::TestWithParam<Class> {};

TEST_P(Replay, EveryFrameLeavesTheTerminalShowingThePage) {
    const Class& k = GetParam();
    Renderer renderer(WithWrap(Ansi(k.colours, k.bce, k.utf8), k.wrap));
    Model model(k.bce, k.wrap);
    std::mt19937 random(1234);
    console::Page page;
    page.fill({' ', 0x17});
    for (int frame = 0; frame < 300; ++frame) {
        page = RandomPage(random, page);
        const int row = static_cast<int>(random() % console::kRows) + 1;
        const int column = static_cast<int>(random() % console::kColumns) + 1;
        const bool visible = random() % 2 == 0;
        if (frame % 97 == 50) renderer.Invalidate();
        model.Play(renderer.Frame(page, row, column, visible));
        if (HasFatalFailure()) return;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        // A terminal that can neither turn its margins off nor insert never
        // gets the bottom-right cell, lest it scroll.
        ExpectShows(model, page, k.colours, k.utf8, k.wrap != Wrap::kEagerOnly);
        if (HasFatalFailure()) return;
        EXPECT_EQ(model.CursorShown(), visible);
        if (visible) {
            EXPECT_EQ(model.Row(), row - 1);
            EXPECT_EQ(model.Column(), column - 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColourClasses, Replay,
    testing::Values(
        Class{"Bright16Bce", ColourClass::kBright16, true, true},
        Class{"Bright16", ColourClass::kBright16, false, true},
        Class{"Bold8", ColourClass::kBold8, false, true},
        Class{"MonoAscii", ColourClass::kMono, false, false},
        Class{"EagerWrapMarginsOff", ColourClass::kBright16, true, true, Wrap::kEagerMargins},
        Class{"EagerWrapInsert", ColourClass::kBold8, false, true, Wrap::kEagerInsert},
        Class{"EagerWrapInsertMode", ColourClass::kBright16, true, true, Wrap::kEagerInsertMode},
        Class{"EagerWrapNeither", ColourClass::kBright16, true, true, Wrap::kEagerOnly},
        Class{"EagerWrapInsertAscii", ColourClass::kBright16, false, false, Wrap::kEagerInsert},
        Class{"Fixed256Bce", ColourClass::kFixed256, true, true},
        Class{"Fixed256EagerWrapInsert", ColourClass::kFixed256, false, true, Wrap::kEagerInsert},
        Class{"Direct", ColourClass::kDirect, false, true},
        Class{"DirectBceAscii", ColourClass::kDirect, true, false}),
    [](const testing::TestParamInfo<Class>& p) { return std::string(p.param.name); });

// The 256-colour table as data: each PC colour's nearest colour of the cube
// and the grey ramp among those that keep every text role drawn in it at
// 4.5:1 or better against its background (a theme can recolour palette
// 0-15, never these), and each still close to the PC's own.
TEST(Palette, NearestReadableOf256ForEveryRole) {
    namespace palette = terminal::palette;
    namespace colour = screen::colour;
    const auto distance = [](palette::Rgb a, palette::Rgb b) {
        const int r = a.red - b.red, g = a.green - b.green, u = a.blue - b.blue;
        return r * r + g * g + u * u;
    };
    const auto luminance = [](palette::Rgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    const auto contrast = [&](palette::Rgb a, palette::Rgb b) {
        const double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
        return std::max(x, y) / std::min(x, y);
    };
    const std::pair<const char*, screen::Colour> roles[] = {
        {"rest of an entry", colour::kBackdrop},
        {"title and rules", colour::kTitle},
        {"header", colour::kHeader},
        {"numbers", colour::kNumber},
        {"entry names", colour::kEntry},
        {"Move's questions", colour::kQuestion},
        {"status line", colour::kStatus},
        {"menu bar", colour::kMenu},
        {"Sort and Quit boxes", colour::kPopUp},
    };
    const auto fixed = [](int pc) { return palette::Of256(palette::kNearest256[pc]); };
    for (int pc = 0; pc < 16; ++pc) {
        const auto readable = [&](int index) {
            for (const auto& [name, role] : roles) {
                if (role.foreground == pc &&
                    contrast(palette::Of256(index), fixed(role.background)) < 4.5) {
                    return false;
                }
            }
            return true;
        };
        int best = -1;
        for (int i = 16; i < 256; ++i) {
            if (readable(i) && (best < 0 || distance(palette::Of256(i), palette::kPc[pc]) <
                                                distance(palette::Of256(best), palette::kPc[pc]))) {
                best = i;
            }
        }
        EXPECT_EQ(palette::kNearest256[pc], best) << "PC colour " << pc;
    }
    for (const auto& [name, role] : roles) {
        const double shown = contrast(fixed(role.foreground), fixed(role.background));
        const double own = contrast(palette::kPc[role.foreground], palette::kPc[role.background]);
        EXPECT_GE(shown, 4.5) << name;
        EXPECT_GT(shown, own * 0.95) << name << ": far from the PC's own";
    }
}

console::Page BluePage() {
    console::Page page;
    page.fill({' ', 0x17});
    return page;
}

// Runs of one glyph go out as that many glyphs: REP is never sent, since
// many terminals that claim it (rxvt-unicode as xterm-256color, mosh) lack it.
TEST(Renderer, RunsOfOneGlyphAreWrittenOut) {
    console::Page page = BluePage();
    for (std::size_t c = 0; c < 60; ++c) page[2 * 80 + c] = {'-', 0x1f};
    for (std::size_t c = 0; c < 60; ++c) page[4 * 80 + c] = {0xcd, 0x1f};
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    const std::string frame = renderer.Frame(page, 1, 1, false);
    EXPECT_NE(frame.find(std::string(60, '-')), std::string::npos);
    for (std::size_t at = frame.find('b'); at != std::string::npos; at = frame.find('b', at + 1)) {
        EXPECT_FALSE(frame[at - 1] >= '0' && frame[at - 1] <= '9') << "a repeat at " << at;
    }
}

// Where the new page shows the old one's rows shifted (Home from a page
// that starts further down, an overlapping PgUp), the rows are scrolled in
// a region and only those scrolled in are drawn; the screen is the page,
// and the rows outside the region never move.
TEST(Renderer, ShiftedRowsAreScrolledIntoPlace) {
    Capabilities caps = Ansi(ColourClass::kBright16, true);
    caps.scrollRegion = [](int top, int bottom) {
        return "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
    };
    caps.scrollForward = "\x1b[S";
    caps.scrollReverse = "\x1b[T";
    // Rows 5-21 hold lines from first on, each its own.
    const auto list = [](int first) {
        console::Page page = BluePage();
        for (std::size_t r = 0; r < 25; ++r) {
            const int n = first + static_cast<int>(r) - 4;
            const std::string text =
                r >= 4 && r <= 20
                    ? std::to_string(n) + ": " + std::string(40, static_cast<char>('A' + n % 26))
                    : "fixed row " + std::to_string(r);
            for (std::size_t c = 0; c < text.size(); ++c) {
                page[r * 80 + c] = {static_cast<std::uint8_t>(text[c]), 0x1e};
            }
        }
        return page;
    };
    for (const int shift : {-6, -1, 1, 4, 16}) {
        Renderer renderer(caps);
        Renderer plain(Ansi(ColourClass::kBright16, true));
        Model model(true);
        const console::Page from = list(7), to = list(7 + shift);
        model.Play(renderer.Frame(from, 1, 1, false));
        plain.Frame(from, 1, 1, false);
        const std::string frame = renderer.Frame(to, 1, 1, false);
        model.Play(frame);
        ExpectShows(model, to, ColourClass::kBright16, true);
        if (HasFatalFailure()) return;
        const std::size_t without = plain.Frame(to, 1, 1, false).size();
        if (shift == 16) {
            EXPECT_EQ(frame.size(), without) << "one row kept is not worth a region";
        } else {
            EXPECT_NE(frame.find("r"), std::string::npos) << shift;
            EXPECT_LT(frame.size() * 2, without) << shift << ": " << frame.size() << " bytes";
        }
        // The next frame starts from what the terminal shows.
        model.Play(renderer.Frame(list(1), 1, 1, false));
        ExpectShows(model, list(1), ColourClass::kBright16, true);
    }
}

// A character two cells wide goes out once, with its right half; the cells
// after it are where they belong, and a frame that changes either half
// draws both again.
TEST(Renderer, WideCharactersTakeTwoCells) {
    console::Page page = BluePage();
    const auto put = [&](console::Page& p, std::size_t at, char32_t text) {
        p[at] = {.byte = '?', .attribute = 0x1e, .text = text};
    };
    put(page, 23 * 80 + 30, U'\u65E5');
    put(page, 23 * 80 + 31, console::kCovered);
    put(page, 23 * 80 + 32, U'\u672C');
    put(page, 23 * 80 + 33, console::kCovered);
    page[23 * 80 + 34] = {'/', 0x1e};
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    Model model(true);
    const std::string frame = renderer.Frame(page, 1, 1, false);
    model.Play(frame);
    ExpectShows(model, page, ColourClass::kBright16, true);
    // One after the other, with no move between: each took its two cells.
    EXPECT_NE(frame.find("\xE6\x97\xA5\xE6\x9C\xAC/"), std::string::npos);
    // The right half of the first replaced by a blank: the left goes too.
    console::Page next = page;
    next[23 * 80 + 31] = {' ', 0x1e};
    model.Play(renderer.Frame(next, 1, 1, false));
    ExpectShows(model, next, ColourClass::kBright16, true);
}

// A right half with no wide character to its left (after a code page
// glyph or a blank, at the row's start, after another right half) is a
// blank: never sent as a glyph, never taken as moving the cursor two cells,
// also where the blank to its left is part of an erased run.
TEST(Renderer, RightHalvesWithNoWideCharacterToTheirLeftAreBlanks) {
    const auto covered = [](console::Page& p, std::size_t at) {
        p[at] = {.byte = '?', .attribute = 0x17, .text = console::kCovered};
    };
    console::Page inked = BluePage();
    for (std::size_t c = 0; c < 80; ++c) inked[13 * 80 + c] = {'x', 0x17};
    console::Page page = BluePage();
    page[10 * 80 + 5] = {'A', 0x1e};
    covered(page, 10 * 80 + 6);
    covered(page, 11 * 80);
    for (std::size_t c = 20; c < 23; ++c) covered(page, 12 * 80 + c);
    covered(page, 13 * 80 + 18);
    page[13 * 80 + 19] = {'y', 0x1e};
    console::Page blanked = page;
    for (console::Cell& cell : blanked) {
        if (cell.text == console::kCovered) cell = {' ', 0x17};
    }
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    Model model(true);
    model.Play(renderer.Frame(inked, 1, 1, false));
    const std::string frame = renderer.Frame(page, 1, 1, false);
    EXPECT_EQ(frame.find('\xF0'), std::string::npos) << "a right half sent as a glyph";
    model.Play(frame);
    ExpectShows(model, blanked, ColourClass::kBright16, true);
}

// A row blank to its end is erased with EL where the terminal is as wide as
// the screen; on a wider one EL would colour past column 80, so ECH.
TEST(Renderer, BlanksToTheEndOfTheRowAreOneEraseLine) {
    console::Page full = BluePage();
    for (std::size_t c = 0; c < 70; ++c) full[6 * 80 + c] = {'x', 0x1e};
    for (const int width : {80, 100}) {
        Capabilities caps = Ansi(ColourClass::kBright16, true);
        caps.eraseLine = "\x1b[K";
        Renderer renderer(caps);
        renderer.SetSize(25, width);
        Model model(true);
        model.Play(renderer.Frame(full, 1, 1, false));
        const std::string frame = renderer.Frame(BluePage(), 1, 1, false);
        model.Play(frame);
        ExpectShows(model, BluePage(), ColourClass::kBright16, true);
        EXPECT_EQ(frame.find("\x1b[K") != std::string::npos, width == 80) << width;
    }
}

// The entry's own shorter ways: after the last column of a terminal that
// wraps at once, the next row's first glyph follows with no move; rows
// down in one move of that many; and where the cursor cannot be hidden,
// nothing that shows it.
TEST(Renderer, TheEntrysShorterWaysAreTaken) {
    {
        Renderer renderer(WithWrap(Ansi(ColourClass::kBright16, true), Wrap::kEagerInsert));
        console::Page page = BluePage();
        renderer.Frame(page, 1, 1, false);
        for (int c = 0; c < 81; ++c) page[static_cast<std::size_t>(c)] = {'x', 0x17};
        EXPECT_EQ(renderer.Frame(page, 1, 1, false), "\x1b[37m" + std::string(81, 'x'));
    }
    {
        Renderer renderer(Ansi(ColourClass::kBright16, true));
        console::Page page = BluePage();
        renderer.Frame(page, 1, 1, true);
        EXPECT_EQ(renderer.Frame(page, 6, 1, true), Csi(5, 'B'));
    }
    {
        Capabilities caps = Ansi(ColourClass::kBright16, true);
        caps.hideCursor.clear();
        Renderer renderer(caps);
        const std::string first = renderer.Frame(BluePage(), 1, 1, false);
        EXPECT_EQ(renderer.Frame(BluePage(), 1, 1, true), "");
        EXPECT_EQ(first.find(caps.showCursor), std::string::npos);
    }
}

TEST(Renderer, AFrameWithNothingChangedSendsNothing) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    const console::Page page = BluePage();
    renderer.Frame(page, 1, 1, false);
    EXPECT_EQ(renderer.Frame(page, 1, 1, false), "");
}

TEST(Renderer, ABlueScreenIsOneErase) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    // Blanked in blue, so none of the 2000 cells needs drawing.
    EXPECT_EQ(renderer.Frame(BluePage(), 1, 1, false), "\x1b[m\x1b[44m\x1b[H\x1b[2J\x1b[?25l");
}

TEST(Renderer, OneDigitTypedIsTheDigitAlone) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    console::Page page = BluePage();
    page[24 * 80 + 10] = {'1', 0x1e};
    renderer.Frame(page, 25, 12, true);
    page[24 * 80 + 11] = {'2', 0x1e};
    // The pen is still yellow on blue and the cursor right there.
    EXPECT_EQ(renderer.Frame(page, 25, 13, true), "2");
}

TEST(Renderer, ForegroundAloneChangesWhenTheBackgroundStays) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    console::Page page = BluePage();
    page[0] = {'1', 0x13};
    page[1] = {'A', 0x1e};
    EXPECT_EQ(renderer.Frame(page, 1, 1, false),
              "\x1b[m\x1b[44m\x1b[H\x1b[2J\x1b[36m1\x1b[93mA\x1b[?25l");
}

TEST(Renderer, BlankedTextIsOneEraseThroughTheBlanksBetween) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    console::Page page = BluePage();
    const std::string prompt = "Move, Line number ? 3      To where ? 12";
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        page[22 * 80 + i] = {static_cast<std::uint8_t>(prompt[i]), 0x1c};
    }
    renderer.Frame(page, 1, 1, false);
    page = BluePage();
    // The hidden cursor stayed after the prompt: back to its start, one erase.
    EXPECT_EQ(renderer.Frame(page, 1, 1, false), "\r\x1b[40X");
}

TEST(Renderer, MonochromeBlanksAreNotBoldUnlessReversed) {
    Renderer renderer(Ansi(ColourClass::kMono, false));
    console::Page page;
    page.fill({' ', 0x0f});  // bright white on black: the blanks show no bold
    page[0] = {'X', 0x0f};
    const std::string out = renderer.Frame(page, 1, 1, false);
    EXPECT_EQ(out, "\x1b[m\x1b[H\x1b[2J\x1b[1mX\x1b[?25l");
}

// Wrapped at blanks one column short of the width, so that no terminal
// wraps on its own; a word longer than that is cut.
TEST(Renderer, NoticeIsWrappedToTheTerminalsWidth) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    renderer.SetSize(24, 11);
    EXPECT_EQ(renderer.Notice({"maldrex needs more", "Ctrl-C quits", "abcdefghijklm"}),
              "\x1b[m\x1b[H\x1b[2Jmaldrex\r\nneeds "
              "more\r\nCtrl-C\r\nquits\r\nabcdefghij\r\nklm\x1b[?25l");
}

}  // namespace
