// SPDX-License-Identifier: MIT
#pragma once

#include <termios.h>

#include <deque>
#include <memory>
#include <string>

#include "console/console.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/renderer.hpp"
#include "terminal/terminfo.hpp"

// The console's backend on a Linux terminal: plain text at the shell's
// cursor until the screen is first cleared, then page 0 on the alternate
// screen, drawn by the Renderer from terminfo's strings, with keys read by
// the KeyDecoder. The only part of the program that knows about terminfo.

// ncurses' description of a terminal (TERMINAL in term.h).
struct term;

namespace terminal {

// The terminal went away: its input gave end-of-file or an error.
struct TerminalGone {};

// The full screen could not be set up (memory or descriptors ran out).
struct CannotStart {
    std::string reason;
};

// What stands in the way of a full-screen terminal.
struct Problem {
    enum class Kind { kNone, kNotFullScreen, kCannotStart };
    Kind kind = Kind::kNone;
    std::string reason;  // safe to print
};

// The terminal's description as terminfo loaded it, which a Terminal draws
// with; none where it could not be loaded.
struct Description {
    struct ::term* loaded = nullptr;
};

// Checks standard input and output and TERM, and loads the terminal's
// description for the Terminal to use: the description, or the problem.
Problem CheckTerminal(Description& description);

class Terminal : public console::Device {
  public:
    explicit Terminal(const Description& description);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    console::KeyEvent ReadKey(bool wait, bool typing) override;
    void AwaitKey() override;
    void Show(const console::Page& page, int row, int column, bool cursorVisible) override;
    void Beep() override;
    void BeginFullScreen() override;
    bool Utf8() const override { return utf8_; }
    void WriteText(std::string_view bytes) override;

    // Gives the terminal back as it was found; safe to call twice.
    void End();

  private:
    void Start();
    void Render();
    void TakeSize();
    void TakeSignals();
    bool InputWaiting() const;
    // Lets the decoder's timers run out, but only while no byte waits.
    void ExpireIfQuiet();
    // Reads what the terminal sent into the decoder; waits up to timeoutMs
    // (-1: without end) for it.
    void Fill(int timeoutMs);
    bool InputReady() const;
    void Send(std::string_view bytes);
    void Flush();

    Description description_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<KeyDecoder> decoder_;
    std::string bell_;
    terminfo::Modes modes_;  // the entry's strings for taking and giving back the terminal
    std::string leave_;      // gives the terminal back, for its size now
    std::string enter_;      // takes it, at the start and after every stop
    // Bytes held back to go out with the next ones, so that the first frame
    // takes the terminal and draws the screen in one write.
    std::string pending_;
    termios shell_{};
    termios program_{};
    bool on_ = false;
    bool tooSmall_ = false;
    int rows_ = console::kRows;
    int columns_ = console::kColumns;
    bool utf8_ = false;
    // Keys AwaitKey read to learn that a key had come, given out first by ReadKey.
    std::deque<console::KeyEvent> keysAwaited_;
    const console::Page* pageToShow_ = nullptr;  // the page the program asks to show
    int row_ = 1;
    int column_ = 1;
    bool cursorVisible_ = false;
    bool haveFrame_ = false;
    bool moreMayWait_ = false;  // the last read filled its buffer: more input may be there
    bool pollFirst_ = false;    // standard input does not block: a read waits on a poll
    bool bellPending_ = false;  // a bell goes out with the next frame
    // The page shown last, or the terminal's size, is not yet on the
    // terminal: a frame is due.
    bool frameDue_ = true;
};

}  // namespace terminal
