// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string_view>

#include "directory/directory.hpp"

// Writing the image back over the file. Every failure is thrown as a
// numbered base::ProgramError.

namespace directory {

// Writes the whole image over the file, which must still hold previous (the
// file as last read or written): otherwise error 75 and nothing is written.
//
// The image goes to a new file in the same folder (unnamed until it is
// linked in under a random name), with the old one's inode flags, owner,
// group, mode and extended attributes, synced and renamed over the name.
// Where that cannot keep what the file is (a second hard link, an append-only
// folder) or any step before the rename fails (no room for a second copy, a
// bind-mounted file, a name too long), the image is written in place and
// synced instead, with previous put back if that fails. Once the rename has
// happened the write has succeeded, whatever the folder's sync says.
void Save(Directory& directory, std::string_view previous);

// The steps of a write whose failure changes the way it goes.
enum class WriteStep {
    kOpenFolder,
    kMakeUnnamed,
    kMakeNamed,
    kCopyFlags,
    kWriteNew,
    kCopyOwnerAndMode,
    kSyncNew,
    kLink,
    kRename,
    kSyncFolder,
    kWriteInPlace,
    kSyncInPlace,
};

// The calls Save makes that tests replace to inject faults.
struct WriteCalls {
    ssize_t (*pwrite)(int, const void*, size_t, off_t) = ::pwrite;
    // Asked before each step with the descriptor it acts on: an errno fails
    // the step with it, 0 lets it run.
    int (*fault)(WriteStep, int descriptor) = nullptr;
};

// Puts calls in place, and the ones it replaced back when it goes.
class WriteCallsOverride {
  public:
    explicit WriteCallsOverride(WriteCalls calls);
    ~WriteCallsOverride();
    WriteCallsOverride(const WriteCallsOverride&) = delete;
    WriteCallsOverride& operator=(const WriteCallsOverride&) = delete;

  private:
    WriteCalls saved_;
};

}  // namespace directory
