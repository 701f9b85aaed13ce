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

#include "sample_directory.hpp"

namespace {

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

std::set<int> ParseList(const std::string& text) {
    std::set<int> numbers;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) numbers.insert(std::atoi(item.c_str()));
    }
    return numbers;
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
    sample::Options options;
    options.entries = entries;
    options.used = used;
    options.partial = partial;
    options.seed = seed;
    options.empty = empty;
    options.blank = blank;
    const std::string file = sample::MakeDirectory(options);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::cerr << "mkfon: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
