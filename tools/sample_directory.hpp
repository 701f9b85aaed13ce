// SPDX-License-Identifier: MIT
#pragma once

#include <set>
#include <string>

// Made-up dialing directories, for trying the program out and for its tests.
// Every name, number and script in them is invented.

namespace sample {

struct Options {
    int entries = 40;     // whole 86-byte slots
    int used = -1;        // used count for the header; -1: the entries, at most 255
    int partial = 0;      // length of a short last slot, 0 for none
    unsigned seed = 1;    // order of the names; 0 keeps the order they are made in
    std::set<int> empty;  // entries filled with zero bytes
    std::set<int> blank;  // entries whose name is all blanks
};

// The i-th invented entry, 86 bytes; no two of the first 208 share a name.
std::string MakeEntry(int i);

// A whole directory file as described by the options.
std::string MakeDirectory(const Options& options);

// Why now is not original rearranged, or empty when it is: the same length,
// header and short last slot, and the same whole-slot entries in some order.
std::string Rearranged(const std::string& now, const std::string& original);

}  // namespace sample
