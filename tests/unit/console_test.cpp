// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "console/cp437.hpp"
#include "console/line_editor.hpp"
#include "console/number_format.hpp"
#include "scripted_device.hpp"

namespace {

using console::Console;
using console::ScriptedDevice;

// Drives a console over a scripted device: keys are queued on the device, calls are made on the
// console, and the outcome is read back as row text, cell attributes, cursor position and beep
// counts. Keys are queued before the read that takes them, because nothing here types while a read
// waits. Screen tests mostly begin with ClearScreen, which blanks the rows and puts the cursor at
// row 1, column 1. Console rows and columns count from 1, pages and the rows inside a Page from 0.
// Number formatting, the line editor and the code page are tested directly, without a console.
std::string Row(const Console& c, int row) {
    return c.RowText(0, row);
}

// Pads to 80 bytes, not 80 characters, so it suits text whose characters take one byte each. Rows
// holding wider UTF-8 characters get their blanks appended by hand instead.
std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

// A console over a scripted device, for each test.
class ConsoleTest : public testing::Test {
  protected:
    // Declared before the console, since members are built in order and the console is given this
    // device when it is constructed.
    ScriptedDevice device;
    Console c{device};
};
using ConsoleErrors = ConsoleTest;
using ConsoleKeys = ConsoleTest;
using ConsolePages = ConsoleTest;
using ConsoleReadLine = ConsoleTest;
using ConsoleTab = ConsoleTest;
using ConsoleWrite = ConsoleTest;

TEST(NumberFormat, PrintsLikeTheConsole) {
    struct Case {
        float value;
        const char* text;
    };
    // A number that is not negative gets a blank where the minus would stand, and a blank follows
    // every number. A lone zero before the point is dropped, so 0.5 gives " .5 ". The last case is
    // 32636 / 86 = 379.48837..., which comes out with seven significant digits.
    const Case cases[] = {
        {42, " 42 "},      {0, " 0 "},         {-3, "-3 "},
        {255, " 255 "},    {32700, " 32700 "}, {0.5f, " .5 "},
        {1e7f, " 1E+07 "}, {-1.25f, "-1.25 "}, {(32700.0f - 64.0f) / 86.0f, " 379.4884 "},
    };
    for (const Case& c : cases) EXPECT_EQ(console::FormatNumber(c.value), c.text) << c.value;
}

TEST(NumberFormat, RoundsTiesToEven) {
    // A half goes to the even neighbour: 1.5 and 2.5 both give 2. 8388607.5 lies just below 2^23,
    // from where floats have no fraction left, so 1e9 and -1e30 must come back unchanged rather
    // than pass through an integer that may be too small for them.
    const struct {
        float value, rounded;
    } cases[] = {{0.5f, 0.0f},   {1.5f, 2.0f},    {2.5f, 2.0f},
                 {3.49f, 3.0f},  {-1.5f, -2.0f},  {-2.5f, -2.0f},
                 {-0.7f, -1.0f}, {7.0f, 7.0f},    {8388607.5f, 8388608.0f},
                 {1e9f, 1e9f},   {-1e30f, -1e30f}};
    for (const auto& c : cases) EXPECT_EQ(console::RoundToEven(c.value), c.rounded) << c.value;
    // Negative zero compares equal to zero, so only the sign bit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(console::RoundToEven(-0.3f)));
    // NaN is unequal to itself, which is why it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(console::RoundToEven(std::nanf(""))));
}

TEST(NumberFormat, PatternRightAlignsAndFlagsOverflow) {
    struct Case {
        float value;
        const char* text;
    };
    // The three # give a field of three places, and the text after them is copied as it stands.
    // 1000 needs four digits, so it is printed whole behind a % instead of being cut.
    const Case cases[] = {{1, "  1: "}, {17, " 17: "}, {380, "380: "}, {1000, "%1000: "}};
    for (const Case& c : cases) EXPECT_EQ(console::FormatUsing("###: ", c.value), c.text);
}

TEST_F(ConsoleWrite, WrapIsPendingUntilTheNextByte) {
    c.ClearScreen();
    c.Write(std::string(80, 'a'));
    // The 80th byte fills column 80. The cursor already reports the start of row 2, though nothing
    // has been written there.
    EXPECT_EQ(c.CursorRow(), 2);
    EXPECT_EQ(c.CursorColumn(), 1);
    EXPECT_EQ(Row(c, 2), Padded(""));
    c.Write("b");
    EXPECT_EQ(Row(c, 2), Padded("b"));
    EXPECT_EQ(c.CursorColumn(), 2);
    // After a pending wrap a line advance moves exactly one row.
    c.Locate(5, 1);
    // The 80 bytes fill row 5 and leave a wrap pending. If both the wrap and the line advance
    // moved the cursor, it would end on row 7.
    c.WriteLine(std::string(80, 'c'));
    EXPECT_EQ(c.CursorRow(), 6);
    EXPECT_EQ(c.CursorColumn(), 1);
}

TEST_F(ConsoleWrite, TextThatDoesNotFitStartsOnTheNextRow) {
    c.ClearScreen();
    c.Locate(3, 75);
    // Columns 75 to 80 have room for six bytes and the text has eight, so it moves whole to row 4
    // and row 3 stays blank.
    c.Write("abcdefgh");
    EXPECT_EQ(Row(c, 3), Padded(""));
    EXPECT_EQ(Row(c, 4), Padded("abcdefgh"));
    // At column 1 nothing moves first: long text simply wraps.
    c.Locate(6, 1);
    // 80 of the 85 bytes fill row 6 and the other five go to row 7.
    c.Write(std::string(85, 'x'));
    EXPECT_EQ(Row(c, 7), Padded("xxxxx"));
}

TEST_F(ConsoleWrite, LineAdvanceScrollsRowsOneTo24Only) {
    c.ClearScreen();
    for (int row = 1; row <= 25; ++row) {
        c.Locate(row, 1);
        // Each row carries its own number, so a later check can tell which row ended up where.
        // Writing on row 25 does not scroll, as long as no wrap or line advance follows.
        c.Write(std::to_string(row));
    }
    c.Locate(24, 10);
    // The mark goes into column 10 of row 24, then the advance moves rows 2 to 24 up by one. Row 1
    // now shows "2", and the old row 24 with its mark is on row 23.
    c.WriteLine("!");
    EXPECT_EQ(Row(c, 1), Padded("2"));
    EXPECT_EQ(Row(c, 23), Padded("24       !"));
    EXPECT_EQ(Row(c, 24), Padded(""));
    EXPECT_EQ(Row(c, 25), Padded("25"));
    EXPECT_EQ(c.CursorRow(), 24);
    // From row 25 too, and a wrap there lands on row 24.
    c.Locate(25, 80);
    // The z fills the last column and leaves the wrap pending. The y then carries it out, so row
    // 25 keeps both its number and the z.
    c.Write("z");
    c.Write("y");
    EXPECT_EQ(Row(c, 24), Padded("y"));
    EXPECT_EQ(Row(c, 25), Padded("25").substr(0, 79) + "z");
}

// Each control byte that the console acts on, where the cursor is put
// first: in the middle of the screen and at its edges.
TEST(ConsoleControlBytes, ActOnTheCursor) {
    struct Case {
        const char* name;
        int row, column;  // where the cursor is put first
        // A std::string rather than a C string, because one case is a single zero byte, which
        // would end a C string at once.
        std::string text;
        int wantRow, wantColumn;
    };
    // Tab stops are 8 columns apart, at 1, 9, 17, 25 and so on: from column 10 a tab goes to 17.
    // Seven letters from column 10 also end at 17, and a tab from there must go on to 25, not
    // stay. Some literals are split after a hex escape, because a following letter such as a would
    // be read as another hex digit.
    const std::vector<Case> cases = {
        {"tab", 10, 10, "\t", 10, 17},
        {"tab from a stop", 10, 10, "abcdefg\t", 10, 25},
        // Controls among many glyphs, high bytes too, past the first eight.
        {"line feed after a dozen glyphs", 10, 10,
         "\xB0\xFF"
         "abcdefghij\nxy",
         11, 3},
        {"home after twenty glyphs", 10, 10, "ABCDEFGH\x80\x9F\x7F JKLMNOPQ\x0B", 1, 1},
        {"line feed", 10, 10, "\n", 11, 1},
        {"carriage return", 10, 10, "\r", 11, 1},
        {"home", 10, 10, "\x0B", 1, 1},
        {"right", 10, 10, "\x1C", 10, 11},
        {"left", 10, 10, "\x1D", 10, 9},
        {"up", 10, 10, "\x1E", 9, 10},
        {"down", 10, 10, "\x1F", 11, 10},
        {"bell", 10, 10, "\x07", 10, 10},
        {"zero byte is a glyph", 10, 10, std::string(1, '\0'), 10, 11},
        // The stop after 73 is 81: the wrap is pending.
        {"tab at the right edge", 10, 75, "\t", 11, 1},
        {"right, on to the next row", 10, 80, "\x1C", 11, 1},
        {"left, back to the end of the row above", 11, 1, "\x1D", 10, 80},
        {"up and left at the top corner: nowhere", 1, 1, "\x1E\x1D", 1, 1},
        {"down at the last scrolled row: nowhere", 24, 1, "\x1F", 24, 1},
    };
    for (const Case& t : cases) {
        // A new device and console for each case, so that the beep count starts afresh and no
        // cursor position carries over.
        ScriptedDevice device;
        Console c(device);
        c.ClearScreen();
        c.Locate(t.row, t.column);
        c.Write(t.text);
        EXPECT_EQ(c.CursorRow(), t.wantRow) << t.name;
        EXPECT_EQ(c.CursorColumn(), t.wantColumn) << t.name;
        EXPECT_EQ(device.beeps, t.text == "\x07" ? 1 : 0) << t.name;
    }
}

TEST_F(ConsoleWrite, FormFeedClearsAllButRow25) {
    c.SetColour(7, 1);
    c.ClearScreen();
    c.Locate(25, 1);
    c.Write("menu");
    c.Locate(12, 1);
    c.SetColour(14, 2);
    // The form feed blanks the text just written on row 12 and homes the cursor, so what follows
    // it lands on row 1.
    c.Write(
        "text\x0C"
        "after");
    EXPECT_EQ(Row(c, 1), Padded("after"));
    EXPECT_EQ(Row(c, 12), Padded(""));
    // Cleared cells take the colours in force at the time of the form feed: background 2 in the
    // high four bits and foreground 14 in the low four make 0x2E.
    EXPECT_EQ(c.CellAt(0, 12, 1).attribute, 0x2E);
    EXPECT_EQ(Row(c, 25), Padded("menu"));
}

TEST_F(ConsoleWrite, CellsTakeTheCurrentColourAndGlyphs) {
    c.ClearScreen();
    c.SetColour(14, 1);
    // 0x1B and 0x01 are not among the bytes the console acts on, so they are drawn as glyphs like
    // the rest.
    c.Write("\xC9\xCD\xDB\xE1\x1B\x01");
    EXPECT_EQ(Row(c, 1), "╔═█ß←☺" + std::string(74, ' '));
    EXPECT_EQ(c.CellAt(0, 1, 1).attribute, 0x1E);
}

// A character the code page lacks is kept beside the page: it stays with
// its cell as rows scroll and pages are copied, and goes when its cell is
// written over or cleared, however that is done.
TEST_F(ConsoleWrite, CharactersBeyondTheCodePageGoWithTheirCells) {
    // Fills columns 1 to 4 of a row. The second character is two columns wide, so the cell after
    // it is marked kCovered and adds nothing to the row text: four cells read back as three
    // characters, which leaves 76 blanks.
    const auto name = [&](int row) {
        c.Locate(row, 1);
        c.PutCell('?', U'\u0416');
        c.PutCell('?', U'\u65E5');
        c.PutCell('?', console::kCovered);
        c.PutCell('?', U'\u20AC');
    };
    c.ClearScreen();
    name(3);
    EXPECT_EQ(Row(c, 3), "Ж日€" + std::string(76, ' '));
    c.CopyPage(0, 2);
    c.Locate(3, 4);
    // Column 4 holds the euro sign. Replacing it must drop the character kept for that cell, or
    // the row would still show it.
    c.Write("x");  // the fast path
    c.Locate(3, 1);
    c.Write(std::string(1, '\x01'));
    EXPECT_EQ(Row(c, 3), "☺日x" + std::string(76, ' '));
    // Page 2 was copied before the two writes, so it must still have all three characters: the
    // copy does not share them with page 0.
    EXPECT_EQ(c.RowText(2, 3), "Ж日€" + std::string(76, ' '));
    // Scrolled up with its row, cleared where the row is blanked.
    c.Locate(24, 1);
    c.PutCell('?', U'\u0416');
    c.WriteLine();
    EXPECT_EQ(Row(c, 23), "Ж" + std::string(79, ' '));
    EXPECT_EQ(Row(c, 24), Padded(""));
    EXPECT_EQ(Row(c, 2), "☺日x" + std::string(76, ' '));
    c.ClearScreen();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(c, row), Padded("")) << row;
    // The copy kept them: copied back, they show again.
    c.CopyPage(2, 0);
    EXPECT_EQ(Row(c, 3), "Ж日€" + std::string(76, ' '));
    EXPECT_TRUE(c.GetPage(0) == c.GetPage(2));
    name(5);
    EXPECT_FALSE(c.GetPage(0) == c.GetPage(2));
}

// Every way of writing a page stamps the rows it writes, and those alone:
// the renderer takes a row whose stamp it has seen for the row it drew.
TEST(ConsolePage, EveryWriteStampsItsRowsAndOnlyThose) {
    using console::Page;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything. The page to copy from
        // is passed in instead.
        void (*write)(Page&, const Page& other);
        std::vector<std::size_t> rows;
    };
    const std::vector<Case> cases = {
        {"Set",
         [](Page& p, const Page&) {
             p.Set(3 * 80 + 7, {'x', 0x17});
         },
         {3}},
        {"Set with a character",
         [](Page& p, const Page&) {
             p.Set(24 * 80, {'?', 0x17}, U'\u0416');
         },
         {24}},
        {"Overwrite",
         [](Page& p, const Page&) {
             // The ten cells start at 470 and end at 479, the last of row 5. Writing through the
             // last one tests the edge: row 6 must keep its stamp.
             p.Overwrite(5 * 80 + 70, 10)[9] = {'y', 1};
         },
         {5}},
        {"CopyRow", [](Page& p, const Page& other) { p.CopyRow(other, 9, 2); }, {9}},
        {"CopyRow of itself",
         [](Page& p, const Page&) {
             // Changes row 1 first, so that copying it onto row 0 of the same page changes row 0
             // as well. Both rows then count as written.
             p.Set(80, {'z', 0x17});
             p.CopyRow(p, 0, 1);
         },
         {0, 1}},
    };
    Page other;
    other.Fill({'o', 0x1e});
    for (const Case& c : cases) {
        Page page;
        page.Fill({' ', 0x17});
        const Page before = page;
        for (std::size_t r = 0; r < console::kRows; ++r) {
            // The checks below compare stamps with this copy, so they mean something only if the
            // two start out equal. That is why a mismatch ends the test here.
            ASSERT_EQ(before.Stamp(r), page.Stamp(r)) << "a copy keeps the stamps";
        }
        c.write(page, other);
        for (std::size_t r = 0; r < console::kRows; ++r) {
            const bool written = std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end();
            EXPECT_EQ(page.Stamp(r) != before.Stamp(r), written) << c.name << ", row " << r;
            EXPECT_EQ(page.SameRow(before, r), !written) << c.name << ", row " << r;
        }
    }
    Page filled = other;
    // Fills with the very cells already there. Each row still gets a new stamp: a stamp tells that
    // a row was written, not that its contents changed.
    filled.Fill({'o', 0x1e});
    for (std::size_t r = 0; r < console::kRows; ++r) EXPECT_NE(filled.Stamp(r), other.Stamp(r));
}

TEST_F(ConsoleTab, BlanksUpToTheColumnOrAdvancesFirst) {
    c.ClearScreen();
    c.Locate(3, 1);
    c.Write("abc");
    // The cursor stands at column 4 after "abc", so columns 4 to 9 are blanked and the x lands in
    // column 10.
    c.TabTo(10);
    c.Write("x");
    EXPECT_EQ(Row(c, 3), Padded("abc      x"));
    // The cursor is at column 11, already past 5, so the tab goes to column 5 of the next row.
    c.TabTo(5);
    c.Write("y");
    EXPECT_EQ(Row(c, 4), Padded("    y"));
}

TEST(ConsoleCursor, StartsOnTheScrollingRegionsLastRow) {
    ScriptedDevice device;
    // No ClearScreen here, since it would move the cursor to row 1 and hide where a new console
    // starts.
    Console c(device);
    EXPECT_EQ(c.CursorRow(), 24);
    EXPECT_EQ(c.CursorColumn(), 1);
}

TEST_F(ConsolePages, CopyMovesCellsNotTheCursor) {
    c.ClearScreen();
    c.Write("page zero");
    c.CopyPage(0, 1);
    // Clears page 0 alone. The text survives on page 1 and is copied back from there.
    c.ClearScreen();
    c.Locate(9, 9);
    c.CopyPage(1, 0);
    EXPECT_EQ(Row(c, 1), Padded("page zero"));
    EXPECT_EQ(c.CursorRow(), 9);
}

TEST_F(ConsoleErrors, OutOfRangeIsIllegalFunctionCall) {
    // Generic because each lambda below has its own type. An exception of another type is not
    // caught here and fails the test. The calls step just past the ranges: rows 1 to 25, columns
    // up to 80, foregrounds up to 15, backgrounds up to 7, pages 0 to 2.
    auto expectFive = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const base::ProgramError& error) {
            EXPECT_EQ(error.code, 5);
        }
    };
    expectFive([&] { c.Locate(0, 1); });
    expectFive([&] { c.Locate(26, 1); });
    expectFive([&] { c.Locate(1, 81); });
    expectFive([&] { c.SetColour(16, 0); });
    expectFive([&] { c.SetColour(0, 8); });
    expectFive([&] { c.CopyPage(0, 3); });
    expectFive([&] { c.TabTo(0); });
}

TEST_F(ConsoleKeys, PollIgnoresBreakAndWaitFoldsExtendedKeys) {
    device.Break();
    device.Type("q");
    // The Break queued first is passed over. The next poll finds nothing waiting and gives an
    // empty string instead of blocking.
    EXPECT_EQ(c.PollKey(), "q");
    EXPECT_EQ(c.PollKey(), "");
    device.Extended(console::key::kPgDn);
    // Polling gives an extended key as a zero byte and its scan code. The length is stated because
    // the string would otherwise end at the zero.
    EXPECT_EQ(c.PollKey(), std::string("\0\x51", 2));
    device.Extended(console::key::kUp);
    device.Break();
    device.Type("\r");
    // The up arrow loses its scan code and comes back as a single zero byte. The Break after it
    // gives the same, so a caller of WaitKey cannot tell the two apart.
    EXPECT_EQ(c.WaitKey(), std::string(1, '\0'));
    EXPECT_EQ(c.WaitKey(), std::string(1, '\0'));
    EXPECT_EQ(c.WaitKey(), "\r");
}

struct EditKey {
    std::string text;  // typed bytes, or empty for an extended key
    int scan = 0;
};

EditKey T(std::string text) {
    return {std::move(text), 0};
}
EditKey X(int scan) {
    return {"", scan};
}

// The keys as the console reads them, and what it shows while they edit;
// the editing rules themselves are the line editor's table below.
TEST(ConsoleEditing, OverwriteModeByDefault) {
    using namespace console::key;
    struct Case {
        const char* name;
        std::vector<EditKey> keys;
        std::string result;
    };
    // Every case ends in Enter, without which ReadLine would not return. In "left and right" the
    // cursor goes from 3 to 1 and back to 2, so z replaces c and the answer is "abz".
    const std::vector<Case> cases = {
        {"plain", {T("12\r")}, "12"},
        {"blanks kept", {T(" 1 2 \r")}, " 1 2 "},
        {"empty", {T("\r")}, ""},
        {"backspace", {T("13\b2\r")}, "12"},
        {"overwrite", {T("abc"), X(kHome), T("x\r")}, "xbc"},
        {"insert", {T("abc"), X(kHome), X(kIns), T("x\r")}, "xabc"},
        {"insert off again", {T("abc"), X(kHome), X(kIns), X(kIns), T("x\r")}, "xbc"},
        {"delete", {T("abc"), X(kHome), X(kDel), T("\r")}, "bc"},
        {"left and right", {T("abc"), X(kLeft), X(kLeft), X(kRight), T("z\r")}, "abz"},
        {"end", {T("abc"), X(kHome), X(kEnd), T("d\r")}, "abcd"},
        {"escape erases",
         {T("abc\x1B"
            "d\r")},
         "d"},
        {"control bytes ignored", {T("a\x01\tb\r")}, "ab"},
        {"left stops at the start", {X(kLeft), T("q\r")}, "q"},
    };
    for (const Case& t : cases) {
        ScriptedDevice device;
        Console c(device);
        c.ClearScreen();
        // The whole script is queued before ReadLine runs, in order, with typed and extended keys
        // mixed.
        for (const EditKey& key : t.keys) {
            if (key.text.empty()) {
                device.Extended(static_cast<console::key::Scan>(key.scan));
            } else {
                device.Type(key.text);
            }
        }
        EXPECT_EQ(c.ReadLine(), t.result) << t.name;
        // What the editor showed: the answer alone, nothing left of what was
        // deleted or overwritten, the cursor on the next row.
        EXPECT_EQ(Row(c, 1), Padded(t.result)) << t.name;
        EXPECT_EQ(c.CursorRow(), 2) << t.name;
        EXPECT_EQ(c.CursorColumn(), 1) << t.name;
    }
}

TEST(LineEditor, EachKeyGivesTheNextState) {
    using console::LineResult;
    using console::LineState;
    using namespace console::key;
    struct Case {
        const char* name;
        // The values are the text, the cursor position and whether insert mode is on. The position
        // counts from 0 and may equal the length, which means the cursor is behind the last byte.
        LineState before;
        std::string key;
        LineState after;
        LineResult result;
    };
    const std::string full(console::kLineLimit, '9');
    // A full line refuses what would make it longer, at its end or by an insert, and is left as it
    // was. Overwriting keeps the length and is still allowed. Escape empties the text but leaves
    // insert mode on, and a key without effect gives kGoOn, not kRefused.
    const std::vector<Case> cases = {
        {"overwrites at the cursor", {"abc", 1, false}, "x", {"axc", 2, false}, LineResult::kGoOn},
        {"appends at the end", {"abc", 3, false}, "d", {"abcd", 4, false}, LineResult::kGoOn},
        {"inserts", {"abc", 1, true}, "x", {"axbc", 2, true}, LineResult::kGoOn},
        {"backspace at the start", {"abc", 0, false}, "\b", {"abc", 0, false}, LineResult::kGoOn},
        {"backspace", {"abc", 2, false}, "\b", {"ac", 1, false}, LineResult::kGoOn},
        {"del at the end", {"abc", 3, false}, Extended(kDel), {"abc", 3, false}, LineResult::kGoOn},
        {"del", {"abc", 0, false}, Extended(kDel), {"bc", 0, false}, LineResult::kGoOn},
        {"right stops at the end",
         {"ab", 2, false},
         Extended(kRight),
         {"ab", 2, false},
         LineResult::kGoOn},
        {"home", {"ab", 2, true}, Extended(kHome), {"ab", 0, true}, LineResult::kGoOn},
        {"end", {"ab", 0, false}, Extended(kEnd), {"ab", 2, false}, LineResult::kGoOn},
        {"ins", {"ab", 0, false}, Extended(kIns), {"ab", 0, true}, LineResult::kGoOn},
        {"escape", {"ab", 1, true}, "\x1b", {"", 0, true}, LineResult::kGoOn},
        {"enter", {"ab", 1, false}, "\r", {"ab", 1, false}, LineResult::kDone},
        {"other extended keys",
         {"ab", 1, false},
         Extended(kPgDn),
         {"ab", 1, false},
         LineResult::kGoOn},
        {"control byte", {"ab", 1, false}, "\t", {"ab", 1, false}, LineResult::kGoOn},
        {"full line refuses a new byte",
         {full, console::kLineLimit, false},
         "1",
         {full, console::kLineLimit, false},
         LineResult::kRefused},
        {"full line still overwrites",
         {full, 0, false},
         "1",
         {"1" + full.substr(1), 1, false},
         LineResult::kGoOn},
        {"full line refuses an insert",
         {full, 0, true},
         "1",
         {full, 0, true},
         LineResult::kRefused},
    };
    for (const Case& t : cases) {
        // A copy, because EditLine changes the state it is given and the table is const.
        LineState line = t.before;
        EXPECT_EQ(console::EditLine(line, t.key), t.result) << t.name;
        EXPECT_EQ(line.text, t.after.text) << t.name;
        EXPECT_EQ(line.position, t.after.position) << t.name;
        EXPECT_EQ(line.insert, t.after.insert) << t.name;
    }
}

TEST_F(ConsoleReadLine, EchoesWrapsScrollsAndAdvances) {
    c.SetColour(12, 1);
    c.ClearScreen();
    c.Locate(23, 75);
    // Columns 75 to 80 of row 23 take "012345" and the other six bytes go to row 24. After the
    // scroll they are found on rows 22 and 23.
    device.Type("0123456789ab\r");
    EXPECT_EQ(c.ReadLine(), "0123456789ab");
    // The answer ran past column 80 onto row 24, and Enter from there scrolled.
    EXPECT_EQ(Row(c, 22).substr(74), "012345");
    EXPECT_EQ(Row(c, 23), Padded("6789ab"));
    EXPECT_EQ(c.CellAt(0, 23, 1).attribute, 0x1C);
    EXPECT_EQ(c.CursorRow(), 24);
    // The cursor is hidden again once the answer has been read.
    EXPECT_FALSE(c.CursorVisible());
}

TEST_F(ConsoleReadLine, RefusesPast255BytesAndBreakEnds) {
    c.ClearScreen();
    // The 256th byte is refused with one beep, but the line stays open, so the Enter behind it
    // still ends it with 255 bytes.
    device.Type(std::string(256, '7') + "\r");
    EXPECT_EQ(c.ReadLine(), std::string(255, '7'));
    EXPECT_EQ(device.beeps, 1);
    device.Type("12");
    device.Break();
    // Break throws out of ReadLine, so the "12" typed so far is not returned as an answer.
    EXPECT_THROW(c.ReadLine(), console::BreakKey);
}

}  // namespace

namespace {

TEST(CodePage, GlyphsAndStandIns) {
    using console::cp437::AsciiStandIn;
    using console::cp437::Glyph;
    EXPECT_EQ(Glyph(0x00), U' ');
    EXPECT_EQ(Glyph(0x1B), U'←');
    EXPECT_EQ(Glyph(0x7F), U'⌂');
    EXPECT_EQ(Glyph(0xCD), U'═');
    EXPECT_EQ(Glyph(0xE1), U'ß');
    EXPECT_EQ(Glyph(0xDB), U'█');
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        EXPECT_EQ(AsciiStandIn(static_cast<std::uint8_t>(byte)), byte);
        EXPECT_EQ(Glyph(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte));
    }
    // Every stand-in is a printable ASCII character, never a control byte.
    for (int byte = 0; byte < 0x100; ++byte) {
        // The loop counts in an int, since a std::uint8_t wraps from 0xFF to 0 and would never
        // reach 0x100.
        const char c = AsciiStandIn(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte;
    }
    // Box lines become + - | =, blocks and shades #.
    for (int byte = 0xB3; byte <= 0xDA; ++byte) {
        const char c = AsciiStandIn(static_cast<std::uint8_t>(byte));
        EXPECT_NE(std::string("+-|=").find(c), std::string::npos) << std::hex << byte;
    }
    for (int byte : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}) {
        EXPECT_EQ(AsciiStandIn(static_cast<std::uint8_t>(byte)), '#') << std::hex << byte;
    }
    EXPECT_EQ(AsciiStandIn(0xCD), '=');
    EXPECT_EQ(AsciiStandIn(0xBA), '|');
    EXPECT_EQ(AsciiStandIn(0xC4), '-');
    // Typed characters come back as their byte.
    EXPECT_EQ(console::cp437::FromGlyph(U'é'), 0x82);
    EXPECT_EQ(console::cp437::FromGlyph(U'a'), 'a');
    // The result is an optional, as a character may have no byte in the code page. The euro sign
    // has none.
    EXPECT_FALSE(console::cp437::FromGlyph(U'€').has_value());
}

}  // namespace
