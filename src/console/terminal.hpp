#pragma once

#include <deque>
#include <string>

#include "console/console.hpp"

// The console's backend on a Linux terminal, through ncursesw: plain text at
// the shell's cursor until the screen is first cleared, then page 0 on the
// alternate screen. The only part of the program that knows about curses.

namespace console {

// The terminal went away: its input gave end-of-file or an error.
struct TerminalGone {};

// Why standard input and output cannot be used as a full-screen terminal,
// or empty when they can.
std::string TerminalProblem();

class Terminal : public Device {
  public:
    Terminal();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    KeyEvent ReadKey(bool wait) override;
    void AwaitKey() override;
    void Show(const Page& page, int row, int column, bool cursorVisible) override;
    void Beep() override;
    void BeginFullScreen() override;
    void WriteText(std::string_view bytes) override;

    // Gives the terminal back as it was found; safe to call twice.
    void End();

  private:
    struct Curses;
    KeyEvent Decode();
    bool WaitForInput();
    void Render();

    Curses* curses_ = nullptr;
    std::deque<KeyEvent> ahead_;  // taken by AwaitKey, not yet asked for
    Page shown_{};                // what the program last asked to show
    Page drawn_{};                // what was last handed to curses
    int row_ = 1;
    int column_ = 1;
    bool cursorVisible_ = false;
    bool utf8_ = false;
    int idleReads_ = 0;  // wake-ups with input said to wait but no key in it
};

}  // namespace console
