// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as the program reads it from outside: file names, pastes.

namespace base {

// The length of the valid UTF-8 character at the start of bytes, with the
// character in c; 0 where none begins there (overlong forms, surrogates and
// what lies past U+10FFFF are none). The program's one UTF-8 decoder of
// whole strings.
std::size_t DecodeUtf8(std::string_view bytes, char32_t& c);

// The cells a character takes, as the terminal counts them: wcwidth in the
// user's locale, which is what terminals use. 0 for a character it calls
// unprintable or of no width, for the C1 controls, and for the format and
// bidi controls, which a terminal may act on (reorder the row).
int CellWidth(char32_t c);

// A name from outside (a path) made safe to show in a message: in a UTF-8
// locale each character that shows as itself stays; every other byte
// (controls, invalid sequences, format and bidi controls), and the
// backslash, as \xHH, as Printable does.
std::string PrintableName(std::string_view name, bool utf8);

}  // namespace base
