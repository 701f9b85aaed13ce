#include "console/terminal.hpp"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/cp437.hpp"
#include "console/signals.hpp"

namespace console {
namespace {

constexpr int kMinimumColumns = kColumns;
constexpr int kMinimumRows = kRows;
constexpr const char* kTooSmall = "maldrex needs a terminal of at least 80 x 25";
// Consecutive reads that found nothing although the terminal said input was
// waiting: it has gone, and reading on would only spin.
constexpr int kDeadReads = 50;

// PC colour numbers in terminal order: PC 1 is blue, the terminal's 4.
constexpr short kPcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Keys whose sequences terminfo often does not list, taught to curses so that
// each is known whatever TERM says (tmux sends ESC [ 1 ~ for Home, say).
struct ExtraKey {
    const char* sequence;
    int key;
};
constexpr ExtraKey kExtraKeys[] = {
    {"\x1B[1~", KEY_HOME},  {"\x1B[7~", KEY_HOME},  {"\x1B[H", KEY_HOME},  {"\x1BOH", KEY_HOME},
    {"\x1B[4~", KEY_END},   {"\x1B[8~", KEY_END},   {"\x1B[F", KEY_END},   {"\x1BOF", KEY_END},
    {"\x1B[5~", KEY_PPAGE}, {"\x1B[6~", KEY_NPAGE}, {"\x1B[2~", KEY_IC},   {"\x1B[3~", KEY_DC},
    {"\x1B[A", KEY_UP},     {"\x1B[B", KEY_DOWN},   {"\x1B[C", KEY_RIGHT}, {"\x1B[D", KEY_LEFT},
    {"\x1BOA", KEY_UP},     {"\x1BOB", KEY_DOWN},   {"\x1BOC", KEY_RIGHT}, {"\x1BOD", KEY_LEFT},
};

// Curses keys and their PC scan codes.
struct ScanCode {
    int key;
    int scan;
};
constexpr ScanCode kScanCodes[] = {
    {KEY_HOME, 71},   {KEY_UP, 72},     {KEY_PPAGE, 73},  {KEY_LEFT, 75}, {KEY_RIGHT, 77},
    {KEY_END, 79},    {KEY_DOWN, 80},   {KEY_NPAGE, 81},  {KEY_IC, 82},   {KEY_DC, 83},
    {KEY_F(1), 59},   {KEY_F(2), 60},   {KEY_F(3), 61},   {KEY_F(4), 62}, {KEY_F(5), 63},
    {KEY_F(6), 64},   {KEY_F(7), 65},   {KEY_F(8), 66},   {KEY_F(9), 67}, {KEY_F(10), 68},
    {KEY_F(11), 133}, {KEY_F(12), 134}, {KEY_A1, 71},     {KEY_C1, 79},   {KEY_A3, 73},
    {KEY_C3, 81},     {KEY_FIND, 71},   {KEY_SELECT, 79},
};

constexpr int kBreakByte = 3;
constexpr int kSuspendByte = 26;

std::string TerminfoString(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

KeyEvent Key(std::string code) {
    return {KeyEvent::Kind::kKey, std::move(code)};
}

}  // namespace

struct Terminal::Curses {
    SCREEN* screen = nullptr;
    enum class Colours { kBright16, kBold8, kMono } colours = Colours::kMono;
    short pairs[128] = {};  // PC attribute (blink bit off) -> colour pair, made as first needed
    short nextPair = 1;
    bool tooSmall = false;
    bool full = true;  // every cell must be drawn again, not only the changed ones

    cchar_t Glyph(const Cell& cell, bool utf8);
};

std::string TerminalProblem() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        return "standard input and output are not a terminal";
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "TERM is not set";
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        return std::string("TERM=") + term + " is not a known terminal type";
    }
    const bool addressable = !TerminfoString("cup").empty();
    del_curterm(cur_term);
    if (!addressable) return std::string("TERM=") + term + " cannot move the cursor";
    return {};
}

Terminal::Terminal() {
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

Terminal::~Terminal() {
    End();
}

void Terminal::WriteText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n') {
            out += '\n';
        } else if (utf8_) {
            cp437::AppendUtf8(out, cp437::Glyph(byte));
        } else {
            out += cp437::AsciiStandIn(byte);
        }
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        done += static_cast<std::size_t>(count);
    }
}

void Terminal::BeginFullScreen() {
    if (curses_ != nullptr) return;
    termios shell;
    ::tcgetattr(STDIN_FILENO, &shell);
    curses_ = new Curses;
    curses_->screen = newterm(nullptr, stdout, stdin);
    if (curses_->screen == nullptr) {
        delete curses_;
        curses_ = nullptr;
        throw TerminalGone{};
    }
    if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    curs_set(0);
    for (const ExtraKey& extra : kExtraKeys) {
        if (key_defined(extra.sequence) == 0) define_key(extra.sequence, extra.key);
    }
    if (has_colors() && start_color() == OK) {
        const bool bright = COLORS >= 16 && COLORS <= 256 && COLOR_PAIRS > 64;
        curses_->colours = bright ? Curses::Colours::kBright16 : Curses::Colours::kBold8;
    }
    // What the signal handlers write to give the terminal back, and to take
    // it again after a stop.
    const std::string leave = TerminfoString("sgr0") + TerminfoString("cnorm") +
                              TerminfoString("rmkx") + TerminfoString("rmcup");
    const std::string enter =
        TerminfoString("smcup") + TerminfoString("smkx") + TerminfoString("civis");
    termios program;
    ::tcgetattr(STDIN_FILENO, &program);
    signals::SetFullScreen(leave, enter, shell, program);
}

void Terminal::End() {
    if (curses_ == nullptr) return;
    curs_set(1);
    endwin();
    signals::ClearFullScreen();
    delscreen(curses_->screen);
    delete curses_;
    curses_ = nullptr;
}

// The curses cell for a PC cell: its glyph, and its colour as this terminal
// can show it.
cchar_t Terminal::Curses::Glyph(const Cell& cell, bool utf8) {
    const int foreground = cell.attribute & 0x0F;
    const int background = (cell.attribute >> 4) & 0x07;
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (colours == Colours::kMono) {
        if (background != 0) attributes |= A_REVERSE;
        if (foreground >= 8) attributes |= A_BOLD;
    } else {
        const bool bright = colours == Colours::kBright16;
        const int key = bright ? cell.attribute & 0x7F : (cell.attribute & 0x77);
        if (!bright && foreground >= 8) attributes |= A_BOLD;
        short& made = pairs[key];
        if (made == 0 && nextPair < COLOR_PAIRS) {
            const short ink = static_cast<short>(kPcToTerminal[foreground & 7] +
                                                 (bright && foreground >= 8 ? 8 : 0));
            init_pair(nextPair, ink, kPcToTerminal[background]);
            made = nextPair++;
        }
        pair = made;
    }
    wchar_t text[2] = {0, 0};
    text[0] = static_cast<wchar_t>(utf8 ? cp437::Glyph(cell.byte) : cp437::AsciiStandIn(cell.byte));
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    return glyph;
}

void Terminal::Render() {
    if (curses_ == nullptr) return;
    if (LINES < kMinimumRows || COLS < kMinimumColumns) {
        if (!curses_->tooSmall) {
            curses_->tooSmall = true;
            attrset(A_NORMAL);
            erase();
        }
        mvaddnstr(0, 0, kTooSmall, COLS);
        curs_set(0);
        refresh();
        return;
    }
    if (curses_->tooSmall) {
        curses_->tooSmall = false;
        curses_->full = true;
        clearok(curscr, TRUE);
    }
    for (int r = 0; r < kRows; ++r) {
        Cell* drawn = &drawn_[r * kColumns];
        Cell row[kColumns];
        std::uint8_t ink = 0;
        bool changed = curses_->full;
        for (int c = 0; c < kColumns; ++c) {
            // A blank shows no ink: drawing it in the ink of the cell on its
            // left spares the terminal a colour change for nothing.
            row[c] = shown_[r * kColumns + c];
            const std::uint8_t byte = row[c].byte;
            if (c > 0 && (byte == 0x00 || byte == 0x20 || byte == 0xFF)) {
                row[c].attribute = static_cast<std::uint8_t>((row[c].attribute & 0xF0) | ink);
            }
            ink = row[c].attribute & 0x0F;
            changed = changed || !(row[c] == drawn[c]);
        }
        if (!changed) continue;
        cchar_t glyphs[kColumns + 1];
        for (int c = 0; c < kColumns; ++c) {
            drawn[c] = row[c];
            glyphs[c] = curses_->Glyph(row[c], utf8_);
        }
        mvadd_wchnstr(r, 0, glyphs, kColumns);
    }
    curses_->full = false;
    move(row_ - 1, column_ - 1);
    curs_set(cursorVisible_ ? 1 : 0);
    refresh();
}

void Terminal::Show(const Page& page, int row, int column, bool cursorVisible) {
    shown_ = page;
    row_ = row;
    column_ = column;
    cursorVisible_ = cursorVisible;
    Render();
}

void Terminal::Beep() {
    if (curses_ != nullptr) {
        beep();
    } else if (::write(STDOUT_FILENO, "\a", 1) < 0) {
        // Nowhere to ring: nothing to do.
    }
}

// Sleeps in the system until the terminal has input or a signal comes;
// true when the terminal said input was waiting.
bool Terminal::WaitForInput() {
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&watch, 1, -1);
    if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) return false;
        throw TerminalGone{};
    }
    if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw TerminalGone{};
    return (watch.revents & POLLIN) != 0;
}

// The next key from curses turned into a PC key, or kNone when none is
// waiting. Keys the program has no use for are passed over.
KeyEvent Terminal::Decode() {
    for (;;) {
        wint_t ch = 0;
        const int kind = wget_wch(stdscr, &ch);
        if (kind == ERR) return {};
        idleReads_ = 0;
        if (kind == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                curses_->full = true;
                Render();
                continue;
            }
            if (ch == KEY_BACKSPACE) return Key("\b");
            if (ch == KEY_ENTER) return Key("\r");
            for (const ScanCode& code : kScanCodes) {
                if (code.key == static_cast<int>(ch))
                    return Key(std::string{'\0', static_cast<char>(code.scan)});
            }
            continue;
        }
        if (ch == kBreakByte) return {KeyEvent::Kind::kBreak, {}};
        if (ch == kSuspendByte) {
            signals::Suspend();
            continue;
        }
        if (ch == 0x7F) return Key("\b");
        if (ch == '\n') return Key("\r");
        if (ch < 0x80) return Key(std::string(1, static_cast<char>(ch)));
        if (!utf8_) continue;
        if (const auto byte = cp437::FromGlyph(static_cast<char32_t>(ch))) {
            return Key(std::string(1, static_cast<char>(*byte)));
        }
    }
}

KeyEvent Terminal::ReadKey(bool wait) {
    if (!ahead_.empty()) {
        KeyEvent key = ahead_.front();
        ahead_.pop_front();
        return key;
    }
    if (curses_ == nullptr) {
        if (wait) throw TerminalGone{};
        return {};
    }
    for (;;) {
        KeyEvent key = Decode();
        // Back from a stop (Ctrl-Z, or one sent while waiting): draw it all again.
        if (signals::TakeRedrawRequest()) {
            clearok(curscr, TRUE);
            curses_->full = true;
            Render();
        }
        if (key.kind != KeyEvent::Kind::kNone || !wait) return key;
        if (WaitForInput() && ++idleReads_ > kDeadReads) throw TerminalGone{};
    }
}

void Terminal::AwaitKey() {
    while (ahead_.empty()) {
        KeyEvent key = ReadKey(true);
        ahead_.push_back(std::move(key));
    }
}

}  // namespace console
