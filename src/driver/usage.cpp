#include "driver/usage.hpp"

#ifndef MALDREX_VERSION
#define MALDREX_VERSION "unknown"
#endif

namespace driver {
namespace {

constexpr const char* kUsage =
    "Usage: maldrex [PATH]\n"
    "Rearranges the entries of a Vorna dialing-directory file on a full-screen\n"
    "terminal. PATH is the file, VORNA.FON in the current folder by default.\n"
    "\n"
    "Keys:\n"
    "  M               move an entry to another place\n"
    "  S               sort the used entries by name\n"
    "  W               write the new order over the file\n"
    "  R               reload the file as last read or written\n"
    "  Q               quit; asks first when there are unsaved changes\n"
    "  PgDn PgUp Home  page through the entries\n"
    "\n"
    "The file keeps its length and its 64-byte header; only the order of its\n"
    "86-byte entries changes. W writes a new copy and puts it in place of the\n"
    "old one, so the file is always either the old or the new arrangement.\n"
    "\n"
    "Exit status: 0 after Q; 1 after a report (\" File not found!\", \" Error N at S \")\n"
    "or without a usable terminal; 129 when the terminal went away; 130 after\n"
    "Ctrl-C in an answer or while the terminal is too small; 128+N when ended\n"
    "by signal N.\n"
    "\n"
    "See maldrex(1) for what each error code means.\n";

constexpr const char* kVersion = "maldrex " MALDREX_VERSION "\n";

}  // namespace

const char* OptionText(std::string_view tail) {
    if (tail == "--help" || tail == "-h") return kUsage;
    if (tail == "--version") return kVersion;
    return nullptr;
}

}  // namespace driver
