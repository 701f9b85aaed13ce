#pragma once

#include <termios.h>

#include <string>

// What the program does when a signal arrives. The handlers only write
// prepared strings, set terminal modes and re-raise: nothing that allocates
// or draws runs inside them.

namespace console::signals {

// Handlers for the signals that end the program (INT, TERM, HUP, QUIT), for
// crashes (SEGV, BUS, FPE, ABRT) and for job control (TSTP). Call before the
// terminal is set up, so that curses leaves them in place.
void Install();

// The full screen is on: leave is written and shell restored to give the
// terminal back; enter and program put the full screen on again after a stop.
void SetFullScreen(const std::string& leave, const std::string& enter, const termios& shell,
                   const termios& program);
void ClearFullScreen();

// True once after the program came back from a stop: the screen must be drawn again.
bool TakeRedrawRequest();

// Stops the program as the shell's job control expects (Ctrl-Z).
void Suspend();

}  // namespace console::signals
