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
// regular file.
base::UniqueFd OpenForInput(const std::string& path);
long LengthOf(int descriptor);

// Opens for input, measures and closes.
long Measure(const std::string& path);

// Opens directory.path for reading and writing (reading only when writing is
// refused), reads the whole file into the image and takes the used count.
void Load(Directory& directory);

// Writes the whole image over the file, which must still hold previous (the
// file as last read or written): otherwise error 75 and nothing is written.
// The image goes to a new file in the same folder, synced, with the old
// one's mode, owner, group and extended attributes, renamed over it; where
// that would not keep what the file is (more than one link, a folder it
// cannot write, attributes it cannot copy) it is written in place and
// synced, with previous put back if that fails part way.
void Save(Directory& directory, std::string_view previous);

void CloseAll(Directory& directory);

int CodeForErrno(int error);

// The calls Save makes, replaceable by tests that inject faults.
struct WriteCalls {
    ssize_t (*pwrite)(int, const void*, size_t, off_t);
    int (*fdatasync)(int);
    // false: the new file is made with a name from the start, as on a file
    // system without unnamed files.
    bool unnamedFiles = true;
};
// Restores the calls it replaced when it goes.
class WriteCallsOverride {
  public:
    explicit WriteCallsOverride(WriteCalls calls);
    ~WriteCallsOverride();
    WriteCallsOverride(const WriteCallsOverride&) = delete;
    WriteCallsOverride& operator=(const WriteCallsOverride&) = delete;

  private:
    WriteCalls saved_;
};
WriteCalls SetWriteCalls(WriteCalls calls);

}  // namespace directory
