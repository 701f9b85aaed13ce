// SPDX-License-Identifier: MIT
// The bytes the renderer sends for each step of a session (the bench's: a
// 40-entry directory, paging, Sort, Move, Find, End, help, Undo, Quit) on
// every TERM of the terminal tests, pinned in tests/golden/frames.bytes: any
// change of them fails here, and is pinned again on purpose
// (MALDREX_UPDATE_GOLDEN=1), with the counts of the steps that changed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "driver/driver.hpp"
#include "harness.hpp"
#include "scripted_device.hpp"
#include "terminal/renderer.hpp"
#include "terminal/terminfo.hpp"
#include "terminfo_entry.hpp"

// Last: its macros (columns, lines) would rename what the headers above declare.
#include <curses.h>
#include <term.h>

namespace {

namespace key = console::key;

// The terminal tests' TERMs and those of terminals known to differ.
const char* const kTerms[] = {
    "xterm-256color", "xterm",
    "xterm-16color",  "xterm-direct",
    "screen",         "tmux-256color",
    "linux",          "vt100",
    "ansi",           "cons25",
    "pcansi",         "foot",
    "xterm-kitty",    "rxvt-unicode-256color",
};

// The steps after start-up, as the bench types them: a name and the keys.
struct Step {
    const char* name;
    std::vector<std::string> keys;
};

// Each name must be its own and hold no space. Session makes it a map key, so a second "digit"
// would overwrite the first (hence "digit-2"), and the golden file's reader cuts a line at its
// second space.
std::vector<Step> Steps() {
    const std::string pgDn = key::Extended(key::kPgDn), pgUp = key::Extended(key::kPgUp);
    const std::string home = key::Extended(key::kHome), end = key::Extended(key::kEnd);
    return {
        {"PgDn", {pgDn}},     {"PgDn-end", {pgDn}}, {"PgUp", {pgUp}},    {"Home", {home}},
        {"Sort", {"s"}},      {"Move", {"m"}},      {"digit", {"3"}},    {"Enter", {"\r"}},
        {"digit-2", {"1"}},   {"redraw", {"\r"}},   {"Find", {"f"}},     {"letter", {"i"}},
        {"found", {"\r"}},    {"n", {"n"}},         {"End", {end}},      {"help", {"?"}},
        {"closed", {"\x1b"}}, {"Undo", {"u"}},      {"Quit-box", {"q"}}, {"Quit", {"\r"}},
    };
}

// A device that draws every page shown with a renderer for one terminal.
class Drawing : public console::ScriptedDevice {
  public:
    // The size is set here, not asked of a window, so the frames are laid out for the program's
    // own screen wherever the test runs.
    explicit Drawing(const terminal::Capabilities& caps) : renderer_(caps) {
        renderer_.SetSize(console::kRows, console::kColumns);
    }
    // Appended, not assigned: a step may show several pages, and all their bytes count for it.
    void Show(const console::Page& page, int row, int column, bool visible) override {
        sent += renderer_.Frame(page, row, column, visible);
    }
    std::string sent;  // since the step began

  private:
    // One renderer lasts the whole session and sends only what differs from its last frame, so a
    // step's bytes also depend on the steps before it.
    terminal::Renderer renderer_;
};

// FNV-1a, 64 bits, wrapping on overflow as unsigned arithmetic does. The cast keeps bytes above
// 0x7f from being sign-extended where char is signed. A step that sends nothing is pinned as "0
// cbf29ce484222325", the starting value.
std::uint64_t Hash(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

using testing_support::LoadEntry;

// "TERM step" -> "bytes hash" for the whole session on TERM.
void Session(const char* term, std::map<std::string, std::string>& rows) {
    ::setenv("TERM", term, 1);
    Drawing device(terminal::terminfo::LoadCapabilities(true));
    console::Console console(device);
    const std::vector<Step> steps = Steps();
    std::string name = "start-up";
    // Files what was sent under the current name, then empties it for the next step; so it must
    // run before name changes.
    const auto close = [&] {
        char line[64];
        std::snprintf(line, sizeof line, "%zu %016llx", device.sent.size(),
                      static_cast<unsigned long long>(Hash(device.sent)));
        rows[std::string(term) + " " + name] = line;
        device.sent.clear();
    };
    for (const Step& step : steps) {
        // Queued here, run during driver::Run. The order matters: the bytes so far belong to the
        // previous step, then the name moves on, then the keys go in, so that what they cause is
        // counted under the new name.
        device.Then([&, step] {
            close();
            name = step.name;
            for (const std::string& k : step.keys) {
                // Two bytes mean an extended key, whose second byte is the scan code; plain text
                // of two characters must therefore be given as two keys.
                if (k.size() == 2) {
                    device.Extended(static_cast<key::Scan>(static_cast<unsigned char>(k[1])));
                } else {
                    device.Type(k);
                }
            }
        });
    }
    try {
        driver::Run(console, "");
    } catch (const console::ScriptEnded&) {
    }
    // No later step closes the last one, so it is filed here, whether Run returned or the script
    // ran out. Steps never reached get no row, and the test reports them as gone.
    close();
}

std::string GoldenPath() {
    return std::string(MALDREX_GOLDEN_DIR) + "/frames.bytes";
}

TEST(Frames, EveryStepOfTheSessionSendsThePinnedBytes) {
    testing_support::Scratch scratch;
    scratch.Put("VORNA.FON", testing_support::MakeDirectory(40));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Root());
    const char* oldTerm = std::getenv("TERM");
    // Copied, since setenv may invalidate what getenv returned; from here on oldTerm is only
    // compared with null.
    const std::string savedTerm = oldTerm != nullptr ? oldTerm : "";
    ::unsetenv("KITTY_WINDOW_ID");
    ::unsetenv("NO_COLOR");
    std::map<std::string, std::string> rows;
    std::vector<std::string> missing;
    for (const char* term : kTerms) {
        if (!LoadEntry(term)) {
            missing.emplace_back(term);
            continue;
        }
        Session(term, rows);
        // set_curterm returns the terminal that was current, and del_curterm frees it, leaving
        // none for the next TERM.
        del_curterm(set_curterm(nullptr));
    }
    // Back before the golden file is opened, so that a relative path to it still resolves.
    std::filesystem::current_path(before);
    if (oldTerm != nullptr) ::setenv("TERM", savedTerm.c_str(), 1);

    if (std::getenv("MALDREX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream out(GoldenPath(), std::ios::binary);
        // The map is sorted by key, so the lines keep their order from one pinning to the next.
        for (const auto& [step, bytes] : rows) out << step << " " << bytes << "\n";
        return;
    }
    std::map<std::string, std::string> pinned;
    std::ifstream in(GoldenPath());
    ASSERT_TRUE(in) << GoldenPath();
    for (std::string line; std::getline(in, line);) {
        // In "xterm PgDn 120 cbf2..." the spaces are at 5 and 10: the key is "xterm PgDn", the
        // value "120 cbf2...".
        const std::size_t second = line.find(' ', line.find(' ') + 1);
        pinned[line.substr(0, second)] = line.substr(second + 1);
    }
    std::string changed;
    long before_total = 0, now_total = 0;
    for (const auto& [step, bytes] : rows) {
        const auto found = pinned.find(step);
        const std::string was = found == pinned.end() ? "none" : found->second;
        // Count and hash are compared together, so a step that sends other bytes of the same
        // length is caught too.
        if (was == bytes) continue;
        changed += "  " + step + ": " + bytes.substr(0, bytes.find(' ')) + " bytes, pinned " +
                   was.substr(0, was.find(' ')) + "\n";
        // stol stops at the space before the hash, but would throw on "none", hence the test. The
        // totals cover the changed steps alone.
        before_total += found == pinned.end() ? 0 : std::stol(was);
        now_total += std::stol(bytes);
    }
    // The other way round: steps pinned but not produced by this run, except those of terminals
    // skipped for want of an entry.
    for (const auto& [step, bytes] : pinned) {
        const std::string term = step.substr(0, step.find(' '));
        const bool skipped = std::find(missing.begin(), missing.end(), term) != missing.end();
        if (rows.count(step) == 0 && !skipped) changed += "  " + step + ": gone\n";
    }
    EXPECT_TRUE(changed.empty())
        << "the bytes of these steps changed (" << now_total << " where pinned " << before_total
        << "):\n"
        << changed
        << "Where that is meant (bytes that fall): MALDREX_UPDATE_GOLDEN=1 build/tests/unit_tests "
           "--gtest_filter=Frames.*, and commit tests/golden/frames.bytes.";
    // Skipped only after the comparison, so the terminals that do have an entry are checked, and a
    // failure among them still counts.
    if (!missing.empty()) {
        std::string names;
        for (const std::string& term : missing) names += " " + term;
        GTEST_SKIP() << "no terminfo entry here for" << names;
    }
}

}  // namespace
