// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

// The two ways of working on a file from a script, without a terminal. A
// failure is one line on err naming the file and the reason; the result is
// the exit code (0, or 1 after a failure).

namespace driver {

// The used entries as the main screen lists them, one a line: every byte as
// its code page glyph, in UTF-8 or as ASCII stand-ins.
int ListEntries(const std::string& tail, bool utf8, std::FILE* out, std::FILE* err);

// Sorts the used entries as S does and writes them as W does, silently.
int SortFile(const std::string& tail, std::FILE* err);

}  // namespace driver
