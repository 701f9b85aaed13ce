// SPDX-License-Identifier: MIT
// mkfon: writes a made-up dialing-directory file for trying out and testing
// maldrex. Every name, number and script in it is invented.

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "directory/format.hpp"
#include "sample_directory.hpp"

namespace {

constexpr long kEntryLength = directory::kEntryLength;
constexpr long kHeaderLength = directory::kHeaderLength;
// Bounds both the --entries value and the entry numbers List accepts. It lies well above the 379
// entries that fit in kLargestFile, so that with --force a file too long for maldrex can still be
// made.
constexpr long kMostEntries = 1000;
// The longest file maldrex opens.
constexpr long kLargestFile = directory::kLargestFile;

// The sizes and limits here are plain text, not built from the constants above, so a change to
// those constants or to the defaults in sample::Options has to be made here as well.
const char* const kUsage =
    "Usage: mkfon [OPTION]... FILE\n"
    "Writes a made-up dialing directory to FILE (- for standard output): a\n"
    "64-byte header whose byte 6 is the used count, then 86-byte entries with\n"
    "invented names, numbers, scripts and dates. An existing file is left alone,\n"
    "and a file longer than maldrex opens (32700 bytes) is not made, unless\n"
    "--force is given.\n"
    "\n"
    "  --entries N    whole 86-byte entry slots, 0-1000 (default 40; maldrex opens\n"
    "                 files of up to 379)\n"
    "  --used N       used count written in the header, 0-255 (default: the entries,\n"
    "                 at most 255)\n"
    "  --empty LIST   entries, by number, filled with zero bytes (e.g. 3,7)\n"
    "  --blank LIST   entries whose name is all blanks\n"
    "  --partial N    add a short last slot of N bytes, 0-85 (default 0: none)\n"
    "  --seed N       order of the names (default 1); 0 keeps them in the order\n"
    "                 they are made\n"
    "  -f, --force    overwrite FILE if it exists; make it even if too long\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be written, 2 a usage error.\n"
    "See mkfon(1).\n";

// Being noreturn, it lets callers use a parsed value right after the check, and keeps the last
// cases of the switch in main from falling through.
[[noreturn]] void UsageError(const std::string& message) {
    std::cerr << "mkfon: " << message << " (see mkfon --help)\n";
    std::exit(2);
}

// The whole of text as a number from low to high.
std::optional<long> WholeNumber(std::string_view text, long low, long high) {
    // Ten characters are enough for 4294967295, the highest limit passed in, and keep n below
    // 10^10, so a 64-bit long can't overflow in the loop. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    long n = 0;
    for (char c : text) {
        // Signs, spaces and trailing letters are refused too, so "+5" and "5k" are not numbers.
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

long Number(const char* option, const char* text, long low, long high) {
    const auto n = WholeNumber(text, low, high);
    if (!n) {
        UsageError(std::string("--") + option + ": '" + text + "' is not a whole number from " +
                   std::to_string(low) + " to " + std::to_string(high));
    }
    return *n;
}

// A comma-separated list of entry numbers, each at least 1.
std::set<int> List(const char* option, const std::string& text) {
    std::set<int> numbers;
    std::size_t start = 0;
    // The test is <= so that an empty item at the very end is still seen: "3," gives "3", then ""
    // at start 2, which is refused. For "3,7" the items are "3" and "7", then start becomes 4,
    // past the size of 3, and the loop ends. An empty list is refused in the same way.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const auto n = WholeNumber(item, 1, kMostEntries);
        if (!n) {
            UsageError(std::string("--") + option + ": '" + item +
                       "' is not an entry number from 1 to " + std::to_string(kMostEntries));
        }
        // A set drops repeats and keeps the numbers in order; main relies on that order to find
        // the largest.
        numbers.insert(static_cast<int>(*n));
        start = comma + 1;
    }
    return numbers;
}

// Opens path for writing: a new file, or (with force, or for something that
// is not a regular file, such as /dev/stdout) whatever is there; - is
// standard output.
int OpenOutput(const std::string& path, bool force) {
    // A duplicate lets main close the result like any other descriptor while standard output
    // itself stays open.
    if (path == "-") return ::dup(STDOUT_FILENO);
    // O_EXCL makes the check for an existing file and its creation one step. With force, O_TRUNC
    // empties an existing regular file as soon as it is opened.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
    int fd = ::open(path.c_str(), flags, 0644);
    struct stat st {};
    // O_EXCL also refuses devices and pipes, which hold no earlier contents to protect, so these
    // are opened again without it.
    if (fd < 0 && errno == EEXIST && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else if (fd < 0 && errno == EEXIST) {
        std::cerr << "mkfon: " << path << " exists; give --force to overwrite it\n";
        std::exit(1);
    }
    return fd;
}

// Text on standard output: a write that fails (closed, full) is told, and
// is exit 1, as in GNU tools.
int Print(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno and would loop for good if retried, so it is reported
        // as a full device.
        if (n <= 0) {
            std::cerr << "mkfon: write error: " << std::strerror(n < 0 ? errno : ENOSPC) << "\n";
            return 1;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Starting at 256 keeps these codes clear of the characters getopt_long also returns, such as
    // 'f', 'h', ':' and '?'.
    enum { kEntries = 256, kUsed, kEmpty, kBlank, kPartial, kSeed, kVersion };
    const option options[] = {
        {"entries", required_argument, nullptr, kEntries},
        {"used", required_argument, nullptr, kUsed},
        {"empty", required_argument, nullptr, kEmpty},
        {"blank", required_argument, nullptr, kBlank},
        {"partial", required_argument, nullptr, kPartial},
        {"seed", required_argument, nullptr, kSeed},
        {"force", no_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    sample::Options made;
    bool force = false;
    // Silences getopt's own messages; the cases at the end of the switch word them instead.
    opterr = 0;
    for (;;) {
        const int previous = optind;
        // The leading colon in ":fh" makes a missing value come back as ':' rather than '?', so
        // the two errors can be told apart.
        const int c = ::getopt_long(argc, argv, ":fh", options, nullptr);
        if (c == -1) break;
        // In "mkfon -fx out" optind is still 1 when x is read, so the message shows the whole
        // word, -fx.
        const std::string seen = previous < argc ? argv[previous] : "";
        switch (c) {
            case kEntries:
                made.entries = static_cast<int>(Number("entries", optarg, 0, kMostEntries));
                break;
            case kUsed:
                made.used = static_cast<int>(Number("used", optarg, 0, 255));
                break;
            case kEmpty:
                // A repeated option replaces the earlier list; the two are not merged.
                made.empty = List("empty", optarg);
                break;
            case kBlank:
                made.blank = List("blank", optarg);
                break;
            case kPartial:
                made.partial = static_cast<int>(Number("partial", optarg, 0, kEntryLength - 1));
                break;
            case kSeed:
                // The upper limit is the largest 32-bit unsigned value, so the cast loses nothing.
                made.seed = static_cast<unsigned>(Number("seed", optarg, 0, 4294967295L));
                break;
            case 'f':
                force = true;
                break;
            case 'h':
                return Print(kUsage);
            case kVersion:
                return Print("mkfon (maldrex) " MALDREX_VERSION
                             "\n"
                             "Copyright (C) 2026 the maldrex authors\n"
                             "License MIT: the MIT License, in the file LICENSE of the source.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n");
            case ':':
                UsageError(seen + " needs a value");
            default:
                UsageError("unknown option " + seen);
        }
    }
    if (optind == argc) UsageError("no FILE given");
    if (argc - optind > 1) UsageError("one FILE only, not " + std::to_string(argc - optind));
    const std::string path = argv[optind];
    for (const auto& [name, list] :
         {std::pair{"empty", &made.empty}, std::pair{"blank", &made.blank}}) {
        // Checked only after all options are read, since --entries may follow --empty or --blank.
        // The last element of the set is its largest, so one comparison covers the list.
        if (!list->empty() && *list->rbegin() > made.entries) {
            UsageError(std::string("--") + name + ": " + std::to_string(*list->rbegin()) +
                       " is past the last entry (" + std::to_string(made.entries) + ")");
        }
    }
    // By default 64 + 86 * 40 + 0 = 3504 bytes. With 379 entries it is 32658, within the limit of
    // 32700; with 380 it is 32744 and needs --force.
    const long length = kHeaderLength + kEntryLength * made.entries + made.partial;
    if (length > kLargestFile && !force) {
        UsageError(std::to_string(length) + " bytes: maldrex opens files of up to " +
                   std::to_string(kLargestFile) + "; give --force to make it anyway");
    }

    // The options are checked and the contents built before the output is opened, so a usage error
    // neither creates nor empties a file.
    const std::string file = sample::MakeDirectory(made);
    const int fd = OpenOutput(path, force);
    // The errno of the first failure, taken where it happened.
    int error = fd >= 0 ? 0 : errno;
    for (std::size_t done = 0; error == 0 && done < file.size();) {
        const ssize_t n = ::write(fd, file.data() + done, file.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too, but it
    // doesn't replace an earlier error.
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        std::cerr << "mkfon: cannot write " << path << ": " << std::strerror(error) << "\n";
        return 1;
    }
    return 0;
}
