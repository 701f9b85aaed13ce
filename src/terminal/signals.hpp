// SPDX-License-Identifier: MIT
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

// What the program does when a signal arrives. The handlers only write
// prepared strings, set terminal modes, set flags, turn the wait's
// descriptor away and re-raise: nothing that allocates or draws runs
// inside them.

namespace terminal::signals {

// The terminal's modes, set or taken, going on after an interruption (a
// start from the background stops at the first tcsetattr, and the call
// comes back interrupted after fg); safe in a signal handler.
bool SetModes(int when, const termios& modes);
bool GetModes(termios& modes);

// Writes all of bytes to the terminal, going on after an interruption;
// safe in a signal handler. Gives up when the terminal takes no more.
void WriteAll(std::string_view bytes);

// Handlers for every signal that ends the program, for job control (TSTP,
// CONT) and for resizes (WINCH). Signals ignored by whoever started the
// program stay ignored.
void Install();

// Gives the terminal back at once, as the handlers do, where the program
// cannot go on; safe in a signal handler.
void GiveBack();

// Where the wait for a key reads and polls: a copy of standard input,
// until a resize or a continue puts in its place a pipe that reads as
// ended, so that the wait comes back at once however the signal fell
// against it; -1 where there was no descriptor to spare for it.
// TakeKeysBack puts standard input back; true where it had been turned
// away.
int KeyDescriptor();
bool TakeKeysBack();

// The full screen is on: shell restored and leave written (as far as the
// terminal takes it) give the terminal back.
void SetFullScreen(const std::string& leave, const termios& shell);
void ClearFullScreen();

// A continue or a resize has come and not been taken yet.
bool Waiting();

// True once after the program was continued: it takes the terminal again.
bool TakeContinue();
// True once after the terminal changed size.
bool TakeResize();

// Stops the program as the shell's job control expects (Ctrl-Z); false
// where nothing could stop it (no job control: its process group is
// orphaned), with the terminal still or again the program's.
bool Suspend();

}  // namespace terminal::signals
