// SPDX-License-Identifier: MIT
#pragma once

// The numbers of the dialing-directory file's format, named once: the
// program, mkfon and the sample generator all take them from here.

namespace directory {

inline constexpr int kHeaderLength = 64;
inline constexpr int kEntryLength = 86;
inline constexpr int kUsedCountOffset = 6;
inline constexpr long kLargestFile = 32700;
// The most entries a file of kLargestFile bytes yields (379 whole, one short).
inline constexpr int kTableEntries = 380;

}  // namespace directory
