// mkfon: writes a made-up dialing-directory file for trying out and testing
// maldrex. Every name, number and script in it is invented.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kHeaderLength = 64;
constexpr int kEntryLength = 86;

const char* const kUsage =
    "usage: mkfon [options] FILE\n"
    "Writes a made-up dialing directory: a 64-byte header whose byte 6 is the\n"
    "used count, then 86-byte entries with invented names, numbers, scripts and dates.\n"
    "\n"
    "  --entries N    whole 86-byte entry slots (default 40)\n"
    "  --used N       used count written in the header, 0-255 (default: the entries)\n"
    "  --empty LIST   entries, by number, filled with zero bytes (e.g. 3,7)\n"
    "  --blank LIST   entries whose name is all blanks\n"
    "  --partial N    add a short last slot of N bytes (1-85)\n"
    "  --seed N       order of the names (default 1); 0 keeps them in the order they are made\n"
    "  --help         this text\n";

const char* const kPlaces[] = {"Aurora", "Birchwood", "Cobalt",  "Driftwood", "Ember",   "Falcon",
                               "Granite", "Harbor",   "Iris",    "Juniper",   "Kestrel", "Lumen",
                               "Maple",   "Nimbus",   "Orchid",  "Pioneer",   "Quartz",  "Raven",
                               "Summit",  "Tundra",   "Umber",   "Vesper",    "Willow",  "Xylo",
                               "Yarrow",  "Zephyr"};
const char* const kKinds[] = {"BBS", "Board", "Exchange", "Line", "Node", "Online", "Point", "Station"};

std::set<int> ParseList(const std::string& text) {
    std::set<int> numbers;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) numbers.insert(std::atoi(item.c_str()));
    }
    return numbers;
}

std::string Field(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// The i-th invented entry; no two of the first 208 share a name.
std::string MakeEntry(int i) {
    const int places = sizeof kPlaces / sizeof kPlaces[0];
    const int kinds = sizeof kKinds / sizeof kKinds[0];
    std::string name = std::string(kPlaces[i % places]) + " " + kKinds[(i / places) % kinds];
    if (i >= places * kinds) name += " " + std::to_string(i / (places * kinds) + 1);
    char number[32];
    std::snprintf(number, sizeof number, "1-555-%03d-%04d", 100 + (i * 37) % 900, (i * 7919) % 10000);
    char script[16];
    std::snprintf(script, sizeof script, "%s.SCR", i % 3 == 0 ? "LOGIN" : i % 3 == 1 ? "MAIL" : "FILES");
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", 1 + i % 12, 1 + (i * 5) % 28, 86 + i % 8);
    std::string entry = Field(name, 25) + Field(number, 14) + Field("2400N81", 7) +
                        Field(script, 12) + Field(date, 6);
    for (int b = 0; b < 22; ++b) entry += static_cast<char>(b % 2 == 0 ? 0 : (i + b) % 251 + 1);
    return entry;
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 40;
    int used = -1;
    int partial = 0;
    unsigned seed = 1;
    std::set<int> empty;
    std::set<int> blank;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "mkfon: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--entries") {
            entries = std::atoi(value().c_str());
        } else if (arg == "--used") {
            used = std::atoi(value().c_str());
        } else if (arg == "--empty") {
            empty = ParseList(value());
        } else if (arg == "--blank") {
            blank = ParseList(value());
        } else if (arg == "--partial") {
            partial = std::atoi(value().c_str());
        } else if (arg == "--seed") {
            seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "mkfon: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            path = arg;
        }
    }
    if (path.empty() || entries < 0 || partial < 0 || partial >= kEntryLength || used > 255) {
        std::cerr << kUsage;
        return 2;
    }
    if (used < 0) used = entries < 255 ? entries : 255;

    // Names in a shuffled order, so that there is something to sort.
    std::vector<int> order(static_cast<std::size_t>(entries) + 1);
    for (int i = 0; i <= entries; ++i) order[static_cast<std::size_t>(i)] = i;
    unsigned state = seed;
    for (int i = entries; i > 1 && seed != 0; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(order[static_cast<std::size_t>(i)], order[1 + (state >> 8) % static_cast<unsigned>(i)]);
    }

    std::string file = "VDIR10";
    file += static_cast<char>(used);
    for (int b = 7; b < kHeaderLength; ++b) file += static_cast<char>((b * 7 + 3) & 0xFF);
    for (int j = 1; j <= entries + (partial > 0 ? 1 : 0); ++j) {
        std::string entry = MakeEntry(order[static_cast<std::size_t>(j <= entries ? j : 0)] + 1);
        if (empty.count(j) != 0) entry.assign(kEntryLength, '\0');
        if (blank.count(j) != 0) entry.replace(0, 25, 25, ' ');
        if (j > entries) entry.resize(static_cast<std::size_t>(partial));
        file += entry;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::cerr << "mkfon: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
