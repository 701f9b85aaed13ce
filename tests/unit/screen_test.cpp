#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "sample_directory.hpp"

namespace {

using testing_support::Bench;
using testing_support::MakeDirectory;

using console::key::kHome;
using console::key::kPgDn;
using console::key::kPgUp;

std::string Blanks(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

std::string Number(int n) {
    std::string text = std::to_string(n);
    return Blanks(3 - static_cast<int>(text.size())) + text + ": ";
}

// What a list row shows for an entry: columns 6-44 and 48-65.
std::string ListRow(int n, const std::string& entry) {
    return Number(n) + entry.substr(0, 39) + Blanks(3) + entry.substr(46, 18) + Blanks(15);
}

std::string EntryOf(const std::string& image, int n) {
    return image.substr(64 + 86 * static_cast<std::size_t>(n - 1), 86);
}

TEST(MainScreen, FrameRowsAndColours) {
    const std::string image = MakeDirectory(40, 42);
    Bench bench(image);
    const std::string edge = "═";
    auto run = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    EXPECT_EQ(bench.Row(1),
              "  ╔" + run(edge, 21) + "╗" + Blanks(25) + "╔" + run(edge, 23) + "╗" + Blanks(5));
    EXPECT_EQ(bench.Row(2), run(edge, 2) + "╣  Dialing Directory  ╠" + run(edge, 25) +
                                "╣  Sort Vorna  ver 1.0ß ╠" + run(edge, 5));
    EXPECT_EQ(bench.Row(3),
              "  ╚" + run(edge, 21) + "╝" + Blanks(25) + "╚" + run(edge, 23) + "╝" + Blanks(5));
    EXPECT_EQ(bench.Row(4), Blanks(14) + "Name" + Blanks(12) + "Number" + Blanks(11) + "Script" +
                                Blanks(6) + "Date" + Blanks(17));
    EXPECT_EQ(bench.Row(22), run(edge, 80));
    EXPECT_EQ(bench.Row(23), Blanks(80));
    EXPECT_EQ(bench.Row(24), Blanks(29) + "VORNA.FON" + Blanks(28) + " 42 Records" + Blanks(3));
    EXPECT_EQ(bench.Row(25),
              " M = Move █ S = Sort █ W = Write file  █ R = Reload █ Q = Quit ████ PgUp █ PgDn ");
    for (int n = 1; n <= 17; ++n) EXPECT_EQ(bench.Row(4 + n), ListRow(n, EntryOf(image, n))) << n;

    auto attribute = [&](int row, int column) {
        return bench.console.CellAt(0, row, column).attribute;
    };
    const struct {
        int row, column, attribute;
    } colours[] = {{1, 1, 0x1F},   {2, 40, 0x1F},  {3, 80, 0x1F}, {4, 15, 0x1B},
                   {4, 1, 0x1B},   {5, 1, 0x1B},   {5, 6, 0x1E},  {5, 48, 0x1E},
                   {5, 45, 0x12},  {5, 70, 0x12},  {22, 1, 0x1F}, {23, 1, 0x17},
                   {24, 30, 0x17}, {24, 70, 0x17}, {25, 1, 0x30}, {25, 80, 0x30}};
    for (const auto& c : colours) {
        EXPECT_EQ(attribute(c.row, c.column), c.attribute) << c.row << "," << c.column;
    }
}

TEST(MainScreen, LongFileNamesOnTheStatusLine) {
    struct Case {
        std::size_t length;
        int nameRow;  // where the name ends up
        int nameColumn;
        bool scrolled;  // the frame moved up a row
    };
    const Case cases[] = {
        {37, 24, 30, false}, {38, 23, 30, true}, {51, 23, 30, true}, {52, 24, 1, true}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.length - 4, 'N') + ".FON";
        Bench bench(MakeDirectory(3, 42), name);
        const std::string row = bench.Row(c.nameRow);
        EXPECT_EQ(row.substr(static_cast<std::size_t>(c.nameColumn - 1), c.length), name)
            << c.length;
        EXPECT_EQ(bench.Row(24).substr(66, 11), " 42 Records") << c.length;
        EXPECT_EQ(bench.Row(1).substr(0, 5) == "  ╔", !c.scrolled) << c.length;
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
        Bench bench(MakeDirectory(c.entries, c.used));
        for (const Step& step : c.steps) {
            if (step.scan != 0) {
                bench.device.Extended(static_cast<console::key::Scan>(step.scan));
                bench.Loop();
            }
            EXPECT_EQ(bench.Row(5).substr(0, 5), step.first) << c.name << " " << step.scan;
            EXPECT_EQ(bench.Row(21).substr(0, 5), step.last) << c.name << " " << step.scan;
        }
    }
}

TEST(Paging, ShortLastPageBlanksTheRowsBelow) {
    Bench bench(MakeDirectory(20, 20));
    bench.device.Extended(kPgDn);
    bench.Loop();
    EXPECT_EQ(bench.Row(7).substr(0, 5), " 20: ");
    for (int row = 8; row <= 21; ++row) EXPECT_EQ(bench.Row(row), Blanks(80)) << row;
    EXPECT_EQ(bench.state.anchor, 21);
}

TEST(Paging, UnusedSlotsShowNumberedBlankLines) {
    const std::string image = MakeDirectory(30, 5);
    Bench bench(image);
    EXPECT_EQ(bench.Row(9), ListRow(5, EntryOf(image, 5)));
    EXPECT_EQ(bench.Row(10), "  6: " + Blanks(75));
    EXPECT_EQ(bench.Row(21), " 17: " + Blanks(75));
}

TEST(Paging, HeaderClaimingMoreThanTheFileHolds) {
    const std::string image = MakeDirectory(5, 12);
    Bench bench(image);
    EXPECT_EQ(bench.Row(9), ListRow(5, EntryOf(image, 5)));
    EXPECT_EQ(bench.Row(10), Blanks(80));
    // PgDn is allowed (6 is not past 12), shows nothing, and leaves the rows alone.
    bench.device.Extended(kPgDn);
    bench.Loop();
    EXPECT_EQ(bench.Row(5), ListRow(1, EntryOf(image, 1)));
    EXPECT_EQ(bench.Row(9), ListRow(5, EntryOf(image, 5)));
}

TEST(Paging, OtherKeysAreNotLetters) {
    Bench bench(MakeDirectory(40, 40));
    const std::string before = bench.console.PageText(0);
    namespace key = console::key;
    for (key::Scan scan : {key::kDel, key::kRight, key::kIns, key::kUp, key::kDown, key::kLeft,
                           key::kEnd, key::kF1, key::kF12})
        bench.device.Extended(scan);
    bench.device.Type("xz1\r\x1B");
    EXPECT_TRUE(bench.Loop());
    EXPECT_EQ(bench.console.PageText(0), before);
    EXPECT_EQ(bench.state.changed, 0);
}

std::string WithName(std::string image, int entry, const std::string& name) {
    image.replace(64 + 86 * static_cast<std::size_t>(entry - 1), name.size(), name);
    return image;
}

TEST(EntryBytes, ControlBytesActOnTheScreenModel) {
    {
        Bench bench(WithName(MakeDirectory(3, 3), 1,
                             "AB\x07"
                             "CD\x1B[2J"));
        EXPECT_EQ(bench.device.beeps, 1);
        EXPECT_EQ(bench.Row(5).substr(0, 15), "  1: ABCD←[2J");
    }
    {
        Bench bench(WithName(MakeDirectory(3, 3), 2, "TAB\tX"));
        EXPECT_EQ(bench.Row(6).substr(0, 17), "  2: TAB        X");  // column 9 to 17
    }
    {
        // A line feed sends the rest of the entry to the next row, and the list follows on.
        Bench bench(WithName(MakeDirectory(3, 3), 1, "UP\nDOWN"));
        EXPECT_EQ(bench.Row(5).substr(0, 7), "  1: UP");
        EXPECT_EQ(bench.Row(6).substr(0, 4), "DOWN");
        EXPECT_EQ(bench.Row(7).substr(0, 5), "  2: ");
    }
    {
        // A form feed clears rows 1-24 and the page goes on from the top.
        Bench bench(WithName(MakeDirectory(3, 3), 3,
                             "\x0C"
                             "CLEARED"));
        EXPECT_EQ(bench.Row(1).substr(0, 7), "CLEARED");
        EXPECT_EQ(bench.Row(22).substr(0, 3), "   ");
        EXPECT_EQ(bench.Row(25).substr(0, 9), " M = Move");
    }
    {
        // Zero bytes show as blank cells.
        Bench bench(WithName(MakeDirectory(3, 3), 1, std::string("A\0B", 3)));
        EXPECT_EQ(bench.Row(5).substr(0, 8), "  1: A B");
    }
}

}  // namespace
