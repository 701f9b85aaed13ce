// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The two ways of working on a file from a script, without a terminal. A
// failure is one line on err naming the file and the reason; the result is
// the exit code (0, or 1 after a failure).

namespace driver {

// Each of files is one file; none is the default. A file that fails is one
// line on err, and the others are still done.

// The used entries as the main screen lists them, one a line: every byte as
// its code page glyph, in UTF-8 or as ASCII stand-ins; with more than one
// file, "==> NAME <==" before each file's lines and a blank line between.
// Output that cannot be written is "write error" and exit 1.
int ListEntries(const std::vector<std::string>& files, bool utf8, std::FILE* out, std::FILE* err);

// Sorts the used entries as S does and writes them as W does, silently; a
// file already in order is checked as W checks it and not written.
int SortFiles(const std::vector<std::string>& files, std::FILE* err);

// Whether the used entries are already in the order S gives, as sort -c
// tells it: 0 when every file is, 1 when one is not (a line on err names
// it and its first entry out of order), 2 when one cannot be read. Writes
// nothing.
int CheckFiles(const std::vector<std::string>& files, bool utf8, std::FILE* err);

}  // namespace driver
