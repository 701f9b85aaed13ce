// SPDX-License-Identifier: MIT
#include "driver/usage.hpp"

#include <string>
#include <vector>

#ifndef MALDREX_VERSION
// Turns the argument words into an Invocation and holds the help and version texts. ParseArguments
// takes a mode from the first word, then looks at no more than one further word for "--" or an
// option to refuse; what remains is the file name, kept both joined and word by word. Nothing is
// printed here and no exit code is chosen: the caller acts on the mode returned.
#define MALDREX_VERSION "unknown"
#endif

namespace driver {
namespace {

// Adjacent literals join into one string, so each line needs its own \n. An option added here also
// has to be added to IsKnownOption and ParseArguments, which do not read this text.
constexpr const char* kUsage =
    "Usage: maldrex [PATH]\n"
    "       maldrex --list [PATH...]\n"
    "       maldrex --sort [PATH...]\n"
    "       maldrex --check [PATH...]\n"
    "Rearranges the entries of a Vorna dialing-directory file on a full-screen\n"
    "terminal. PATH is the file, VORNA.FON in the current folder by default.\n"
    "\n"
    "Options:\n"
    "  --list          print the used entries, one a line, as the screen lists\n"
    "                  them; needs no terminal\n"
    "  --sort          sort the used entries by name as S does and write the\n"
    "                  file as W does, silently\n"
    "  --check         only say whether the used entries are in the order S\n"
    "                  gives: exit 0 when they are, 1 (and the first out of\n"
    "                  order) when not, 2 when a file cannot be checked\n"
    "  -h, --help      print this help\n"
    "      --version   print the version and the licence\n"
    "  --              end of the options: what follows is the file name\n"
    "A file whose name begins with '-' is named as ./-name, or after --.\n"
    "\n"
    "Keys:\n"
    "  M               move an entry to another place\n"
    "  S               sort the used entries by name\n"
    "  W               write the new order over the file\n"
    "  R               reload the file as last read or written\n"
    "  Q               quit; asks first when there are unsaved changes\n"
    "  PgDn PgUp Home  page through the entries\n"
    "  End             the last page\n"
    "  / or F, n       find an entry by its name, then the next\n"
    "  U               undo the last Move, Sort or R, one at a time\n"
    "  F1 or ?         the keys, in a box; any key closes it\n"
    "  Esc             erase the answer being typed\n"
    "\n"
    "The file keeps its length and its 64-byte header; only the order of its\n"
    "86-byte entries changes. W writes a new copy and puts it in place of the\n"
    "old one, so the file is always either the old or the new arrangement.\n"
    "\n"
    "Environment: TERM, ESCDELAY (the Esc wait in ms), NO_COLOR (no colours).\n"
    "\n"
    "Exit status: 0 after Q, after --list or --sort that did every file, and\n"
    "after --check of files all in order; 1 after a report (\" File not found!\",\n"
    "\" File is too big to process. Sorry!\", \" Error N at S \") or without a\n"
    "usable terminal, after --list or --sort that failed on a file, output that\n"
    "could not be written, and --check of a file out of order; 2 for an unknown\n"
    "option or two that cannot be combined, and --check of a file it could not\n"
    "read; 129 when the terminal went away; 130 after Ctrl-C in an answer or\n"
    "while the terminal is too small; 128+N when ended by signal N. A failed W\n"
    "is shown on the screen and the program goes on.\n"
    "\n"
    "See maldrex(1) for what each error code means.\n";

// MALDREX_VERSION is joined to its neighbours at compile time, so a build that defines it must
// give a quoted string literal.
constexpr const char* kVersion =
    "maldrex " MALDREX_VERSION
    "\n"
    "Copyright (C) 2026 the maldrex authors\n"
    "License MIT: the MIT License, in the file LICENSE of the source.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Joined({"--list", "A", "B"}, 1) gives "A B"; a from at the end of words gives an empty string.
std::string Joined(const std::vector<std::string>& words, std::size_t from) {
    std::string tail;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) tail += ' ';
        tail += words[i];
    }
    return tail;
}

// A lone "-" counts as an option too, while an empty word is taken as a file name.
bool IsOption(const std::string& word) {
    return !word.empty() && word[0] == '-';
}

// The whole word must match: "--lis" and "--list=A" are not known and end as unknown options.
bool IsKnownOption(const std::string& word) {
    for (const char* option : {"--help", "-h", "--version", "--list", "--sort", "--check"}) {
        if (word == option) return true;
    }
    return false;
}

}  // namespace

Invocation ParseArguments(const std::vector<std::string>& arguments) {
    using Mode = Invocation::Mode;
    // The default Invocation is kRun with an empty tail, which leaves the default file name in
    // force.
    if (arguments.empty()) return {};
    const std::string& first = arguments[0];
    // Help and version count only as the first word, and whatever follows them is ignored: "--help
    // --list" prints the help, but "--list --help" is refused as a combination.
    if (first == "--help" || first == "-h") return {Mode::kHelp, {}, {}};
    if (first == "--version") return {Mode::kVersion, {}, {}};
    Mode mode = Mode::kRun;
    std::size_t at = 0;
    if (first == "--list" || first == "--sort" || first == "--check") {
        mode = first == "--list" ? Mode::kList : first == "--sort" ? Mode::kSort : Mode::kCheck;
        at = 1;
    }
    // "--" is tested first because IsOption would match it as well. Only this one word is
    // examined: in "-- -x" and in "--list A -x" the "-x" is a file name.
    if (at < arguments.size() && arguments[at] == "--") {
        ++at;
    } else if (at < arguments.size() && IsKnownOption(arguments[at])) {
        // Reached only with at == 1, since each known option in first place has returned or set a
        // mode; first is therefore the mode option. A repeated "--list --list" lands here too. The
        // caller reads files.front(), so the second option must be in files.
        return {Mode::kNotCombined, first, {arguments[at]}};
    } else if (at < arguments.size() && IsOption(arguments[at])) {
        return {Mode::kUnknownOption, arguments[at], {}};
    }
    // at may equal the number of words, as after a lone "--list"; from is then end() and both the
    // tail and files come out empty.
    const auto from = arguments.begin() + static_cast<std::ptrdiff_t>(at);
    // "--list A B.FON" gives the tail "A B.FON" and the files "A" and "B.FON".
    return {mode, Joined(arguments, at), std::vector<std::string>(from, arguments.end())};
}

const char* UsageText() {
    return kUsage;
}

const char* VersionText() {
    return kVersion;
}

}  // namespace driver
