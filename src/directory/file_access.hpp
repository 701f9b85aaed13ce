#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "directory/directory.hpp"

// Reading and writing the directory file. Every failure is thrown as a
// numbered base::ProgramError.

namespace directory {

// The error code for a name the program refuses to open, or 0.
int NameError(std::string_view name);

// The path to open: the name as typed when that names something; otherwise
// the upper-cased name matched against each folder's entries regardless of case.
std::string ResolvePath(const std::string& typed, const std::string& upper);

// Opens the path for input only, without blocking, and checks that it is a
// regular file; returns the descriptor.
int OpenForInput(const std::string& path);
long LengthOf(int descriptor);
void CloseDescriptor(int& descriptor);

// Opens for input, measures and closes.
long Measure(const std::string& path);

// Opens directory.path for reading and writing (reading only when writing is
// refused), reads the whole file into the image and takes the used count.
void Load(Directory& directory);

// Writes the whole image at offset 0 and syncs it. If the write fails part
// way, the bytes in previous (the file as it was) are put back where possible.
void Save(Directory& directory, std::string_view previous = {});

void CloseAll(Directory& directory);

int CodeForErrno(int error);

// The calls Save makes, replaceable by tests that inject faults.
struct WriteCalls {
    ssize_t (*pwrite)(int, const void*, size_t, off_t);
    int (*fdatasync)(int);
};
WriteCalls SetWriteCalls(WriteCalls calls);

}  // namespace directory
