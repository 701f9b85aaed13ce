// SPDX-License-Identifier: MIT
#include "terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "screen/look.hpp"
#include "terminal/palette.hpp"
#include "terminal_model.hpp"

namespace {

using terminal::Capabilities;
using terminal::ColourClass;
using terminal::Renderer;

using testing_support::Ansi;
using testing_support::Differences;
using testing_support::Scrolling;
using testing_support::WithWrap;
using testing_support::Wrap;
using Model = testing_support::TerminalModel;

std::string Csi(int n, char final) {
    return "\x1b[" + std::to_string(n) + final;
}

// The terminal shows what the page holds, as the colour class shows colours,
// and nothing else; all but the bottom-right cell when lastCell is false.
void ExpectShows(const Model& model, const console::Page& page, ColourClass colours, bool utf8,
                 bool lastCell = true) {
    const std::string wrong = Differences(model, page, colours, utf8, lastCell);
    ASSERT_TRUE(wrong.empty()) << wrong;
}

// A page like the program's: a blue backdrop, coloured text in runs; now
// and then the list's rows shifted as paging shifts them, and characters of
// every plane on the status line.
console::Page RandomPage(std::mt19937& random, const console::Page& base) {
    console::Page page = base;
    const int edits = static_cast<int>(random() % 40);
    const std::uint8_t attributes[] = {0x17, 0x1e, 0x13, 0x70, 0x4f, 0x07, 0x1f, 0x31};
    const std::uint8_t bytes[] = {' ', 'A', 'z', '7', 0xcd, 0xba, 0xc9, 0xdb, 0x82, ' ', ' '};
    if (random() % 4 == 0) {
        // Rows 5-21 shifted by up to 16.
        testing_support::ShiftListRows(page, static_cast<int>(random() % 33) - 16);
    }
    for (int e = 0; e < edits; ++e) {
        const int start = static_cast<int>(random() % page.size());
        const int length = static_cast<int>(random() % 30) + 1;
        const std::uint8_t attribute = attributes[random() % std::size(attributes)];
        const bool fixed = random() % 3 == 0;
        const std::uint8_t byte = bytes[random() % std::size(bytes)];
        for (int k = start; k < start + length && k < static_cast<int>(page.size()); ++k) {
            page.Set(static_cast<std::size_t>(k),
                     {fixed ? byte : bytes[random() % std::size(bytes)], attribute});
        }
    }
    if (random() % 3 == 0) {
        // Narrow and wide, in the Basic Multilingual Plane and above it.
        const char32_t characters[] = {U'\u00E9',     U'\u20AC',     U'\u65E5',    U'\u231A',
                                       U'\U0001F600', U'\U0002000B', U'\U0001D400'};
        const std::size_t at = 23 * console::kColumns + 29 + random() % 30;
        const char32_t c = characters[random() % std::size(characters)];
        page.Set(at, {'?', 0x17}, c);
        if (c == U'\u00E9' || c == U'\u20AC' || c == U'\U0001D400') {
            if (page.Text(at + 1) == console::kCovered) page.Set(at + 1, {' ', 0x17});
        } else {
            page.Set(at + 1, {'?', 0x17}, console::kCovered);
        }
    }
    testing_support::PairWideCharacters(page);
    return page;
}

struct Class {
    const char* name;
    ColourClass colours;
    bool bce;
    bool utf8;
    Wrap wrap = Wrap::kPending;
    Scrolling scrolling = Scrolling::kNone;
};

struct Size {
    int rows, columns;
};

using ReplayCase = std::tuple<Class, Size>;
class Replay : public testing::TestWithParam<ReplayCase> {};

std::string ReplayName(const testing::TestParamInfo<ReplayCase>& info) {
    const auto& [k, size] = info.param;
    return std::string(k.name) + "_" + std::to_string(size.columns) + "x" +
           std::to_string(size.rows);
}

TEST_P(Replay, EveryFrameLeavesTheTerminalShowingThePage) {
    const auto& [k, size] = GetParam();
    const Capabilities caps = WithWrap(Ansi(k.colours, k.bce, k.utf8, k.scrolling), k.wrap);
    Renderer renderer(caps);
    renderer.SetSize(size.rows, size.columns);
    Model model(size.rows, size.columns, k.bce, k.wrap);
    std::mt19937 random(1234);
    console::Page page;
    page.Fill({' ', 0x17});
    for (int frame = 0; frame < 300; ++frame) {
        page = RandomPage(random, page);
        const int row = static_cast<int>(random() % console::kRows) + 1;
        const int column = static_cast<int>(random() % console::kColumns) + 1;
        const bool visible = random() % 2 == 0;
        if (frame % 97 == 50) renderer.Invalidate();
        // A terminal that can neither turn its margins off nor insert never
        // gets the bottom-right cell, lest it scroll.
        const bool lastCell = k.wrap != Wrap::kEagerOnly || size.rows > console::kRows ||
                              size.columns > console::kColumns;
        const std::string wrong =
            testing_support::ReplayAndCheck(model, renderer.Frame(page, row, column, visible), page,
                                            row, column, visible, caps, lastCell);
        ASSERT_TRUE(wrong.empty()) << "frame " << frame << ": " << wrong;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColourClasses, Replay,
    testing::Combine(
        testing::Values(
            Class{"Bright16Bce", ColourClass::kBright16, true, true},
            Class{"Bright16", ColourClass::kBright16, false, true},
            Class{"Bold8", ColourClass::kBold8, false, true},
            Class{"MonoAscii", ColourClass::kMono, false, false},
            Class{"EagerWrapMarginsOff", ColourClass::kBright16, true, true, Wrap::kEagerMargins},
            Class{"EagerWrapInsert", ColourClass::kBold8, false, true, Wrap::kEagerInsert},
            Class{"EagerWrapInsertMode", ColourClass::kBright16, true, true,
                  Wrap::kEagerInsertMode},
            Class{"EagerWrapNeither", ColourClass::kBright16, true, true, Wrap::kEagerOnly},
            Class{"EagerWrapInsertAscii", ColourClass::kBright16, false, false, Wrap::kEagerInsert},
            Class{"Fixed256Bce", ColourClass::kFixed256, true, true},
            Class{"Fixed256BceScrolling", ColourClass::kFixed256, true, true, Wrap::kPending,
                  Scrolling::kIndRi},
            Class{"Bright16Scrolling", ColourClass::kBright16, false, true, Wrap::kPending,
                  Scrolling::kSuSd},
            Class{"Fixed256EagerWrapInsert", ColourClass::kFixed256, false, true,
                  Wrap::kEagerInsert},
            Class{"Direct", ColourClass::kDirect, false, true},
            Class{"DirectBceAsciiScrolling", ColourClass::kDirect, true, false, Wrap::kPending,
                  Scrolling::kSuSd}),
        testing::Values(Size{25, 80}, Size{25, 81}, Size{30, 100}, Size{50, 132})),
    ReplayName);

// Every role the screen draws text in, for the palette tests.
const std::pair<const char*, screen::Colour> kRoles[] = {
    {"rest of an entry", screen::colour::kBackdrop},
    {"title and rules", screen::colour::kTitle},
    {"header", screen::colour::kHeader},
    {"numbers", screen::colour::kNumber},
    {"entry names", screen::colour::kEntry},
    {"Move's questions", screen::colour::kQuestion},
    {"status line", screen::colour::kStatus},
    {"menu bar", screen::colour::kMenu},
    {"Sort and Quit boxes", screen::colour::kPopUp},
};

// WCAG's relative luminance and contrast ratio.
double Luminance(terminal::palette::Rgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

double Contrast(terminal::palette::Rgb a, terminal::palette::Rgb b) {
    const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

int Distance(terminal::palette::Rgb a, terminal::palette::Rgb b) {
    const int r = a.red - b.red, g = a.green - b.green, u = a.blue - b.blue;
    return r * r + g * g + u * u;
}

// Every role whose text is in PC colour pc keeps 4.5:1 when that colour is
// shown as candidate, with backgrounds shown by background.
template <typename Background>
bool ReadableAs(int pc, terminal::palette::Rgb candidate, Background background) {
    for (const auto& [name, role] : kRoles) {
        if (role.foreground == pc && Contrast(candidate, background(role.background)) < 4.5) {
            return false;
        }
    }
    return true;
}

// The 256-colour table as data: each PC colour's nearest colour of the cube
// and the grey ramp among those that keep every text role drawn in it at
// 4.5:1 or better against its background (a theme can recolour palette
// 0-15, never these), and each still close to the PC's own.
TEST(Palette, NearestReadableOf256ForEveryRole) {
    namespace palette = terminal::palette;
    const auto fixed = [](int pc) { return palette::Of256(palette::kNearest256[pc]); };
    for (int pc = 0; pc < 16; ++pc) {
        int best = -1;
        for (int i = 16; i < 256; ++i) {
            if (ReadableAs(pc, palette::Of256(i), fixed) &&
                (best < 0 || Distance(palette::Of256(i), palette::kPc[pc]) <
                                 Distance(palette::Of256(best), palette::kPc[pc]))) {
                best = i;
            }
        }
        EXPECT_EQ(palette::kNearest256[pc], best) << "PC colour " << pc;
    }
    for (const auto& [name, role] : kRoles) {
        const double shown = Contrast(fixed(role.foreground), fixed(role.background));
        const double own = Contrast(palette::kPc[role.foreground], palette::kPc[role.background]);
        EXPECT_GE(shown, 4.5) << name;
        EXPECT_GT(shown, own * 0.95) << name << ": far from the PC's own";
    }
}

// Direct colour as data: the PC's own colours, but where one falls short
// of 4.5:1 in a role its text is drawn in, the nearest colour that holds
// it (searched around the PC's); backgrounds are the PC's.
TEST(Palette, NearestReadableDirectColourForEveryRole) {
    namespace palette = terminal::palette;
    const auto shown = [](int pc) { return palette::kReadableDirect[pc]; };
    const auto background = [](int pc) { return palette::kPc[pc]; };
    for (int pc = 0; pc < 16; ++pc) {
        const palette::Rgb own = palette::kPc[pc];
        palette::Rgb best = own;
        int bestDistance = ReadableAs(pc, own, background) ? 0 : 1 << 30;
        constexpr int kAround = 40;
        for (int r = std::max(0, own.red - kAround); r <= std::min(255, own.red + kAround); ++r) {
            for (int g = std::max(0, own.green - kAround); g <= std::min(255, own.green + kAround);
                 ++g) {
                for (int b = std::max(0, own.blue - kAround);
                     b <= std::min(255, own.blue + kAround); ++b) {
                    const palette::Rgb c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                         static_cast<std::uint8_t>(b)};
                    if (Distance(c, own) < bestDistance && ReadableAs(pc, c, background)) {
                        best = c;
                        bestDistance = Distance(c, own);
                    }
                }
            }
        }
        EXPECT_EQ(Distance(palette::kReadableDirect[pc], best), 0) << "PC colour " << pc;
    }
    for (const auto& [name, role] : kRoles) {
        EXPECT_GE(Contrast(shown(role.foreground), background(role.background)), 4.5) << name;
    }
}

// The 8- and 16-colour renditions as data: every text role at 4.5:1 or
// better against its background on the default palettes of xterm, PuTTY,
// mlterm (xterm's) and the Linux console, bold drawn bright, on the PC's
// own background; where the PC's colour falls short, the nearest PC colour
// that holds it on all of them. Terminals that draw bold as bold alone
// (VTE, Konsole under TERM=screen) are measured, not held to it: the
// figures are printed where a role fails.
TEST(Palette, EightAndSixteenColourRolesAreReadable) {
    namespace palette = terminal::palette;
    // By terminal colour number (0 black, 1 red, 4 blue ...), as 0xRRGGBB.
    using Palette = std::array<std::uint32_t, 16>;
    const std::pair<const char*, Palette> palettes[] = {
        {"xterm",
         {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,  //
          0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff}},
        {"PuTTY",
         {0x000000, 0xbb0000, 0x00bb00, 0xbbbb00, 0x0000bb, 0xbb00bb, 0x00bbbb, 0xbbbbbb,  //
          0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff}},
        {"Linux console",
         {0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,  //
          0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff}},
    };
    // Bold drawn as bold alone: what a bright foreground of 8 colours is there.
    const std::pair<const char*, Palette> boldAlone[] = {
        {"VTE (Tango)",
         {0x000000, 0xcc0000, 0x4e9a06, 0xc4a000, 0x3465a4, 0x75507b, 0x06989a, 0xd3d7cf,  //
          0x555753, 0xef2929, 0x8ae234, 0xfce94f, 0x729fcf, 0xad7fa8, 0x34e2e2, 0xeeeeec}},
        {"Konsole",
         {0x000000, 0xb21818, 0x18b218, 0xb26818, 0x1818b2, 0xb218b2, 0x18b2b2, 0xb2b2b2,  //
          0x686868, 0xff5454, 0x54ff54, 0xffff54, 0x5454ff, 0xff54ff, 0x54ffff, 0xffffff}},
    };
    const auto rgb = [](std::uint32_t v) {
        return palette::Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                            static_cast<std::uint8_t>(v)};
    };
    // The contrast of a PC pair on a palette; brightBold: a bright
    // foreground is drawn bright (else as the dim one).
    const auto contrast = [&](const Palette& p, palette::Pair pc, bool brightBold) {
        const int fg = palette::kPcToAnsi[pc.foreground & 7] + (brightBold ? pc.foreground & 8 : 0);
        return Contrast(rgb(p[static_cast<std::size_t>(fg)]),
                        rgb(p[static_cast<std::size_t>(palette::kPcToAnsi[pc.background])]));
    };
    const auto everywhere = [&](palette::Pair pc) {
        return std::all_of(std::begin(palettes), std::end(palettes),
                           [&](const auto& p) { return contrast(p.second, pc, true) >= 4.5; });
    };
    for (const auto& [name, role] : kRoles) {
        const palette::Pair pc{role.foreground, role.background};
        const palette::Pair shown = palette::Readable16(pc);
        EXPECT_EQ(shown.background, pc.background) << name << ": a background the PC never shows";
        int nearest = pc.foreground;
        for (int f = 0; f < 16 && !everywhere(pc); ++f) {
            if (everywhere({f, pc.background}) &&
                (nearest == pc.foreground ||
                 Distance(palette::kPc[f], palette::kPc[pc.foreground]) <
                     Distance(palette::kPc[nearest], palette::kPc[pc.foreground]))) {
                nearest = f;
            }
        }
        EXPECT_EQ(shown.foreground, nearest) << name;
        std::string line = std::string(name) + ":";
        for (const auto& [terminal, p] : palettes) {
            EXPECT_GE(contrast(p, shown, true), 4.5) << name << " on " << terminal;
            char figures[64];
            std::snprintf(figures, sizeof figures, " %s %.2f (was %.2f)", terminal,
                          contrast(p, shown, true), contrast(p, pc, true));
            line += figures;
        }
        for (const auto& [terminal, p] : boldAlone) {
            char figures[64];
            std::snprintf(figures, sizeof figures, " %s, bold alone, %.2f", terminal,
                          contrast(p, shown, false));
            line += figures;
        }
        if (HasFailure()) std::printf("%s\n", line.c_str());
    }
}

console::Page BluePage() {
    console::Page page;
    page.Fill({' ', 0x17});
    return page;
}

// Rows 5-21 hold list lines from first on, each its own; the other rows
// are fixed, but for the prompt on row 23 where one is given.
console::Page ListPage(int first, const std::optional<std::string>& prompt = std::nullopt) {
    console::Page page = BluePage();
    for (std::size_t r = 0; r < 25; ++r) {
        const int n = first + static_cast<int>(r) - 4;
        const std::string text =
            r >= 4 && r <= 20
                ? std::to_string(n) + ": " + std::string(40, static_cast<char>('A' + n % 26))
            : r == 22 && prompt ? *prompt
                                : "fixed row " + std::to_string(r);
        for (std::size_t c = 0; c < text.size(); ++c) {
            page.Set(r * 80 + c, {static_cast<std::uint8_t>(text[c]), 0x1e});
        }
    }
    return page;
}

// Runs of one glyph go out as that many glyphs: REP is never sent, since
// many terminals that claim it (rxvt-unicode as xterm-256color, mosh) lack it.
TEST(Renderer, RunsOfOneGlyphAreWrittenOut) {
    console::Page page = BluePage();
    for (std::size_t c = 0; c < 60; ++c) page.Set(2 * 80 + c, {'-', 0x1f});
    for (std::size_t c = 0; c < 60; ++c) page.Set(4 * 80 + c, {0xcd, 0x1f});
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
    const auto list = [](int first) { return ListPage(first); };
    for (const int shift : {-6, -1, 1, 4, 16}) {
        Renderer renderer(caps);
        Renderer plain(Ansi(ColourClass::kBright16, true));
        Model model(console::kRows, console::kColumns, true);
        const console::Page from = list(7), to = list(7 + shift);
        model.Play(renderer.Frame(from, 1, 1, false));
        plain.Frame(from, 1, 1, false);
        const std::string frame = renderer.Frame(to, 1, 1, false);
        model.Play(frame);
        ExpectShows(model, to, ColourClass::kBright16, true);
        if (HasFatalFailure()) return;
        const std::size_t without = plain.Frame(to, 1, 1, false).size();
        if (shift == 16) {
            // One row kept: a region only where it pays for itself.
            EXPECT_LE(frame.size(), without);
        } else {
            EXPECT_NE(frame.find("r"), std::string::npos) << shift;
            EXPECT_LT(frame.size() * 2, without) << shift << ": " << frame.size() << " bytes";
        }
        // The next frame starts from what the terminal shows.
        model.Play(renderer.Frame(list(1), 1, 1, false));
        ExpectShows(model, list(1), ColourClass::kBright16, true);
    }
}

// Only the rows the shift carries are scrolled: a row below the list that
// changes too (Find's prompt), with an unchanged one between (the frame's
// border), leaves the border where it is, not scrolled away and drawn again.
TEST(Renderer, OnlyTheRowsTheShiftCarriesAreScrolled) {
    const Capabilities caps = Ansi(ColourClass::kFixed256, true, true, Scrolling::kIndRi);
    const auto page = [](int first, const std::string& prompt) { return ListPage(first, prompt); };
    Renderer renderer(caps);
    Model model(console::kRows, console::kColumns, true);
    model.Play(renderer.Frame(page(7, " Find ? xyz"), 1, 1, false));
    const console::Page to = page(11, "");
    const std::string frame = renderer.Frame(to, 1, 1, false);
    model.Play(frame);
    ExpectShows(model, to, ColourClass::kFixed256, true);
    EXPECT_NE(frame.find("\x1b[5;21r"), std::string::npos) << "the list's rows alone";
    EXPECT_EQ(frame.find("fixed row 21"), std::string::npos) << "the border was drawn again";
}

// The list's rows take two pens in turn (the number, then the entry): a
// page of them is painted pen by pen, each pen set once for all its cells,
// where that is shorter than twice a row.
TEST(Renderer, RowsOfTwoPensArePaintedPenByPen) {
    const auto list = [](int first) {
        console::Page page = BluePage();
        for (std::size_t r = 4; r <= 20; ++r) {
            const std::string number = std::to_string(first + static_cast<int>(r)) + ": ";
            const std::string entry =
                "Entry " + std::string(r % 7 + 3, static_cast<char>('a' + first));
            for (std::size_t c = 0; c < number.size(); ++c) {
                page.Set(r * 80 + 1 + c, {static_cast<std::uint8_t>(number[c]), 0x1b});
            }
            for (std::size_t c = 0; c < entry.size(); ++c) {
                page.Set(r * 80 + 5 + c, {static_cast<std::uint8_t>(entry[c]), 0x1e});
            }
        }
        return page;
    };
    Renderer renderer(Ansi(ColourClass::kFixed256, true));
    Model model(console::kRows, console::kColumns, true);
    model.Play(renderer.Frame(list(10), 1, 1, false));
    const std::string frame = renderer.Frame(list(30), 1, 1, false);
    model.Play(frame);
    ExpectShows(model, list(30), ColourClass::kFixed256, true);
    int pens = 0;
    for (std::size_t at = frame.find("\x1b[38;"); at != std::string::npos;
         at = frame.find("\x1b[38;", at + 1)) {
        ++pens;
    }
    EXPECT_LE(pens, 2) << "17 rows of two pens took " << pens << " changes of pen";
}

// A character two cells wide goes out once, with its right half; the cells
// after it are where they belong, and a frame that changes either half
// draws both again.
TEST(Renderer, WideCharactersTakeTwoCells) {
    console::Page page = BluePage();
    const auto put = [&](console::Page& p, std::size_t at, char32_t text) {
        p.Set(at, {'?', 0x1e}, text);
    };
    put(page, 23 * 80 + 30, U'\u65E5');
    put(page, 23 * 80 + 31, console::kCovered);
    put(page, 23 * 80 + 32, U'\u672C');
    put(page, 23 * 80 + 33, console::kCovered);
    page.Set(23 * 80 + 34, {'/', 0x1e});
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    Model model(console::kRows, console::kColumns, true);
    const std::string frame = renderer.Frame(page, 1, 1, false);
    model.Play(frame);
    ExpectShows(model, page, ColourClass::kBright16, true);
    // One after the other, with no move between: each took its two cells.
    EXPECT_NE(frame.find("\xE6\x97\xA5\xE6\x9C\xAC/"), std::string::npos);
    // The right half of the first replaced by a blank: the left goes too,
    // as a terminal blanks it.
    console::Page next = page;
    next.Set(23 * 80 + 31, {' ', 0x1e});
    model.Play(renderer.Frame(next, 1, 1, false));
    console::Page shown = next;
    shown.Set(23 * 80 + 30, {' ', 0x1e});
    ExpectShows(model, shown, ColourClass::kBright16, true);
}

// A right half with no wide character to its left (after a code page
// glyph or a blank, at the row's start, after another right half) is a
// blank: never sent as a glyph, never taken as moving the cursor two cells,
// also where the blank to its left is part of an erased run.
TEST(Renderer, RightHalvesWithNoWideCharacterToTheirLeftAreBlanks) {
    const auto covered = [](console::Page& p, std::size_t at) {
        p.Set(at, {'?', 0x17}, console::kCovered);
    };
    console::Page inked = BluePage();
    for (std::size_t c = 0; c < 80; ++c) inked.Set(13 * 80 + c, {'x', 0x17});
    console::Page page = BluePage();
    page.Set(10 * 80 + 5, {'A', 0x1e});
    covered(page, 10 * 80 + 6);
    covered(page, 11 * 80);
    for (std::size_t c = 20; c < 23; ++c) covered(page, 12 * 80 + c);
    covered(page, 13 * 80 + 18);
    page.Set(13 * 80 + 19, {'y', 0x1e});
    console::Page blanked = page;
    for (std::size_t at = 0; at < blanked.size(); ++at) {
        if (blanked.Text(at) == console::kCovered) blanked.Set(at, {' ', 0x17});
    }
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    Model model(console::kRows, console::kColumns, true);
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
    for (std::size_t c = 0; c < 70; ++c) full.Set(6 * 80 + c, {'x', 0x1e});
    for (const int width : {80, 100}) {
        Capabilities caps = Ansi(ColourClass::kBright16, true);
        caps.eraseLine = "\x1b[K";
        Renderer renderer(caps);
        renderer.SetSize(25, width);
        Model model(console::kRows, console::kColumns, true);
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
        for (int c = 0; c < 81; ++c) page.Set(static_cast<std::size_t>(c), {'x', 0x17});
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

// A frame that ends past the last column and hides or shows the cursor: a
// terminal may drop the wrap it waited for there (the model does), so the
// next frame's first glyph is placed, not sent after it.
TEST(Renderer, AWrapDoesNotOutliveShowingTheCursor) {
    Renderer renderer(WithWrap(Ansi(ColourClass::kBright16, true), Wrap::kPending));
    Model model(console::kRows, console::kColumns, true);
    console::Page page = BluePage();
    model.Play(renderer.Frame(page, 1, 1, true));
    for (std::size_t c = 12; c < 80; ++c) page.Set(7 * 80 + c, {'x', 0x17});
    model.Play(renderer.Frame(page, 1, 1, false));  // ends at row 8's end, then hides
    page.Set(8 * 80, {'y', 0x17});
    model.Play(renderer.Frame(page, 1, 1, true));
    ExpectShows(model, page, ColourClass::kBright16, true);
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
    page.Set(24 * 80 + 10, {'1', 0x1e});
    renderer.Frame(page, 25, 12, true);
    page.Set(24 * 80 + 11, {'2', 0x1e});
    // The pen is still yellow on blue and the cursor right there.
    EXPECT_EQ(renderer.Frame(page, 25, 13, true), "2");
}

TEST(Renderer, ForegroundAloneChangesWhenTheBackgroundStays) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    console::Page page = BluePage();
    page.Set(0, {'1', 0x13});
    page.Set(1, {'A', 0x1e});
    EXPECT_EQ(renderer.Frame(page, 1, 1, false),
              "\x1b[m\x1b[44m\x1b[H\x1b[2J\x1b[36m1\x1b[93mA\x1b[?25l");
}

TEST(Renderer, BlankedTextIsOneEraseThroughTheBlanksBetween) {
    Renderer renderer(Ansi(ColourClass::kBright16, true));
    console::Page page = BluePage();
    const std::string prompt = "Move, Line number ? 3      To where ? 12";
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        page.Set(22 * 80 + i, {static_cast<std::uint8_t>(prompt[i]), 0x1e});
    }
    renderer.Frame(page, 1, 1, false);
    page = BluePage();
    // The hidden cursor stayed after the prompt: back to its start, one erase.
    EXPECT_EQ(renderer.Frame(page, 1, 1, false), "\r\x1b[40X");
}

TEST(Renderer, MonochromeBlanksAreNotBoldUnlessReversed) {
    Renderer renderer(Ansi(ColourClass::kMono, false));
    console::Page page;
    page.Fill({' ', 0x0f});  // bright white on black: the blanks show no bold
    page.Set(0, {'X', 0x0f});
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
