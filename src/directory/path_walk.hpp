// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/unique_fd.hpp"

// The path walked one part at a time through descriptors, the one lookup
// of it the program makes. Links are read and followed here, not by the
// kernel, so the kernel's rule for links in shared folders is applied here
// too, and a rule of our own on whose folders the walk may pass through.

namespace directory {

// Where a walk ended: the folder held (O_PATH) and the name of the file in
// it; or, for a file reached through a link of procfs (/dev/fd/N), which no
// folder names, the file itself held and no name.
struct WalkEnd {
    base::UniqueFd folder;
    std::string name;
    struct stat info;  // the file as the walk found it, never opened
};

// Follows path from the root or the current folder: as it is spelled where
// that names something; otherwise (Linux tells upper from lower case, the
// old platform did not) upper-cased, each part of it the folder's one entry
// that spells it in any case (several are refused, error 53). Throws the numbered
// error of a part that is missing or that the kernel refuses; a path
// another user could steer is refused with error 70 and a reason naming
// the part:
//   - a link in a sticky folder everybody may write is followed only when
//     it belongs to the caller or to the folder's owner (as the kernel's
//     fs.protected_symlinks has it, for root too);
//   - once the walk passes a folder or link of a user who is neither root
//     nor the caller, every later part must belong to that same user.
// At most 40 links are followed (then ELOOP), as the kernel does. A link
// on procfs is followed by the kernel (its text may name another file).
WalkEnd WalkPath(const std::string& path);

}  // namespace directory
