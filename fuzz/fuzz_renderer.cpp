// SPDX-License-Identifier: MIT
// The renderer on random frames, at random terminal sizes from 80 x 25 up,
// on capability sets drawn from the terminfo entries the tests use (and
// synthetic ones for every kind of wrap and scrolling): random pages of
// glyphs and attributes, list rows shifted as paging shifts them, and
// status-line characters of every plane. Each frame is replayed on the
// terminal model: it must show exactly the page in rows 1-25 and columns
// 1-80, nothing anywhere else, never scroll the screen, and leave the cursor
// where it was asked. Aborts, naming the fault, where it does not.

#include <wchar.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "screen/main_screen.hpp"
#include "terminal/renderer.hpp"
#include "terminal_model.hpp"
#include "terminfo_entries.hpp"

namespace {

using terminal::Capabilities;
using terminal::ColourClass;
using testing_support::Scrolling;
using testing_support::TerminalModel;
using testing_support::Wrap;

struct Terminal {
    std::string name;
    Capabilities caps;
    Wrap wrap;
};

std::vector<Terminal> terminals;
std::size_t entries = 0;  // the first this many come from terminfo

// What was run, told when the fuzzer ends.
struct Tally {
    unsigned long frames = 0;
    std::vector<bool> used;
    ~Tally() {
        std::size_t sets = 0;
        for (const bool u : used) sets += u ? 1 : 0;
        std::fprintf(stderr,
                     "fuzz_renderer: %lu frames on %zu of %zu capability sets (%zu entries)\n",
                     frames, sets, used.size(), entries);
    }
} tally;

Wrap WrapOf(const Capabilities& caps) {
    if (!caps.eagerWrap) return Wrap::kPending;
    if (!caps.marginsOff.empty() && !caps.marginsOn.empty()) return Wrap::kEagerMargins;
    if (!caps.insertOne.empty()) return Wrap::kEagerInsert;
    if (!caps.enterInsert.empty() && !caps.exitInsert.empty()) return Wrap::kEagerInsertMode;
    return Wrap::kEagerOnly;
}

// The entries of the terminal tests and the bench, those found here.
void LoadTerminals() {
    for (auto& [name, caps] :
         TerminfoEntries({"xterm-256color", "xterm", "xterm-16color", "xterm-direct", "screen",
                          "tmux-256color", "linux", "vt100", "ansi", "cons25", "pcansi",
                          "rxvt-unicode-256color", "xterm-kitty", "foot", "konsole-direct"})) {
        const Wrap wrap = WrapOf(caps);
        terminals.push_back({name, std::move(caps), wrap});
    }
    entries = terminals.size();
    const ColourClass classes[] = {ColourClass::kBright16, ColourClass::kBold8, ColourClass::kMono,
                                   ColourClass::kFixed256, ColourClass::kDirect};
    const Wrap wraps[] = {Wrap::kPending, Wrap::kEagerMargins, Wrap::kEagerInsert,
                          Wrap::kEagerInsertMode, Wrap::kEagerOnly};
    for (const ColourClass colours : classes) {
        for (const bool bce : {false, true}) {
            for (const Wrap wrap : wraps) {
                for (const Scrolling scrolling :
                     {Scrolling::kNone, Scrolling::kSuSd, Scrolling::kIndRi}) {
                    const char* const kColourNames[] = {"16", "8 bold", "mono", "256", "direct"};
                    const char* const kWrapNames[] = {"pending wrap", "margins", "ich",
                                                      "insert mode", "eager wrap"};
                    const char* const kScrollNames[] = {"", " SU/SD", " ind/ri"};
                    terminals.push_back(
                        {std::string("ansi ") + kColourNames[static_cast<int>(colours)] +
                             (bce ? " bce " : " ") + kWrapNames[static_cast<int>(wrap)] +
                             kScrollNames[static_cast<int>(scrolling)],
                         testing_support::WithWrap(
                             testing_support::Ansi(colours, bce, true, scrolling), wrap),
                         wrap});
                }
            }
        }
    }
    tally.used.assign(terminals.size(), false);
}

// The fuzzer's bytes, taken one or two at a time; zeros once they run out.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    unsigned Take() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned Take16() { return Take() << 8 | Take(); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A character for a status-line cell: of every plane, as the screen puts
// it there (none of no width; U+FFFD for those).
char32_t Character(Bytes& in) {
    static const char32_t kChosen[] = {U'\u00E9',     U'\u20AC',     U'\u65E5',
                                       U'\u231A',     U'\U0001F600', U'\U0002000B',
                                       U'\U0001D400', U'\uFFFD',     U'\u2026'};
    const unsigned how = in.Take();
    if (how < 160) return kChosen[how % std::size(kChosen)];
    char32_t c = static_cast<char32_t>((in.Take() << 16 | in.Take16()) % 0x10FF60 + 0xA0);
    if (c >= 0xD800 && c <= 0xDFFF) c = U'\uFFFD';
    if (::wcwidth(static_cast<wchar_t>(c)) <= 0) c = U'\uFFFD';
    return c;
}

void Edit(Bytes& in, console::Page& page) {
    const unsigned op = in.Take() % 8;
    if (op < 4) {
        // A run of cells: one glyph, or glyphs of the page's kind, in one attribute.
        const unsigned start = in.Take16() % page.size();
        const unsigned length = in.Take() % 81 + 1;
        const auto attribute = static_cast<std::uint8_t>(in.Take());
        const auto byte = static_cast<std::uint8_t>(in.Take());
        const bool mixed = in.Take() % 2 == 0;
        for (unsigned k = start; k < start + length && k < page.size(); ++k) {
            page.Set(k, {mixed ? static_cast<std::uint8_t>(byte + k * 7) : byte, attribute});
        }
    } else if (op == 4) {
        testing_support::ShiftListRows(page, static_cast<int>(in.Take() % 33) - 16);
    } else if (op == 5) {
        // A file name on the status line, as the screen shows it: bytes of
        // any kind, UTF-8 of every plane among them.
        std::string name;
        const unsigned length = in.Take() % 48;
        for (unsigned k = 0; k < length; ++k) {
            const unsigned kind = in.Take() % 4;
            if (kind == 0) {
                name += static_cast<char>(in.Take());
            } else if (kind == 1) {
                name += static_cast<char>('A' + in.Take() % 26);
            } else {
                std::string bytes;
                console::cp437::AppendUtf8(
                    bytes, kind == 2
                               ? Character(in)
                               : static_cast<char32_t>((in.Take() << 16 | in.Take16()) % 0x110000));
                name += bytes;
            }
        }
        const std::vector<screen::NameCell> cells = screen::StatusName(name, in.Take() % 4 != 0);
        for (std::size_t k = 0; k < cells.size() && 29 + k < 66; ++k) {
            page.Set(23 * console::kColumns + 29 + k, {cells[k].byte, 0x17}, cells[k].text);
        }
    } else {
        // Characters the code page lacks, as the console holds them; never
        // on the menu bar's row, where none is ever put (a wide one in the
        // bottom-right cells of a terminal that wraps at once is not drawn).
        const unsigned row = in.Take() % (console::kRows - 1);
        unsigned column = in.Take() % console::kColumns;
        const unsigned count = in.Take() % 12 + 1;
        const auto attribute = static_cast<std::uint8_t>(in.Take());
        for (unsigned k = 0; k < count && column < console::kColumns; ++k) {
            const char32_t c = Character(in);
            const bool wide = ::wcwidth(static_cast<wchar_t>(c)) == 2;
            if (wide && column + 1 >= console::kColumns) break;
            page.Set(row * console::kColumns + column++, {'?', attribute}, c);
            if (wide)
                page.Set(row * console::kColumns + column++, {'?', attribute}, console::kCovered);
        }
    }
    testing_support::PairWideCharacters(page);
}

[[noreturn]] void Fault(const Terminal& t, int height, int width, int frame,
                        const std::string& what) {
    std::fprintf(stderr, "renderer fault on %s at %d x %d, frame %d: %s\n", t.name.c_str(), width,
                 height, frame, what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    LoadTerminals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    // Half the time an entry of terminfo, else one of the synthetic sets.
    // Any change of the input's length picks another set too.
    const unsigned pick = in.Take16() + static_cast<unsigned>(size);
    const std::size_t index = pick % 2 == 0 && entries > 0
                                  ? (pick >> 1) % entries
                                  : entries + (pick >> 1) % (terminals.size() - entries);
    tally.used[index] = true;
    Terminal t = terminals[index];
    t.caps.utf8 = in.Take() % 4 != 0;
    int height = console::kRows + static_cast<int>(in.Take() % 36);
    int width = console::kColumns + static_cast<int>(in.Take() % 121);
    if (in.Take() % 2 == 0) height = console::kRows, width = console::kColumns;
    terminal::Renderer renderer(t.caps);
    renderer.SetSize(height, width);
    TerminalModel model(height, width, t.caps.backgroundErase, t.wrap);
    console::Page page;
    page.Fill({' ', 0x17});
    for (int frame = 0; frame < 48 && !in.Empty(); ++frame) {
        const unsigned edits = in.Take() % 6;
        for (unsigned e = 0; e < edits; ++e) Edit(in, page);
        const unsigned what = in.Take();
        if (what == 255) renderer.Invalidate();
        if (what == 254) {
            // Resized: the terminal's cells are lost, the next frame draws all.
            height = console::kRows + static_cast<int>(in.Take() % 36);
            width = console::kColumns + static_cast<int>(in.Take() % 121);
            renderer.SetSize(height, width);
            renderer.Invalidate();  // as the program does on every resize
            model = TerminalModel(height, width, t.caps.backgroundErase, t.wrap);
        }
        const int row = static_cast<int>(in.Take() % console::kRows) + 1;
        const int column = static_cast<int>(in.Take() % console::kColumns) + 1;
        const bool visible = in.Take() % 2 == 0;
        const std::string bytes = renderer.Frame(page, row, column, visible);
        ++tally.frames;
        if (std::getenv("FUZZ_RENDERER_DUMP") != nullptr) {
            std::fprintf(stderr, "frame %d:", frame);
            for (const char c : bytes) {
                const auto b = static_cast<unsigned char>(c);
                std::fprintf(stderr, b >= 0x20 && b < 0x7f ? "%c" : "\\x%02X", b);
            }
            std::fprintf(stderr, "\n");
        }
        // Where the terminal is the screen and can neither turn its margins
        // off nor insert, the bottom-right cell is left alone, lest it scroll.
        const bool lastCell =
            t.wrap != Wrap::kEagerOnly || height > console::kRows || width > console::kColumns;
        const std::string wrong = testing_support::ReplayAndCheck(model, bytes, page, row, column,
                                                                  visible, t.caps, lastCell);
        if (!wrong.empty()) Fault(t, height, width, frame, wrong);
    }
    return 0;
}
