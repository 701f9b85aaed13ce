// SPDX-License-Identifier: MIT
#include "terminal/terminal.hpp"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/text.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminfo.hpp"

namespace terminal {
namespace {

namespace key = console::key;

constexpr Millis kDefaultEscWait = 25;
// More bytes than any key sends in one read: a burst.
constexpr ssize_t kBurst = 64;

Millis Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Millis EscWait() {
    // ESCDELAY, in milliseconds, as curses programs take it.
    if (const char* text = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 0 && value <= 10000) return value;
    }
    return kDefaultEscWait;
}

termios Raw(termios modes) {
    modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace

Problem CheckTerminal(Description& description) {
    using Kind = Problem::Kind;
    const bool input = ::isatty(STDIN_FILENO) != 0;
    const bool output = ::isatty(STDOUT_FILENO) != 0;
    if (!input && !output) {
        return {Kind::kNotFullScreen, "standard input and output are not a terminal"};
    }
    if (!input) return {Kind::kNotFullScreen, "standard input is not a terminal"};
    if (!output) return {Kind::kNotFullScreen, "standard output is not a terminal"};
    // The modes are set on one terminal: output to another would be garbled.
    struct stat in {};
    struct stat out {};
    if (::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
        in.st_rdev != out.st_rdev) {
        return {Kind::kNotFullScreen, "standard input and output are different terminals"};
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return {Kind::kNotFullScreen, "TERM is not set"};
    const std::string shown = "TERM=" + base::Printable(term);
    // No terminal description has a name this long (file names end at 255
    // bytes); setupterm would say the database is missing.
    if (std::strlen(term) > 255)
        return {Kind::kNotFullScreen, shown + " is not a known terminal type"};
    // setupterm reads a file: with no descriptor free it would call the
    // terminal unknown.
    const int spare = ::dup(STDOUT_FILENO);
    if (spare < 0) return {Kind::kCannotStart, std::strerror(errno)};
    ::close(spare);
    int error = 0;
    errno = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        const int cause = errno;
        if (cause == EMFILE || cause == ENFILE || cause == ENOMEM) {
            return {Kind::kCannotStart, std::strerror(cause)};
        }
        if (error == -1) return {Kind::kNotFullScreen, "no terminal descriptions are installed"};
        return {Kind::kNotFullScreen, shown + " is not a known terminal type"};
    }
    if (!terminfo::TwoParameters("cup")) {
        return {Kind::kNotFullScreen, shown + " cannot move the cursor"};
    }
    description.loaded = cur_term;
    return {};
}

Terminal::Terminal(const Description& description)
    : description_(description), utf8_(base::Utf8Locale()) {}

Terminal::~Terminal() {
    End();
}

void Terminal::Send(std::string_view bytes) {
    if (pending_.empty()) return signals::WriteAll(bytes);
    pending_ += bytes;
    Flush();
}

void Terminal::Flush() {
    signals::WriteAll(pending_);
    pending_.clear();
}

void Terminal::WriteText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n') {
            out += '\n';
        } else {
            console::cp437::AppendUtf8(out, console::cp437::GlyphOrStandIn(byte, utf8_));
        }
    }
    // Goes out with the first frame, or at the end.
    pending_ += out;
}

void Terminal::BeginFullScreen() {
    if (on_) return;
    if (!signals::GetModes(shell_)) throw CannotStart{std::strerror(errno)};
    try {
        Start();
    } catch (const std::bad_alloc&) {
        throw CannotStart{std::strerror(ENOMEM)};
    }
}

void Terminal::Start() {
    // What terminfo's functions below read.
    set_curterm(description_.loaded);
    const Capabilities caps = terminfo::LoadCapabilities(utf8_);
    renderer_ = std::make_unique<Renderer>(caps);
    decoder_ =
        std::make_unique<KeyDecoder>(KeyDecoder::Options{utf8_, EscWait()}, terminfo::KnownKeys());
    bell_ = terminfo::Capability("bel");
    if (bell_.empty()) bell_ = "\a";
    modes_ = terminfo::LoadModes(caps);
    enter_ = modes_.enter;
    leave_ = modes_.Leave(rows_);
    program_ = Raw(shell_);
    if (!signals::SetModes(TCSADRAIN, program_)) throw CannotStart{std::strerror(errno)};
    signals::SetFullScreen(leave_, shell_);
    on_ = true;
    pending_ += enter_;
    TakeSize();
}

void Terminal::End() {
    if (!on_) return Flush();
    Send(leave_);
    signals::SetModes(TCSADRAIN, shell_);
    signals::ClearFullScreen();
    on_ = false;
}

// The terminal's size, and the notice while it is too small for the screen.
void Terminal::TakeSize() {
    winsize size{};
    int got = 0;
    while ((got = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size)) != 0 && errno == EINTR) {
    }
    if (got == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    }
    renderer_->SetSize(rows_, columns_);
    renderer_->Invalidate();
    frameDue_ = true;
    // The last row moved with the size: so does where the leave strings
    // put the cursor.
    leave_ = modes_.Leave(rows_);
    signals::SetFullScreen(leave_, shell_);
    tooSmall_ = rows_ < console::kRows || columns_ < console::kColumns;
    if (tooSmall_) {
        Send(renderer_->Notice({"maldrex needs a terminal of at least 80 x 25 (this one is " +
                                    std::to_string(columns_) + " x " + std::to_string(rows_) + ")",
                                "Make it larger, or press Ctrl-C to quit."}));
    } else {
        Render();
    }
}

void Terminal::TakeSignals() {
    // No call at all while no signal came. A signal after the flags are
    // taken turns the keys away again (signals::KeyDescriptor), and the
    // next wait returns at once, so none is missed.
    if (!on_ || !signals::Waiting()) return;
    const bool resumed = signals::TakeContinue();
    const bool resized = signals::TakeResize();
    if (resumed) {
        // After any stop, ours or one sent from outside (SIGSTOP): the
        // shell has had the terminal, so its modes and strings are ours again.
        signals::SetModes(TCSADRAIN, program_);
        pending_ += enter_;
    }
    // Resized, or continued: drawn again whole, once for both.
    if (resized || resumed) TakeSize();
}

// The input has more for the program already: a frame now would be
// overdrawn at once.
// No system call: a read that did not fill its buffer took all the terminal
// had then. A byte that came since is read by the next wait, after one
// frame more at most.
bool Terminal::InputWaiting() const {
    return !keysAwaited_.empty() || decoder_->HasInput() || moreMayWait_;
}

// Sends what changed since the last frame, and the bell asked for since.
void Terminal::Render() {
    if (!on_) return;
    static const std::string kNothing;
    const std::string& frame = !tooSmall_ && haveFrame_
                                   ? renderer_->Frame(*pageToShow_, row_, column_, cursorVisible_)
                                   : kNothing;
    if (!tooSmall_ && haveFrame_) frameDue_ = false;
    // What is held back (the enter strings) goes out with the first frame.
    if (bellPending_) {
        Send(frame + bell_);
    } else if (!frame.empty()) {
        Send(frame);
    }
    bellPending_ = false;
}

// A page that did not change costs the renderer one comparison, no more.
void Terminal::Show(const console::Page& page, int row, int column, bool cursorVisible) {
    pageToShow_ = &page;
    row_ = row;
    column_ = column;
    cursorVisible_ = cursorVisible;
    haveFrame_ = true;
    frameDue_ = true;
    TakeSignals();
    if (!InputWaiting()) Render();
}

void Terminal::Beep() {
    if (!on_) return Send("\a");
    // One bell a frame, with the frame once the input runs dry.
    bellPending_ = true;
    if (!InputWaiting()) Render();
}

// The decoder's timers run out only when no byte waits to be read: bytes
// already in the terminal arrived in time, however late they are read (a
// stop, a loaded machine).
void Terminal::ExpireIfQuiet() {
    const std::optional<Millis> deadline = decoder_->Deadline();
    if (!deadline || Now() < *deadline) return;
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    if (::poll(&watch, 1, 0) != 0) return;  // read it first (or find the terminal gone)
    decoder_->Expire(Now());
}

// More input is waiting to be read now.
bool Terminal::InputReady() const {
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN) != 0;
}

void Terminal::Fill(int timeoutMs) {
    const int own = signals::KeyDescriptor();
    const int keys = own >= 0 ? own : STDIN_FILENO;
    // With no end to the wait, a read alone: a resize or a continue cuts
    // it short as it does a poll, and a poll before it costs a call a key.
    // Without a descriptor of its own to turn away, a poll, which every
    // signal cuts short.
    if (timeoutMs >= 0 || pollFirst_ || own < 0) {
        pollfd watch{keys, POLLIN, 0};
        const int ready = ::poll(&watch, 1, timeoutMs);
        if (signals::TakeKeysBack()) return;  // a signal came
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) return;
            throw TerminalGone{};
        }
        if (ready == 0) return;                                   // timed out
        if ((watch.revents & POLLIN) == 0) throw TerminalGone{};  // hung up, or worse
    }
    char bytes[4096];
    const ssize_t count = ::read(keys, bytes, sizeof bytes);
    if (signals::TakeKeysBack() && count <= 0) return;
    if (count > 0) {
        // A key is a few bytes; a burst (a flood typed ahead, a paste) may
        // have more behind it than one read takes, whatever the terminal's
        // own buffer holds: then the terminal is asked.
        moreMayWait_ = count > kBurst && InputReady();
        decoder_->Feed(std::string_view(bytes, static_cast<std::size_t>(count)), Now());
        return;
    }
    // Standard input left not blocking by whoever shares it: from now on
    // a poll waits before each read.
    if (count < 0 && errno == EAGAIN) pollFirst_ = true;
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw TerminalGone{};  // end of file, or EIO: the terminal has gone
}

console::KeyEvent Terminal::ReadKey(bool wait, bool typing) {
    using console::KeyEvent;
    if (!keysAwaited_.empty()) {
        KeyEvent key = keysAwaited_.front();
        keysAwaited_.pop_front();
        return key;
    }
    if (!on_) {
        if (wait) throw TerminalGone{};
        return {};
    }
    bool polled = false;
    decoder_->SetTyping(typing);
    for (;;) {
        TakeSignals();
        ExpireIfQuiet();
        if (const std::optional<Input> input = decoder_->Take()) {
            switch (input->kind) {
                case Input::Kind::kSuspend:
                    // Where nothing can stop it, the program stays, as a
                    // shell without job control does, and says so.
                    if (!signals::Suspend()) {
                        TakeSignals();
                        Beep();
                    }
                    continue;
                // Each marked when it comes while the screen is hidden: the
                // console refuses those.
                case Input::Kind::kBreak:
                    return {KeyEvent::Kind::kBreak, {}, tooSmall_};
                case Input::Kind::kKey:
                    return {KeyEvent::Kind::kKey, input->code, tooSmall_};
                case Input::Kind::kPaste:
                    return {KeyEvent::Kind::kPaste, input->code, tooSmall_};
                case Input::Kind::kAlt:
                    return {KeyEvent::Kind::kAlt, input->code, tooSmall_};
            }
        }
        // A look without waiting asks the terminal only where the last read
        // may have left bytes behind; the wait that follows finds the rest.
        if (!wait && (polled || !moreMayWait_)) return {};
        int timeout = wait ? -1 : 0;
        if (const std::optional<Millis> deadline = decoder_->Deadline(); deadline && wait) {
            timeout = static_cast<int>(std::max<Millis>(0, *deadline - Now()));
        }
        // The input has run dry: what was held back goes out before the wait
        // (the console shows its page before every read: where the last one
        // went out, nothing was).
        if (timeout != 0 && (frameDue_ || bellPending_)) Render();
        Fill(timeout);
        polled = true;
    }
}

void Terminal::AwaitKey() {
    while (keysAwaited_.empty()) {
        console::KeyEvent key = ReadKey(true, false);
        keysAwaited_.push_back(std::move(key));
    }
}

}  // namespace terminal
