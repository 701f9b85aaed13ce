#pragma once

#include <termios.h>

#include <string>
#include <string_view>

// What the program does when a signal arrives. The handlers only write
// prepared strings, set terminal modes, set flags and re-raise: nothing that
// allocates or draws runs inside them.

namespace terminal::signals {

// Writes all of bytes to the terminal, going on after an interruption;
// safe in a signal handler. Gives up when the terminal takes no more.
void WriteAll(std::string_view bytes);

// Handlers for every signal that ends the program, for job control (TSTP)
// and for resizes (WINCH); SIGXFSZ is ignored, so that writing past a
// file-size limit fails as a write instead of killing the program. Signals
// ignored by whoever started the program stay ignored.
void Install();

// The full screen is on: leave is written and shell restored to give the
// terminal back; enter and program put the full screen on again after a stop.
void SetFullScreen(const std::string& leave, const std::string& enter, const termios& shell,
                   const termios& program);
void ClearFullScreen();

// True once after the program came back from a stop: the screen must be drawn again.
bool TakeRedrawRequest();
// True once after the terminal changed size.
bool TakeResize();

// Stops the program as the shell's job control expects (Ctrl-Z).
void Suspend();

}  // namespace terminal::signals
