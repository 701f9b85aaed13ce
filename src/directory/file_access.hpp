// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "directory/directory.hpp"

// Finding, opening and reading the directory file (save.hpp writes it).
// Every failure is thrown as a numbered base::ProgramError.

namespace directory {

// The error code for a name the program refuses to open (an empty one), or 0.
int NameError(std::string_view name);

// Walks directory.typedName (path_walk.hpp), the only time it is looked up,
// as typed where that names something, else upper-cased and matched
// without regard to case:
// holds the folder of the file it names (a symlink's target) and takes the
// file's name in it; checks, before opening it, that it is a regular file;
// then opens it for reading (the first open) and measures it.
void Open(Directory& directory);

// Opens the file the walk found, by its name in the held folder, for reading
// and writing (reading only when writing is refused), reads the whole file
// into the image and takes the used count. Error 57 where another file has
// taken its name since.
void Load(Directory& directory);

// A file that could only be read when it was loaded, opened for writing
// now that it may be (its mode changed since): false while it still may not.
// Error 57 where another file has taken its name.
bool ReopenForWriting(HeldFile& file);

void CloseAll(Directory& directory);

int CodeForErrno(int error);
// Throws the numbered error for an errno.
[[noreturn]] void ThrowErrno(int error);

// Reads all of bytes from offset 0 of the descriptor, looping over short
// reads; returns 0 or the errno of the failure.
int ReadWhole(int descriptor, std::string& bytes);

}  // namespace directory
