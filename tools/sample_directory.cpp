// SPDX-License-Identifier: MIT
#include "sample_directory.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "directory/format.hpp"

namespace sample {
namespace {

using directory::kEntryLength;
using directory::kHeaderLength;

const char* const kPlaces[] = {
    "Aurora",  "Birchwood", "Cobalt", "Driftwood", "Ember",  "Falcon", "Granite", "Harbor", "Iris",
    "Juniper", "Kestrel",   "Lumen",  "Maple",     "Nimbus", "Orchid", "Pioneer", "Quartz", "Raven",
    "Summit",  "Tundra",    "Umber",  "Vesper",    "Willow", "Xylo",   "Yarrow",  "Zephyr"};
const char* const kKinds[] = {"BBS",  "Board",  "Exchange", "Line",
                              "Node", "Online", "Point",    "Station"};

// Cuts or pads to exactly width, so that the fields behind it keep their offsets in the entry.
std::string Field(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

}  // namespace

// Works from i alone, so the same i gives the same 86 bytes: 5 gives Falcon BBS, 1-555-285-9595,
// FILES.SCR and 062691. i must not be negative, as it indexes kPlaces.
std::string MakeEntry(int i) {
    const int places = sizeof kPlaces / sizeof kPlaces[0];
    const int kinds = sizeof kKinds / sizeof kKinds[0];
    std::string name = std::string(kPlaces[i % places]) + " " + kKinds[(i / places) % kinds];
    // 26 places with 8 kinds give 208 names; i = 208 is Aurora BBS again and becomes Aurora BBS 2.
    if (i >= places * kinds) name += " " + std::to_string(i / (places * kinds) + 1);
    char number[32];
    std::snprintf(number, sizeof number, "1-555-%03d-%04d", 100 + (i * 37) % 900,
                  (i * 7919) % 10000);
    char script[16];
    std::snprintf(script, sizeof script, "%s.SCR",
                  i % 3 == 0   ? "LOGIN"
                  : i % 3 == 1 ? "MAIL"
                               : "FILES");
    char date[16];
    // Days stop at 28, so the date exists in every month.
    std::snprintf(date, sizeof date, "%02d%02d%02d", 1 + i % 12, 1 + (i * 5) % 28, 86 + i % 8);
    std::string entry = Field(name, 25) + Field(number, 14) + Field("2400N81", 7) +
                        Field(script, 12) + Field(date, 6);
    // The text fields take 64 bytes; these 22 fill the slot, zeros alternating with values from 1
    // to 251.
    for (int b = 0; b < 22; ++b) entry += static_cast<char>(b % 2 == 0 ? 0 : (i + b) % 251 + 1);
    return entry;
}

std::string MakeDirectory(const Options& options) {
    const int entries = options.entries;
    const int used = options.used < 0 ? (entries < 255 ? entries : 255) : options.used;
    // Names in a shuffled order, so that there is something to sort.
    std::vector<int> order(static_cast<std::size_t>(entries) + 1);
    for (int i = 0; i <= entries; ++i) order[static_cast<std::size_t>(i)] = i;
    unsigned state = options.seed;
    // A Fisher-Yates shuffle, repeatable for a given seed. With seed 1 and 40 entries, state is
    // first 1103527590; shifted by 8 and taken modulo 40 that is 14, so places 40 and 15 swap.
    // Place 0 stays out of it, for the short last slot.
    for (int i = entries; i > 1 && options.seed != 0; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(order[static_cast<std::size_t>(i)],
                  order[1 + (state >> 8) % static_cast<unsigned>(i)]);
    }
    std::string file = "VDIR10";
    file += static_cast<char>(used);
    for (int b = 7; b < kHeaderLength; ++b) file += static_cast<char>((b * 7 + 3) & 0xFF);
    for (int j = 1; j <= entries + (options.partial > 0 ? 1 : 0); ++j) {
        std::string entry = MakeEntry(order[static_cast<std::size_t>(j <= entries ? j : 0)] + 1);
        if (options.empty.count(j) != 0) entry.assign(kEntryLength, '\0');
        // Comes after the zero fill, so an entry in both lists has a blank name with zeros behind
        // it.
        if (options.blank.count(j) != 0) entry.replace(0, 25, 25, ' ');
        if (j > entries) entry.resize(static_cast<std::size_t>(options.partial));
        file += entry;
    }
    return file;
}

// Returns an empty string if at most the order of the whole slots differs, else the first check
// that failed. Lengths are settled first, so one set of offsets serves both strings.
std::string Rearranged(const std::string& now, const std::string& original) {
    if (now.size() != original.size()) return "length changed";
    if (now.compare(0, kHeaderLength, original, 0, kHeaderLength) != 0) return "header changed";
    // For a file shorter than the header the unsigned subtraction would wrap round.
    const std::size_t whole =
        original.size() < kHeaderLength ? 0 : (original.size() - kHeaderLength) / kEntryLength;
    const std::size_t tail = kHeaderLength + kEntryLength * whole;
    if (original.size() > tail && now.compare(tail, std::string::npos, original, tail) != 0) {
        return "short last slot changed";
    }
    std::vector<std::string> before, after;
    for (std::size_t i = 0; i < whole; ++i) {
        before.push_back(original.substr(kHeaderLength + kEntryLength * i, kEntryLength));
        after.push_back(now.substr(kHeaderLength + kEntryLength * i, kEntryLength));
    }
    // Sorting leaves only which slots there are and how often, so one copied over another is
    // noticed.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    return before == after ? "" : "an entry was lost or doubled";
}

}  // namespace sample
