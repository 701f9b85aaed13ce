// SPDX-License-Identifier: MIT
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

#include "sample_directory.hpp"

// Takes an empty string from sample::Rearranged as a pass; any other text is printed to stderr
// before the abort.
void CheckIntact(const std::string& now, const std::string& original) {
    const std::string broken = sample::Rearranged(now, original);
    if (broken.empty()) return;
    std::fprintf(stderr, "broken property: %s\n", broken.c_str());
    std::abort();
}
