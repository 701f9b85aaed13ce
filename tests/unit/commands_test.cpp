// SPDX-License-Identifier: MIT
#include "commands/commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "directory/save.hpp"
#include "directory/test_hooks.hpp"
#include "harness.hpp"

namespace {

using testing_support::MakeDirectory;
using testing_support::Scratch;
using testing_support::ScreenFixture;
using testing_support::Session;

using console::key::kHome;
using console::key::kPgDn;
using console::key::kPgUp;

TEST(NumericValue, ReadsAnswersAsTheConsoleDid) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"12", 12},  {"  7", 7}, {"1 2", 12},     {"&H1F", 31},    {"&h1f", 31},    {"&O17", 15},
        {"&17", 15}, {"&18", 1}, {"1.5E2", 150},  {"2D1", 20},     {"-3", -3},      {"+4", 4},
        {"abc", 0},  {"", 0},    {" ", 0},        {"12abc", 12},   {"3.25", 3.25f}, {".5", 0.5f},
        {"1E", 1},   {"5-3", 5}, {"1 . 5", 1.5f}, {"- 2", -2},     {"2e-1", 0.2f},  {"1e-60", 0},
        {"0", 0},    {"&", 0},   {"&Hxyz", 0},    {"1.2.3", 1.2f},
    };
    for (const Case& c : cases) {
        const std::optional<float> value = commands::NumericValue(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_FLOAT_EQ(*value, c.value) << c.text;
    }
    for (const char* huge : {"1E39", "-1E39", "99999999999999999999999999999999999999999",
                             "&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "1D400"}) {
        EXPECT_FALSE(commands::NumericValue(huge).has_value()) << huge;
    }
}

std::string Entry(const std::string& name) {
    std::string entry = name;
    entry.resize(86, ' ');
    return entry;
}

const std::string kEmpty(86, '\0');
const std::string kBlank = Entry("");

// Names of entries 1..n, with "<empty>" for an empty one.
std::vector<std::string> Names(const std::vector<std::string>& entries, std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string& e = entries[i];
        if (e == kEmpty) {
            names.push_back("<empty>");
        } else {
            std::string name = e.substr(0, 30);
            name.erase(name.find_last_not_of(' ') + 1);
            names.push_back(name);
        }
    }
    return names;
}

TEST(SortEntries, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;  // 1..n
        int count;
        std::vector<std::string> expected;
    };
    const std::string same = "Same Name Twentyfour....";  // 24 bytes
    const std::vector<Case> cases = {
        {"two", {Entry("Zed"), Entry("Abe")}, 2, {"Abe", "Zed"}},
        {"four", {Entry("Z"), Entry("A"), Entry("B"), Entry("C")}, 4, {"A", "B", "C", "Z"}},
        {"empty sinks",
         {kEmpty, Entry("C"), Entry("A"), Entry("B")},
         4,
         {"A", "B", "C", "<empty>"}},
        {"two empties",
         {kEmpty, Entry("B"), kEmpty, Entry("A")},
         4,
         {"A", "B", "<empty>", "<empty>"}},
        {"blank-named entries stay",
         {Entry("D"), Entry("B"), kBlank, Entry("C"), Entry("A")},
         5,
         {"B", "D", "", "A", "C"}},
        {"a key below blank passes it",
         {Entry("B"), kBlank, Entry("\x01low")},
         3,
         {"\x01low", "B", ""}},
        {"equal keys keep their order",
         {Entry(same + "2nd"), Entry("A"), Entry(same + "1st")},
         3,
         {"A", same + "2nd", same + "1st"}},
        {"bytes above 127 sort high",
         {Entry("\xE1"
                "eta"),
          Entry("zeta")},
         2,
         {"zeta",
          "\xE1"
          "eta"}},
        {"nothing above the count", {Entry("C"), Entry("B"), Entry("A")}, 2, {"B", "C", "A"}},
        {"count of one", {Entry("B"), Entry("A")}, 1, {"B", "A"}},
        {"count of zero", {Entry("B"), Entry("A")}, 0, {"B", "A"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> entries = {""};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        commands::SortEntries(entries, c.count);
        EXPECT_EQ(Names(entries, c.entries.size()), c.expected) << c.name;
    }
}

// A directory whose entries are named by the letters of names, in slots slots.
std::string Lettered(const std::string& names, int used, int slots, int partial = 0) {
    std::string image = MakeDirectory(slots, used, partial);
    for (std::size_t i = 0; i < names.size(); ++i) {
        image.replace(64 + 86 * i, 25, Entry(std::string(1, names[i])).substr(0, 25));
    }
    return image;
}

std::string Letters(const ScreenFixture& fixture, int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += fixture.state.file.entries[static_cast<std::size_t>(i)][0];
    return out;
}

TEST(Move, Cases) {
    struct Case {
        const char* name;
        std::string names;
        int used, slots, partial;
        std::string keys;
        std::string expected;
        int beeps;
        int changed;
    };
    const std::vector<Case> cases = {
        {"5 to 2", "ABCDE", 5, 5, 0, "m5\r2\r", "AEBCD", 0, 1},
        {"2 to 5", "ABCDE", 5, 5, 0, "M2\r5\r", "ACDEB", 0, 1},
        {"1 to 1 cancels", "ABCDE", 5, 5, 0, "m1\r1\r", "ABCDE", 0, 0},
        {"3 to 0 cancels", "ABCDE", 5, 5, 0, "m3\r0\r", "ABCDE", 0, 0},
        {"empty answer cancels", "ABCDE", 5, 5, 0, "m\r", "ABCDE", 0, 0},
        {"blank answer cancels", "ABCDE", 5, 5, 0, "m \r", "ABCDE", 0, 0},
        {"text reads as 0", "ABCDE", 5, 5, 0, "mxy\r", "ABCDE", 0, 0},
        {"source above the slots asks again", "ABCDE", 5, 5, 0, "m6\r4\r1\r", "DABCE", 1, 1},
        {"unused slot to a used place", "ABCDEFGHIJ", 5, 10, 0, "m8\r2\r", "AHBCDEFGIJ", 0, 1},
        {"nothing to an unused place", "ABCDEFGHIJ", 5, 10, 0, "m2\r8\r\r", "ABCDEFGHIJ", 1, 0},
        {"target asked again, source stands", "ABCDE", 5, 5, 0, "m1\r9\r3\r", "BCADE", 1, 1},
        {"too large asks again", "ABCDE", 5, 5, 0, "m1E40\r5\r1\r", "EABCD", 1, 1},
        {"negative asks again", "ABCDE", 5, 5, 0, "m-2\r2\r-1\r1\r", "BACDE", 2, 1},
        {"not whole asks again", "ABCDE", 5, 5, 0, "m2.5\r3\r1.5\r1\r", "CABDE", 2, 1},
        {"hex answer", "ABCDE", 5, 5, 0, "m&H5\r&O1\r", "EABCD", 0, 1},
        // The header claims 6, the file has 4 whole slots and a short one.
        {"no target past the whole slots", "ABCDE", 6, 4, 40, "m1\r5\r4\r", "BCDAE", 1, 1},
        {"header claims more than the file", "ABC", 9, 3, 0, "m1\r4\r3\r", "BCA", 1, 1},
    };
    for (const Case& c : cases) {
        ScreenFixture fixture(Lettered(c.names, c.used, c.slots, c.partial));
        fixture.device.Type(c.keys);
        EXPECT_TRUE(fixture.Loop()) << c.name;
        EXPECT_EQ(Letters(fixture, static_cast<int>(c.names.size())), c.expected) << c.name;
        EXPECT_EQ(fixture.device.beeps, c.beeps) << c.name;
        EXPECT_EQ(fixture.state.changed, c.changed) << c.name;
    }
}

TEST(Move, PromptsAndRedraw) {
    ScreenFixture fixture(Lettered("ABCDE", 5, 5));
    fixture.device.Type("m12345678");
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.Row(23).substr(0, 30), "Move, Line number ? 12345678  ");
        EXPECT_EQ(fixture.console.CellAt(0, 23, 21).attribute, 0x1C);
        EXPECT_TRUE(fixture.console.CursorVisible());
        fixture.device.Type("\b\b\b\b\b\b\b\r");
    });
    fixture.device.Then([&] {
        // The second question starts five columns after the first answer.
        EXPECT_EQ(fixture.Row(23).substr(0, 40), "Move, Line number ? 1     To where ?    ");
        fixture.device.Type("3\r");
    });
    fixture.Loop();
    EXPECT_EQ(fixture.Row(23), std::string(80, ' '));
    EXPECT_EQ(fixture.console.CellAt(0, 23, 70).attribute, 0x1C);  // wiped in the prompt's colour
    EXPECT_EQ(fixture.console.CellAt(0, 23, 71).attribute, 0x17);
    EXPECT_EQ(fixture.Row(7).substr(0, 6), "  3: A");
    EXPECT_EQ(fixture.Row(5).substr(0, 6), "  1: B");
    EXPECT_FALSE(fixture.console.CursorVisible());
}

TEST(Move, LongFirstAnswerIsPartlyOverwritten) {
    ScreenFixture fixture(Lettered("ABCDE", 5, 5));
    fixture.device.Type("m000000003\r");
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.Row(23).substr(20, 20), "00000 To where ?    ");
        fixture.device.Type("\r");
    });
    fixture.Loop();
    EXPECT_EQ(Letters(fixture, 5), "ABCDE");
}

// An answer that ends in column 80 waits there to wrap, as any write to
// column 80 does: Enter after it moves down one row, and the screen scrolls
// only once the answer reaches past row 24. Too large, so asked again.
TEST(Move, LongAnswersScrollOnlyAsFarAsTheyReach) {
    struct Case {
        int length;
        int separatorRow;
    };
    for (const Case c :
         {Case{59, 22}, Case{60, 22}, Case{61, 21}, Case{139, 21}, Case{140, 21}, Case{141, 20}}) {
        ScreenFixture fixture(MakeDirectory(40));
        fixture.device.Type("m" + std::string(static_cast<std::size_t>(c.length), '9') + "\r");
        fixture.Loop();
        int separator = 0;
        for (int row = 1; row <= 25; ++row) {
            if (fixture.Row(row).rfind("\u2550\u2550\u2550", 0) == 0) separator = row;
        }
        EXPECT_EQ(separator, c.separatorRow) << c.length << " bytes";
    }
}

TEST(Move, CancelRestoresTheScreenAndLeavesTheAnchorBack) {
    ScreenFixture fixture(MakeDirectory(40, 40));
    const std::string before = fixture.console.PageText(0);
    EXPECT_EQ(fixture.state.anchor, 18);
    fixture.device.Type("m7\r\r");
    fixture.Loop();
    EXPECT_EQ(fixture.console.PageText(0), before);
    EXPECT_EQ(fixture.state.anchor, 1);
    // PgDn now shows the same first page again.
    fixture.device.Extended(kPgDn);
    fixture.Loop();
    EXPECT_EQ(fixture.console.PageText(0), before);
}

TEST(Sort, ShowsTheFirstPageAndMarksTheChange) {
    ScreenFixture fixture(Lettered("ZYXWVUTSRQPONMLKJIHGFEDCBA", 26, 26));
    fixture.device.Extended(kPgDn);
    fixture.device.Type("s");
    fixture.Loop();
    EXPECT_EQ(Letters(fixture, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(fixture.Row(5).substr(0, 6), "  1: A");
    EXPECT_EQ(fixture.Row(18).find("SORTING"), std::string::npos);
    EXPECT_EQ(fixture.state.changed, 1);
    // Even with nothing to sort.
    ScreenFixture single(Lettered("A", 1, 1));
    single.device.Type("S");
    single.Loop();
    EXPECT_EQ(single.state.changed, 1);
}

TEST(Sort, LeavesEverythingPastTheWholeSlotsAlone) {
    // The header claims 8 in a file of 4 whole slots and a 30-byte one.
    ScreenFixture fixture(Lettered("DCBAE", 8, 4, 30));
    const std::string shortSlot = fixture.state.file.entries[5];
    fixture.device.Type("s");
    fixture.Loop();
    EXPECT_EQ(Letters(fixture, 4), "ABCD");
    EXPECT_EQ(fixture.state.file.entries[5], shortSlot);
    EXPECT_TRUE(fixture.state.file.entries[6].empty());
}

TEST(Quit, BoxWaitsForEnterOrEscape) {
    ScreenFixture fixture(MakeDirectory(40, 40));
    fixture.device.Type("s");
    fixture.device.Extended(kPgDn);
    fixture.device.Type("qxq ");
    fixture.device.Extended(kHome);
    fixture.device.Then([&] {
        std::string edge;
        for (int i = 0; i < 36; ++i) edge += "═";
        EXPECT_EQ(fixture.Row(18).substr(19, 38 * 3), "╔" + edge + "╗");
        EXPECT_EQ(fixture.Row(19).substr(19, 42), "║ The changes made were not saved!   ║");
        EXPECT_EQ(fixture.Row(20).substr(19, 42), "║ Press Enter to Exit without saving.║");
        EXPECT_EQ(fixture.Row(21).substr(19, 42), "║ Press Escape to cancel this exit.  ║");
        EXPECT_NE(fixture.Row(22).find("╚"), std::string::npos);
        EXPECT_EQ(fixture.console.CellAt(0, 19, 20).attribute, 0x0C);
        EXPECT_EQ(fixture.Row(5).substr(0, 5), " 18: ");
        fixture.device.Type("\x1B");
    });
    fixture.device.Then([&] {
        // Escape goes back to the first page, not to the page that was shown.
        EXPECT_EQ(fixture.Row(19).find("changes"), std::string::npos);
        EXPECT_EQ(fixture.Row(5).substr(0, 5), "  1: ");
        fixture.device.Type("q\r");
    });
    EXPECT_FALSE(fixture.Loop());
}

// A paste is no command and no answer to the Quit box: each is dropped with
// one beep. In a Move answer its characters are taken as typed.
TEST(Paste, NeverActsButFillsAnAnswer) {
    ScreenFixture fixture(MakeDirectory(40, 40));
    const std::string fifth = fixture.Row(9);
    fixture.device.Paste("sw q");
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.device.beeps, 1);
        EXPECT_EQ(fixture.state.changed, 0);
        fixture.device.Type("m");
        fixture.device.Paste("5");
        fixture.device.Type("\r");
        fixture.device.Paste("1");
        fixture.device.Type("\r");
    });
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.Row(5).substr(5), fifth.substr(5));
        fixture.device.Type("q");
        fixture.device.Paste("q");
    });
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.device.beeps, 2);
        EXPECT_NE(fixture.Row(19).find("changes"), std::string::npos) << "the box stays";
        fixture.device.Type("\r");
    });
    EXPECT_FALSE(fixture.Loop());
}

// A key with Alt is no command and closes no box: a beep each. While an
// answer is typed it is Esc (the answer erased) and then the key.
TEST(Alt, NeverActsButIsEscAndTheKeyInAnAnswer) {
    ScreenFixture fixture(MakeDirectory(40, 40));
    const std::string fifth = fixture.Row(9);
    fixture.device.Alt("swq");
    fixture.device.Type("?");
    fixture.device.Alt("r");
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.device.beeps, 4);
        EXPECT_EQ(fixture.state.changed, 0);
        EXPECT_NE(fixture.console.PageText(0).find("F1"), std::string::npos) << "the help stays";
        fixture.device.Type(" m12");
        fixture.device.Alt("5");
        fixture.device.Type("\r1\r");
    });
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.Row(5).substr(5), fifth.substr(5));
        fixture.device.Type("q\r");
    });
    EXPECT_FALSE(fixture.Loop());
}

// Q while the terminal is too small quits only when nothing would be lost.
TEST(Quit, WhileHiddenOnlyWithNothingUnsaved) {
    ScreenFixture fixture(MakeDirectory(40, 40));
    fixture.device.Type("s");
    fixture.device.QuitWhileHidden();
    fixture.device.Then([&] {
        EXPECT_EQ(fixture.device.beeps, 1);
        EXPECT_EQ(fixture.Row(19).find("changes"), std::string::npos)
            << "no box on a hidden screen";
        fixture.device.Type("r");
        fixture.device.QuitWhileHidden();
    });
    EXPECT_FALSE(fixture.Loop());
}

TEST(Quit, EndsAtOnceWhenNothingChanged) {
    // Right after start-up, and after Reload (Write is covered with a real file below).
    for (const char* keys : {"q", "sRq", "m2\r1\rrQ"}) {
        ScreenFixture fixture(MakeDirectory(5, 5));
        fixture.device.Type(keys);
        EXPECT_FALSE(fixture.Loop()) << keys;
    }
}

std::string SessionOn(Scratch& scratch, const std::string& image, const std::string& keys,
                      Session& session) {
    const std::string path = scratch.Put("vorna.fon", image);
    session.device.Type(keys);
    session.Run(path);
    return scratch.Get("vorna.fon");
}

TEST(WriteAndReload, WriteStoresTheArrangementAndReloadReturnsToIt) {
    Scratch scratch;
    const std::string image = Lettered("EDCBA", 5, 5);
    {
        Session session;
        const std::string after = SessionOn(scratch, image, "swq", session);
        EXPECT_TRUE(session.ended);
        EXPECT_EQ(session.result.exitCode, 0);
        std::string sorted = image;
        for (int i = 0; i < 5; ++i) {
            sorted.replace(64 + 86 * static_cast<std::size_t>(i), 86,
                           image.substr(64 + 86 * static_cast<std::size_t>(4 - i), 86));
        }
        EXPECT_EQ(after, sorted);
        EXPECT_EQ(after.size(), image.size());
        EXPECT_EQ(after.substr(0, 64), image.substr(0, 64));
    }
    {
        // W, then a move, then R: back to what was written, not to the start.
        Session session;
        session.device.Then([&] {
            EXPECT_EQ(session.Row(5).substr(0, 6), "  1: A");
            EXPECT_EQ(session.Row(6).substr(0, 6), "  2: E");
            session.device.Type("q");
        });
        const std::string after = SessionOn(scratch, image, "m5\r1\rwm2\r1\rr", session);
        EXPECT_TRUE(session.ended);
        EXPECT_EQ(after.substr(64, 1), "A");
        EXPECT_EQ(after.substr(64 + 86, 1), "E");
    }
    {
        Session session;
        const std::string after = SessionOn(scratch, image, "sq\r", session);
        EXPECT_TRUE(session.ended);
        EXPECT_EQ(after, image);  // quit without saving leaves the file
    }
}

// Beyond the classic keys: End, Find, Undo.

// End shows the page repeated PgDn ends on, from the first page: the used
// count is one byte, so 379 slots hold at most 255 used entries.
TEST(End, ShowsThePagePgDnEndsOn) {
    struct Case {
        int slots;
        int used;              // the header's count, -1: as many as there are slots
        const char* firstRow;  // row 5 after End
    };
    // The last row: a header that claims more entries than the file has.
    const Case cases[] = {{0, -1, ""},        {1, -1, "  1: "},  {17, -1, "  1: "},
                          {18, -1, " 18: "},  {34, -1, " 18: "}, {35, -1, " 35: "},
                          {379, -1, "239: "}, {30, 50, " 18: "}};
    for (const Case& c : cases) {
        std::string image = MakeDirectory(c.slots);
        if (c.used >= 0) image[6] = static_cast<char>(c.used);
        ScreenFixture fixture(image);
        fixture.device.Extended(console::key::kEnd);
        fixture.Loop();
        if (c.slots > 0) {
            EXPECT_EQ(fixture.Row(5).substr(0, 5), c.firstRow) << c.slots;
        }
        // PgDn from there goes nowhere: it is the last page.
        const std::string last = fixture.console.PageText(0);
        fixture.device.Extended(kPgDn);
        fixture.Loop();
        EXPECT_EQ(fixture.console.PageText(0), last) << c.slots;
        EXPECT_EQ(fixture.state.changed, 0);
    }
    EXPECT_EQ(commands::LastPageStart(18, 34, 34), 18);
    EXPECT_EQ(commands::LastPageStart(1, 20, 40), 18);  // a page past the used entries stops PgDn
    // The header claims more than the file has: the last page with slots.
    EXPECT_EQ(commands::LastPageStart(1, 255, 5), 1);
    EXPECT_EQ(commands::LastPageStart(18, 50, 30), 18);
}

// Find: the used entries' names, a-z without regard to case, from after the
// page's first entry and round again; n the next; nothing found beeps.
TEST(Find, Cases) {
    struct Case {
        const char* name;
        std::string keys;
        const char* firstRow;  // row 5 afterwards
        int beeps;
    };
    const Case cases[] = {
        {"found", "/c\r", "  3: C", 0},
        {"either case, with F", "fC\r", "  3: C", 0},
        {"wraps round", std::string("/a\r"), "  1: A", 0},
        {"next with n", "/b\rn", "  7: B", 0},
        {"n round again", "/b\rnn", "  2: B", 0},
        {"not found", "/zz\r", "  1: A", 1},
        {"not among the unused", "/U\r", "  1: A", 1},
        {"empty answer cancels", "/\r", "  1: A", 0},
        {"Esc erases the answer",
         "/q\x1b"
         "d\r",
         "  4: D", 0},
        {"n before any find", "n", "  1: A", 0},
    };
    for (const Case& c : cases) {
        // B twice; U is an unused entry's name.
        ScreenFixture fixture(Lettered("ABCDEFBU", 7, 8));
        const std::string before = fixture.console.PageText(0);
        fixture.device.Type(c.keys);
        fixture.Loop();
        EXPECT_EQ(fixture.Row(5).substr(0, 6), c.firstRow) << c.name;
        EXPECT_EQ(fixture.device.beeps, c.beeps) << c.name;
        EXPECT_EQ(fixture.state.changed, 0) << c.name;
        EXPECT_EQ(fixture.Row(23), std::string(80, ' ')) << c.name << ": the question stayed";
        if (std::string(c.firstRow) == "  1: A") {
            EXPECT_EQ(fixture.console.PageText(0), before) << c.name << ": the screen changed";
        }
    }
}

// U takes back Moves, Sorts and Rs one at a time, back to the load, with
// the page and changed as they were before each; with nothing to take back
// it beeps.
TEST(Undo, TakesBackMovesAndSortsOneAtATime) {
    struct Case {
        const char* name;
        std::string keys;
        const char* letters;  // entries 1-5 afterwards
        int changed;
        int beeps;
    };
    const Case cases[] = {
        {"a move", "m5\r1\ru", "EDCBA", 0, 0},
        {"a sort", "su", "EDCBA", 0, 0},
        {"two steps", "sm1\r5\ruu", "EDCBA", 0, 0},
        {"one of two", "sm1\r5\ru", "ABCDE", 1, 0},
        {"nothing to undo", "u", "EDCBA", 0, 1},
        {"no further than the start", "suu", "EDCBA", 0, 1},
        {"a cancelled move is no step", "su m\r u", "EDCBA", 0, 1},
        {"the sort after R", "srsu", "EDCBA", 0, 0},
        {"R is a step of its own", "sru", "ABCDE", 1, 0},
        {"back past R and the sort", "sruu", "EDCBA", 0, 0},
    };
    for (const Case& c : cases) {
        ScreenFixture fixture(Lettered("EDCBA", 5, 5));
        fixture.device.Type(c.keys);
        fixture.Loop();
        EXPECT_EQ(Letters(fixture, 5), c.letters) << c.name;
        EXPECT_EQ(fixture.state.changed, c.changed) << c.name;
        EXPECT_EQ(fixture.device.beeps, c.beeps) << c.name;
    }
}

// Undoing back to what W wrote leaves nothing unsaved: Q asks nothing. U
// reaches past W, and what it brings back is unsaved again.
TEST(Undo, BackToTheWriteLeavesNothingUnsaved) {
    Scratch scratch;
    const std::string image = Lettered("EDCBA", 5, 5);
    {
        Session session;
        const std::string after = SessionOn(scratch, image, "swm5\r1\ruq", session);
        EXPECT_TRUE(session.ended) << "Q asked";
        EXPECT_EQ(after.substr(64, 1), "A");  // the sort, written
    }
    {
        Session session;
        const std::string after = SessionOn(scratch, image, "swuq", session);
        EXPECT_FALSE(session.ended) << "Q did not ask";
        EXPECT_EQ(session.device.beeps, 0);
        EXPECT_EQ(after.substr(64, 1), "A");
        EXPECT_NE(session.Row(19).find("not saved"), std::string::npos);
    }
    {
        Session session;
        const std::string after = SessionOn(scratch, image, "swuwq", session);
        EXPECT_TRUE(session.ended);
        EXPECT_EQ(after, image) << "the undone sort, written";
    }
}

// The page shown before the step comes back with it.
TEST(Undo, ShowsThePageShownBeforeTheStep) {
    ScreenFixture fixture(MakeDirectory(40));
    fixture.device.Extended(kPgDn);
    fixture.device.Type("m20\r1\r");
    fixture.Loop();
    const std::string moved = fixture.Row(5);
    fixture.device.Type("u");
    fixture.Loop();
    EXPECT_EQ(fixture.Row(5).substr(0, 5), " 18: ");
    EXPECT_NE(fixture.Row(5), moved);
    fixture.device.Type("s");
    fixture.Loop();
    EXPECT_EQ(fixture.Row(5).substr(0, 5), "  1: ");  // Sort shows the first page
    fixture.device.Extended(kPgDn);
    fixture.device.Type("u");
    fixture.Loop();
    EXPECT_EQ(fixture.Row(5).substr(0, 5), " 18: ") << "the page before the sort";
}

// The history keeps the last thousand steps, as places, not copies.
TEST(Undo, HistoryIsBounded) {
    ScreenFixture fixture(MakeDirectory(379));
    for (int i = 0; i < 1005; ++i) fixture.device.Type("m1\r2\r");
    fixture.Loop();
    EXPECT_EQ(fixture.state.history.size(), state::kUndoSteps);
    EXPECT_EQ(fixture.state.history.front().order.size(), fixture.state.file.entries.size());
}

// The file on disk must always hold the original whole-slot entries in some
// order, with its length, header and short last slot as they were.
struct DiskCheck {
    std::string original;
    int violations = 0;
    int writes = 0;
};
DiskCheck disk;

bool Intact(const std::string& now, const std::string& original) {
    return sample::Rearranged(now, original).empty();
}

// Before each sync, the written file holds every entry once.
int CheckingSync(directory::FaultPoint step, int fd) {
    if (const auto broken = testing_support::BrokenAtSync(step, fd, disk.original)) {
        ++disk.writes;
        if (!broken->empty()) ++disk.violations;
    }
    return 0;
}

TEST(Property, NoWriteEverLosesOrDoublesAnEntry) {
    // What is checked is what each write puts in the file, not that it
    // reaches the disk: the syncs are skipped.
    directory::TestHooks calls{::pwrite, CheckingSync};
    calls.sync = calls.syncFolder = [](int) { return 0; };
    const directory::HooksOverride checking(calls);
    struct Shape {
        int slots, used, partial;
    };
    const Shape shapes[] = {{12, 12, 0}, {30, 20, 0}, {0, 0, 0},  {1, 1, 0},  {5, 0, 0},
                            {5, 1, 0},   {6, 14, 0},  {8, 8, 50}, {4, 5, 30}, {20, 255, 7}};
    std::mt19937 random(20261222);
    // Every thirtieth round on the disk, the others in memory.
    const Scratch onDisk;
    const Scratch inMemory(Scratch::Where::kMemory);
    int sessions = 0;
    for (const Shape& shape : shapes) {
        disk.original = MakeDirectory(shape.slots, shape.used, shape.partial,
                                      static_cast<unsigned>(random() % 1000 + 1));
        // Some entries empty or blank-named, so that Sort has all its cases.
        for (int j = 1; j <= shape.slots; j += 5) {
            disk.original.replace(64 + 86 * static_cast<std::size_t>(j - 1), 20,
                                  std::string(20, j % 2 ? '\0' : ' '));
        }
        for (int round = 0; round < 300; ++round) {
            const Scratch& scratch = round % 30 == 0 ? onDisk : inMemory;
            const std::string path = scratch.Put("p.fon", disk.original);
            Session session;
            std::uniform_int_distribution<int> pick(0, 9);
            const int limit = std::max(shape.slots, shape.used) + 3;
            auto answer = [&]() -> std::string {
                switch (random() % 12) {
                    case 0:
                        return "";
                    case 1:
                        return "0";
                    case 2:
                        return " ";
                    case 3:
                        return "-" + std::to_string(random() % 5 + 1);
                    case 4:
                        return "1E" + std::to_string(random() % 60);
                    case 5:
                        return std::to_string(random() % 4) + ".5";
                    case 6:
                        return "&H" + std::to_string(random() % 20);
                    case 7:
                        return std::to_string(limit + static_cast<int>(random() % 300));
                    default:
                        return std::to_string(random() % static_cast<unsigned>(limit) + 1);
                }
            };
            const int commands = static_cast<int>(random() % 12) + 1;
            for (int k = 0; k < commands; ++k) {
                switch (pick(random)) {
                    case 0:
                    case 1:
                    case 2:
                        session.device.Type("m" + answer() + "\r" + answer() + "\r" + answer() +
                                            "\r\r\r");
                        break;
                    case 3:
                        session.device.Type("s");
                        break;
                    case 4:
                        session.device.Type("r");
                        break;
                    case 5:
                    case 6:
                        session.device.Type("w");
                        break;
                    case 7:
                        session.device.Extended(kPgDn);
                        break;
                    case 8:
                        session.device.Extended(kPgUp);
                        break;
                    default:
                        session.device.Extended(kHome);
                        break;
                }
            }
            session.device.Type("wq");
            session.Run(path);
            ++sessions;
            ASSERT_EQ(session.result.exitCode, 0) << session.result.report;
            ASSERT_TRUE(Intact(scratch.Get("p.fon"), disk.original)) << "shape " << shape.slots;
        }
    }
    EXPECT_EQ(disk.violations, 0);
    EXPECT_GT(disk.writes, sessions);
}

}  // namespace
