// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "harness.hpp"
#include "sample_directory.hpp"

namespace {

using testing_support::MakeDirectory;
using testing_support::ScreenFixture;

using console::key::kHome;
using console::key::kPgDn;
using console::key::kPgUp;

std::string Blanks(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

// A list row as the screen shows it, padded with blanks to 80 columns.
std::string Padded(const std::string& row) {
    return row + Blanks(80 - static_cast<int>(row.size()));
}

// The screens in tests/golden, checked by eye and shared with the terminal
// tests: text as a terminal shows it (trailing blanks dropped, as tmux's
// capture gives it) and, for colours, one letter per cell.
std::string GoldenPath(const std::string& name) {
    return std::string(MALDREX_GOLDEN_DIR) + "/" + name;
}

// Compares with the golden file; MALDREX_UPDATE_GOLDEN=1 rewrites it instead.
void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = GoldenPath(name);
    if (std::getenv("MALDREX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    if (actual == golden.str()) return;
    // Only the rows that differ, and how to take the new screen on purpose.
    std::stringstream want(golden.str()), got(actual);
    std::string rows, wanted, shown;
    for (int row = 1; want || got; ++row) {
        wanted.clear();
        shown.clear();
        std::getline(want, wanted);
        std::getline(got, shown);
        if (wanted != shown) {
            rows += "  row " + std::to_string(row) + " golden: " + wanted + "\n";
            rows += "  row " + std::to_string(row) + " shown:  " + shown + "\n";
        }
    }
    ADD_FAILURE() << "differs from " << path << ":\n"
                  << rows << "After a change meant to change it: MALDREX_UPDATE_GOLDEN=1 "
                  << "build/tests/unit_tests, then read the diff before committing it.";
}

std::string TrimmedRows(const std::string& page) {
    std::stringstream in(page);
    std::string out, line;
    while (std::getline(in, line)) {
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// Page 0 as a terminal shows it in ASCII, with the stand-ins.
std::string AsciiRows(const console::Console& c) {
    std::string page;
    for (int row = 1; row <= console::kRows; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            page += console::cp437::AsciiStandIn(c.CellAt(0, row, column).byte);
        }
        page += "\n";
    }
    return TrimmedRows(page);
}

// One letter per cell for its colours; the legend heads the file.
std::string ColourRows(const console::Console& c) {
    static const struct {
        std::uint8_t attribute;
        char letter;
        const char* meaning;
    } kLegend[] = {
        {0x1F, 'W', "bright white on blue: title boxes and rules"},
        {0x1B, 'C', "light cyan on blue: header and entry numbers"},
        {0x1E, 'Y', "yellow on blue: entry name and number"},
        {0x12, 'g', "green on blue: the rest of an entry"},
        {0x17, 'w', "white on blue: prompt and status lines"},
        {0x30, 'M', "black on cyan: menu bar"},
        {0x0C, 'R', "light red on black: the Sort and Quit boxes"},
        {0x1C, 'Q', "light red on blue: Move's questions"},
    };
    std::string out;
    for (const auto& entry : kLegend) {
        out += std::string("# ") + entry.letter + " " + entry.meaning + "\n";
    }
    for (int row = 1; row <= console::kRows; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            const std::uint8_t attribute = c.CellAt(0, row, column).attribute;
            char letter = '?';
            for (const auto& entry : kLegend) {
                if (entry.attribute == attribute) letter = entry.letter;
            }
            out += letter;
        }
        out += "\n";
    }
    return out;
}

TEST(MainScreen, FirstPageMatchesItsGoldenFiles) {
    ScreenFixture fixture(MakeDirectory(40));
    ExpectGolden("main40.txt", TrimmedRows(fixture.console.PageText(0)));
    ExpectGolden("main40.colours", ColourRows(fixture.console));
    ExpectGolden("ascii40.txt", AsciiRows(fixture.console));
}

TEST(MainScreen, QuitBoxMatchesItsGoldenFiles) {
    ScreenFixture fixture(MakeDirectory(40));
    fixture.device.Type("sq");
    fixture.Loop();
    ExpectGolden("quit40.txt", TrimmedRows(fixture.console.PageText(0)));
    ExpectGolden("quit40.colours", ColourRows(fixture.console));
}

// The status line for names of every kind: one that fits is drawn as it
// is; a longer one keeps its end behind one ellipsis; nothing scrolls and
// the count stays at column 67. UTF-8 shows as the characters typed; in
// ASCII, bytes show as their stand-ins.
// The help box, in the Quit box's looks; any key, a paste or F1 closes
// it, and the screen is as it was.
TEST(MainScreen, HelpBoxMatchesItsGoldenFilesAndLeavesNoTrace) {
    for (const bool f1 : {false, true}) {
        ScreenFixture fixture(MakeDirectory(40));
        const std::string before = fixture.console.PageText(0);
        if (f1) {
            fixture.device.Extended(console::key::kF1);
        } else {
            fixture.device.Type("?");
        }
        fixture.device.Then([&] {
            ExpectGolden("help40.txt", TrimmedRows(fixture.console.PageText(0)));
            ExpectGolden("help40.colours", ColourRows(fixture.console));
            ExpectGolden("help40-ascii.txt", AsciiRows(fixture.console));
            fixture.device.Type("x?");
        });
        fixture.device.Then([&] {
            EXPECT_NE(fixture.console.PageText(0).find("This help"), std::string::npos)
                << "open again";
            fixture.device.Paste("sw");
        });
        fixture.Loop();
        EXPECT_EQ(fixture.console.PageText(0), before) << "closed by a key, then by a paste";
        EXPECT_EQ(fixture.state.changed, 0) << "the paste did nothing else";
    }
}

TEST(MainScreen, FileNamesOnTheStatusLine) {
    struct Case {
        std::string name;
        bool utf8;
        const char* shown;  // from column 30, UTF-8; blanks follow up to column 66
        int wide = 0;       // characters in it two cells wide
    };
    const Case cases[] = {
        {std::string(33, 'N') + ".FON", true, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN.FON"},
        {std::string(34, 'N') + ".FON", true, "\u2026NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN.FON"},
        {std::string(34, 'N') + ".FON", false, "...NNNNNNNNNNNNNNNNNNNNNNNNNNNNNN.FON"},
        {"/" + std::string(47, 'D') + "/VORNA.FON", true,
         "\u2026DDDDDDDDDDDDDDDDDDDDDDDDDD/VORNA.FON"},
        {std::string(190, 'x') + "/VORNA.FON", true, "\u2026xxxxxxxxxxxxxxxxxxxxxxxxxx/VORNA.FON"},
        {"/HOME/ALICE/GAMES [DOS]/C/TERM/VORNA.FON", true,
         "\u2026E/ALICE/GAMES [DOS]/C/TERM/VORNA.FON"},
        {"T\xC3\xA9L\xC3\xA9"
         "CHARGEMENTS/VORNA.FON",
         true, "T\u00E9L\u00E9CHARGEMENTS/VORNA.FON"},
        {"T\xC3\xA9L\xC3\xA9"
         "CHARGEMENTS/VORNA.FON",
         false, "T\u251C\u2310L\u251C\u2310CHARGEMENTS/VORNA.FON"},
        // Not in the code page: the characters themselves, a wide one in two
        // cells; one of no width as U+FFFD.
        {"\xC3\xB8L/\xE2\x82\xAC/\xE6\x97\xA5"
         ".FON",
         true, "\u00F8L/\u20AC/\u65E5.FON", 1},
        {"E\xCC\x81.FON", true, "E\uFFFD.FON"},
        // Widths as wcwidth gives them, in every plane: the count stays at 67.
        {"\xE2\x8C\x9A\xE2\x8C\x9A.FON", true, "\u231A\u231A.FON", 2},
        {"\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80.FON", true,
         "\U0001F680\U0001F680\U0001F680.FON", 3},
        {"\xF0\x9D\x90\x80\xF0\xA0\x80\x8B.FON", true, "\U0001D400\U0002000B.FON", 1},
        // Format and bidi controls, which a terminal would act on.
        {"A\xD8\x9C"
         "B\xE2\x80\x8E"
         "C\xE2\x80\xAA"
         "D\xE2\x81\xA6"
         "E\xC2\xAD.FON",
         true, "A\uFFFDB\uFFFDC\uFFFDD\uFFFDE\uFFFD.FON"},
        // Shortened: wide characters count two; half of one cut is a blank.
        {std::string(24, 'X') + "\xE6\x97\xA5\xE6\x9C\xAC/VORNA.FON", true,
         "\u2026XXXXXXXXXXXXXXXXXXXXXX\u65E5\u672C/VORNA.FON", 2},
        {"X\xE6\x97\xA5" + std::string(25, 'X') + "/VORNA.FON", true,
         "\u2026 XXXXXXXXXXXXXXXXXXXXXXXXX/VORNA.FON"},
        // Invalid UTF-8 and control bytes as their glyphs, never acting.
        {"A\xFF\xC3(\x1B[2J\x07\t\n.FON", true, "A\u00A0\u251C(\u2190[2J\u2022\u25CB\u25D9.FON"},
    };
    for (const Case& c : cases) {
        ScreenFixture fixture(MakeDirectory(3, 42), c.name, c.utf8);
        const std::string shown = c.shown;
        // Cells: bytes that are not UTF-8 continuation bytes.
        const auto cells =
            static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char b) {
                return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
            }));
        ASSERT_LE(cells, 37u) << c.name;
        const std::string row = std::string(29, ' ') + shown +
                                std::string(37 - cells - static_cast<std::size_t>(c.wide), ' ') +
                                " 42 Records   ";
        EXPECT_EQ(fixture.Row(24), row) << c.name;
        EXPECT_EQ(fixture.Row(1).substr(0, 5), "  ╔") << c.name << ": the frame scrolled";
        EXPECT_EQ(fixture.Row(23), std::string(80, ' ')) << c.name;
    }
}

// Paging: the numbers on the first and last list rows after each key.
TEST(Paging, AnchorRules) {
    struct Step {
        int scan;           // 0 for the page shown at start
        const char* first;  // row 5
        const char* last;   // row 21
    };
    struct Case {
        const char* name;
        int entries, used;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"40 of 40",
         40,
         40,
         {{0, "  1: ", " 17: "},
          {kPgDn, " 18: ", " 34: "},
          {kPgDn, " 35: ", "     "},
          {kPgDn, " 35: ", "     "},
          {kPgUp, "  7: ", " 23: "},
          {kHome, "  1: ", " 17: "}}},
        {"20 of 20",
         20,
         20,
         {{0, "  1: ", " 17: "}, {kPgDn, " 18: ", "     "}, {kPgDn, " 18: ", "     "}}},
        {"5 of 30",
         30,
         5,
         {{0, "  1: ", " 17: "}, {kPgDn, "  1: ", " 17: "}, {kPgUp, "  1: ", " 17: "}}},
        {"PgUp stops at 1", 40, 40, {{kPgDn, " 18: ", " 34: "}, {kPgUp, "  1: ", " 17: "}}},
    };
    for (const Case& c : cases) {
        ScreenFixture fixture(MakeDirectory(c.entries, c.used));
        for (const Step& step : c.steps) {
            if (step.scan != 0) {
                fixture.device.Extended(static_cast<console::key::Scan>(step.scan));
                fixture.Loop();
            }
            EXPECT_EQ(fixture.Row(5).substr(0, 5), step.first) << c.name << " " << step.scan;
            EXPECT_EQ(fixture.Row(21).substr(0, 5), step.last) << c.name << " " << step.scan;
        }
    }
}

TEST(Paging, ShortLastPageBlanksTheRowsBelow) {
    ScreenFixture fixture(MakeDirectory(20, 20));
    fixture.device.Extended(kPgDn);
    fixture.Loop();
    EXPECT_EQ(fixture.Row(7).substr(0, 5), " 20: ");
    for (int row = 8; row <= 21; ++row) EXPECT_EQ(fixture.Row(row), Blanks(80)) << row;
    EXPECT_EQ(fixture.state.anchor, 21);
}

TEST(Paging, UnusedSlotsShowNumberedBlankLines) {
    const std::string image = MakeDirectory(30, 5);
    ScreenFixture fixture(image);
    EXPECT_EQ(fixture.Row(9),
              Padded("  5: Falcon BBS               1-555-285-9595   FILES.SCR   062691"));
    EXPECT_EQ(fixture.Row(10), "  6: " + Blanks(75));
    EXPECT_EQ(fixture.Row(21), " 17: " + Blanks(75));
}

TEST(Paging, HeaderClaimingMoreThanTheFileHolds) {
    const std::string image = MakeDirectory(5, 12);
    ScreenFixture fixture(image);
    const std::string fifth =
        Padded("  5: Granite BBS              1-555-322-7514   LOGIN.SCR   070392");
    EXPECT_EQ(fixture.Row(9), fifth);
    EXPECT_EQ(fixture.Row(10), Blanks(80));
    // PgDn is allowed (6 is not past 12), shows nothing, and leaves the rows alone.
    fixture.device.Extended(kPgDn);
    fixture.Loop();
    EXPECT_EQ(fixture.Row(5),
              Padded("  1: Ember BBS                1-555-248-1676   MAIL.SCR    052190"));
    EXPECT_EQ(fixture.Row(9), fifth);
}

TEST(Paging, OtherKeysAreNotLetters) {
    ScreenFixture fixture(MakeDirectory(40, 40));
    const std::string before = fixture.console.PageText(0);
    namespace key = console::key;
    // (End and F1 have keys of their own: the last page and the help box.)
    for (key::Scan scan :
         {key::kDel, key::kRight, key::kIns, key::kUp, key::kDown, key::kLeft, key::kF12})
        fixture.device.Extended(scan);
    fixture.device.Type("xz1\r\x1B");
    EXPECT_TRUE(fixture.Loop());
    EXPECT_EQ(fixture.console.PageText(0), before);
    EXPECT_EQ(fixture.state.changed, 0);
}

std::string WithName(std::string image, int entry, const std::string& name) {
    image.replace(64 + 86 * static_cast<std::size_t>(entry - 1), name.size(), name);
    return image;
}

TEST(EntryBytes, ControlBytesActOnTheScreenModel) {
    {
        ScreenFixture fixture(WithName(MakeDirectory(3, 3), 1,
                                       "AB\x07"
                                       "CD\x1B[2J"));
        EXPECT_EQ(fixture.device.beeps, 1);
        EXPECT_EQ(fixture.Row(5).substr(0, 15), "  1: ABCD←[2J");
    }
    {
        ScreenFixture fixture(WithName(MakeDirectory(3, 3), 2, "TAB\tX"));
        EXPECT_EQ(fixture.Row(6).substr(0, 17), "  2: TAB        X");  // column 9 to 17
    }
    {
        // A line feed sends the rest of the entry to the next row, and the list follows on.
        ScreenFixture fixture(WithName(MakeDirectory(3, 3), 1, "UP\nDOWN"));
        EXPECT_EQ(fixture.Row(5).substr(0, 7), "  1: UP");
        EXPECT_EQ(fixture.Row(6).substr(0, 4), "DOWN");
        EXPECT_EQ(fixture.Row(7).substr(0, 5), "  2: ");
    }
    {
        // A form feed clears rows 1-24 and the page goes on from the top.
        ScreenFixture fixture(WithName(MakeDirectory(3, 3), 3,
                                       "\x0C"
                                       "CLEARED"));
        EXPECT_EQ(fixture.Row(1).substr(0, 7), "CLEARED");
        EXPECT_EQ(fixture.Row(22).substr(0, 3), "   ");
        EXPECT_EQ(fixture.Row(25).substr(0, 9), " M = Move");
    }
    {
        // Zero bytes show as blank cells.
        ScreenFixture fixture(WithName(MakeDirectory(3, 3), 1, std::string("A\0B", 3)));
        EXPECT_EQ(fixture.Row(5).substr(0, 8), "  1: A B");
    }
}

}  // namespace
