// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "directory/directory.hpp"

// Writing the image back over the file. Every failure is thrown as a
// numbered base::ProgramError.

namespace directory {

// Writes image over the file held, which must still hold previous (the file
// as last read or written): otherwise error 75 and nothing is written.
//
// Nothing is looked up by name: the check, the new file and the rename go
// through the folder and the file held since Open, under a write lock on
// the file; a lock another program holds is waited for a little, then it
// is error 75 and nothing is written.
//
// The image goes to a new file in the same folder (unnamed until it is
// linked in under a random name), with the old one's inode flags, owner,
// group, mode, access ACL and extended attributes, synced and renamed over the name.
// Where that cannot keep what the file is (a second hard link, an append-only
// folder) or any step before the rename fails (no room for a second copy, a
// bind-mounted file, a name too long), the image is written in place and
// synced instead, with previous put back if that fails. Once the rename has
// happened the write has succeeded, whatever the folder's sync says.
//
// After a failure the image is what the file holds: previous, or, where the
// old bytes could not be put back after a failed write in place, the mix
// that was written, which the next Save then checks the file against.
void Save(HeldFile& file, std::string& image, std::string_view previous);

// The checks Save makes before it writes, and nothing written: for a file
// that would be written unchanged.
void CheckWritable(const HeldFile& file, std::string_view previous);

}  // namespace directory
