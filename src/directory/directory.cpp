// SPDX-License-Identifier: MIT
#include "directory/directory.hpp"

#include <algorithm>

#include "base/error.hpp"

namespace directory {

// Turns the bytes of a directory file into numbered entries and back. Adopt must come first, since
// it stores the image and sizes the table; Split then cuts the image into entries, which can be
// rearranged before Join pastes them back. Join and Differs share one slot traversal, so they
// agree on which bytes count. The remaining functions derive limits from the header byte and the
// length.
float RecordCount(long length) {
    const float shifted = static_cast<float>(length) - static_cast<float>(kHeaderLength);
    return shifted / static_cast<float>(kEntryLength);
}

base::ProgramError TooShort(long length) {
    return {base::code::kIllegalFunctionCall, 0,
            "too short to hold the used count (" + std::to_string(length) + " bytes)"};
}

// Fills no entries; Split does that. The image and length are already replaced when the short-file
// error is thrown.
void Adopt(Directory& directory, std::string image) {
    const long length = static_cast<long>(image.size());
    directory.fileLength = length;
    directory.image = std::move(image);
    directory.recordCount = RecordCount(length);
    if (directory.entries.size() < kTableEntries + 1) directory.entries.resize(kTableEntries + 1);
    if (length <= kUsedCountOffset) throw TooShort(length);
    // Through unsigned char, so a byte of 200 reads as 200 and not as a negative count.
    directory.usedCount = static_cast<unsigned char>(directory.image[kUsedCountOffset]);
}

void Split(Directory& directory) {
    const std::size_t length = directory.image.size();
    std::size_t needed = kTableEntries + 1;
    // The 2 covers unused entry 0 and a partial last slot: 32700 bytes give 379 + 2 = 381.
    if (length > kHeaderLength)
        needed = std::max(needed, (length - kHeaderLength) / kEntryLength + 2);
    if (directory.entries.size() < needed) directory.entries.resize(needed);
    std::size_t j = 0;
    for (std::size_t p = kHeaderLength; p < length; p += kEntryLength) {
        // Into the string already there: no allocation once the table is built.
        directory.entries[++j].assign(directory.image, p, kEntryLength);
    }
    directory.slots.resize(directory.entries.size());
    for (std::size_t i = 0; i < directory.slots.size(); ++i) {
        directory.slots[i] = static_cast<std::uint16_t>(i);
    }
}

namespace {

// Asks visit(entry, offset, bytes) of each slot of the image and the entry
// that goes there, until it says true.
template <typename Visit>
bool AnySlot(const std::string& image, const std::vector<std::string>& entries, Visit visit) {
    std::size_t j = 0;
    for (std::size_t p = kHeaderLength; p < image.size() && ++j < entries.size();
         p += kEntryLength) {
        const std::string& entry = entries[j];
        // The smallest bound wins, so a long entry never spills into the next slot and a partial
        // last slot never grows the image.
        const std::size_t count =
            std::min({static_cast<std::size_t>(kEntryLength), entry.size(), image.size() - p});
        if (visit(entry, p, count)) return true;
    }
    return false;
}

}  // namespace

void Join(Directory& directory) {
    std::string& image = directory.image;
    AnySlot(image, directory.entries, [&](const std::string& entry, std::size_t p, std::size_t n) {
        std::copy_n(entry.begin(), n, image.begin() + static_cast<std::ptrdiff_t>(p));
        // False keeps the traversal going through the remaining slots.
        return false;
    });
}

bool Differs(const Directory& directory) {
    return AnySlot(directory.image, directory.entries,
                   [&](const std::string& entry, std::size_t p, std::size_t n) {
                       return directory.image.compare(p, n, entry, 0, n) != 0;
                   });
}

int LastUsed(const Directory& directory) {
    const float last = std::min(directory.usedCount, directory.recordCount);
    const int entries = static_cast<int>(directory.entries.size()) - 1;
    // A file under 64 bytes has a negative record count, raised here to 0; an empty table would
    // otherwise make the upper bound -1.
    return std::clamp(static_cast<int>(std::max(last, 0.0f)), 0, std::max(entries, 0));
}

// Integer division drops a partial slot: 193 bytes give 129 / 86 = 1.
int WholeSlots(const Directory& directory) {
    const long length = static_cast<long>(directory.image.size());
    return length <= kHeaderLength ? 0 : static_cast<int>((length - kHeaderLength) / kEntryLength);
}

int ArrangeLimit(const Directory& directory) {
    return std::min(static_cast<int>(directory.usedCount), WholeSlots(directory));
}

}  // namespace directory
