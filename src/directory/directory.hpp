// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "directory/format.hpp"

// The dialing-directory file as the program holds it: the whole file as one
// byte string (the image) and the same bytes cut into numbered entries.
//
//   offset 0     64-byte header, carried unchanged; byte 6 is the used count
//   offset 64    86-byte entries; the last slot is shorter when the length
//                minus 64 is not a multiple of 86

namespace directory {

// The file opened when the tail names none, in the current folder.
inline constexpr const char* kDefaultName = "VORNA.FON";

// The file held from the walk to the end of the run. The path is walked
// once, by Open; from then on the file is reached only through these, so
// that nobody who controls a name on the path can steer a write to another
// file.
struct HeldFile {
    base::UniqueFd folder;  // the folder the file (a symlink's target) is in
    // The file's name in that folder; empty for a file reached through a
    // link of procfs (/dev/fd/N), which no folder names: folder then holds
    // the file itself, and W writes it in place.
    std::string nameInFolder;
    struct stat found {
    };  // the file at the name (the walk's, or the one W put there): each open must give it
    base::UniqueFd descriptor;  // the file, open from Load to the end
    int writeRefused = 0;       // the errno that refused writing when loading, or 0
};

// The directory file as the program works on it: its names, the
// arrangement, and the file held.
struct Directory {
    // The names: as the status line shows it, and as typed, the path walked.
    std::string fileName = kDefaultName;
    std::string typedName = kDefaultName;

    // The arrangement.
    long fileLength = 0;               // measured once at start-up
    std::string image;                 // the file as last read or written
    std::vector<std::string> entries;  // numbered from 1; entries[0] is unused
    // For each entry, the place it was cut from at the last Split: what
    // Move and Sort apply to the entries they apply here too, so that U
    // knows each step as places, never as copies of the entries.
    std::vector<std::uint16_t> slots;
    float recordCount = 0;  // (length - 64) / 86, not rounded
    float usedCount = 0;    // header byte 6, read at load time

    HeldFile held;
};

// Error 5 for a file of length bytes, too short to hold the used count.
base::ProgramError TooShort(long length);

// Takes image as the whole file: its length, record count and used count,
// and a table large enough for its entries. Error 5 when it has no byte at
// offset 6. Loading and every fixture build a Directory this way.
void Adopt(Directory& directory, std::string image);

// (length - 64) / 86 in single precision.
float RecordCount(long length);

// Cuts the image into entries 1, 2, ...; entries above the last slot are left
// alone. Every entry is at its own place again (slots).
void Split(Directory& directory);

// Pastes the entries back over their slots; the image keeps its length.
void Join(Directory& directory);

// Join would change the image: the arrangement is not what the image holds.
bool Differs(const Directory& directory);

// The last used entry that exists: the used count, but never past the
// entries the file has (a partial last slot is one); 0 where there is none.
int LastUsed(const Directory& directory);

// The number of whole 86-byte slots in the file.
int WholeSlots(const Directory& directory);

// The highest entry number that Move may target and Sort may reach: the used
// entries, but never past the last whole slot, so that Write can store every
// entry it is given whole.
int ArrangeLimit(const Directory& directory);

}  // namespace directory
