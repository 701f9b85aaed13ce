#include "fuzz_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

void CheckIntact(const std::string& now, const std::string& original) {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "broken property: %s\n", what);
        std::abort();
    };
    if (now.size() != original.size()) fail("length changed");
    if (now.compare(0, 64, original, 0, 64) != 0) fail("header changed");
    const std::size_t whole = original.size() < 64 ? 0 : (original.size() - 64) / 86;
    std::vector<std::string> before, after;
    for (std::size_t i = 0; i < whole; ++i) {
        before.push_back(original.substr(64 + 86 * i, 86));
        after.push_back(now.substr(64 + 86 * i, 86));
    }
    if (original.size() > 64 && original.substr(64 + 86 * whole) != now.substr(64 + 86 * whole)) {
        fail("short last slot changed");
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after) fail("an entry was lost or doubled");
}
