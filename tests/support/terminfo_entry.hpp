// SPDX-License-Identifier: MIT
#pragma once

// A terminal's terminfo description for the tests, apart from the headers
// that term.h's macros (columns, lines) would rename.

namespace testing_support {

// Loads TERM's description as the program does (setupterm, for the
// capabilities' functions to read); false where this machine has none.
bool LoadEntry(const char* term);

}  // namespace testing_support
