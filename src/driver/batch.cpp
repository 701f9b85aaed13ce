// SPDX-License-Identifier: MIT
#include "driver/batch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "commands/commands.hpp"
#include "console/cp437.hpp"
#include "directory/file_access.hpp"
#include "directory/save.hpp"
#include "driver/driver.hpp"
#include "screen/main_screen.hpp"

namespace driver {
namespace {

// The list line's columns, as the screen has them.
using screen::kNumberColumns;
using screen::kScriptColumn;

// What --check ends with, as sort -c: in order, not, or not to be read.
constexpr int kInOrder = 0;
constexpr int kOutOfOrder = 1;
constexpr int kNotChecked = 2;

int Tell(std::FILE* err, const directory::Directory& file, const std::string& reason) {
    std::fprintf(err, "%s\n", ReasonLine(file, reason).c_str());
    return kExitReported;
}

// Finds, measures and loads the file named by the tail, with the checks of
// start-up; false after a failure was told on err.
bool LoadNamed(directory::Directory& file, const std::string& tail, std::FILE* err) {
    int step = 0;
    try {
        NameAndMeasure(file, tail, step);
        if (const std::string tooBig = TooBig(file); !tooBig.empty()) {
            Tell(err, file, tooBig);
            return false;
        }
        directory::Load(file);
        directory::Split(file);
        return true;
    } catch (const base::ProgramError& failure) {
        Tell(err, file, failure.Reason());
    } catch (const std::bad_alloc&) {
        Tell(err, file, std::strerror(ENOMEM));
    }
    return false;
}

void AppendGlyphs(std::string& line, std::string_view bytes, bool utf8) {
    for (const char c : bytes) {
        console::cp437::AppendUtf8(
            line, console::cp437::GlyphOrStandIn(static_cast<std::uint8_t>(c), utf8));
    }
}

// Standard output, and the cause of the first write to it that failed:
// the errno of that write, not of whatever ran after it.
struct Output {
    std::FILE* file;
    int error = 0;

    void Put(const std::string& text) {
        if (std::fputs(text.c_str(), file) < 0 && error == 0) error = errno;
    }
    void Flush() {
        if (std::fflush(file) != 0 && error == 0) error = errno;
    }
};

// One file's lines, after header where it is not empty; false after a
// failure was told on err, with no header for a file that did not open.
bool ListOne(const std::string& tail, const std::string& header, bool utf8, Output& out,
             std::FILE* err) {
    directory::Directory file;
    if (!LoadNamed(file, tail, err)) return false;
    out.Put(header);
    const auto last = static_cast<std::size_t>(directory::LastUsed(file));
    for (std::size_t n = 1; n <= last; ++n) {
        const screen::ListPieces pieces = screen::ListPiecesOf(file.entries[n]);
        std::string line = std::to_string(n) + ": ";
        if (line.size() < kNumberColumns) line.insert(0, kNumberColumns - line.size(), ' ');
        const std::size_t columns = line.size() + pieces.front.size();
        AppendGlyphs(line, pieces.front, utf8);
        line.append(kScriptColumn - 1 - columns, ' ');
        AppendGlyphs(line, pieces.script, utf8);
        line.erase(line.find_last_not_of(' ') + 1);
        line += '\n';
        out.Put(line);
    }
    return true;
}

bool SortOne(const std::string& tail, std::FILE* err) {
    directory::Directory file;
    if (!LoadNamed(file, tail, err)) return false;
    try {
        const std::string previous = file.image;
        commands::SortEntries(file.entries, directory::ArrangeLimit(file));
        directory::Join(file);
        // In order already: checked as W checks, and left as it is.
        if (file.image == previous) {
            directory::CheckWritable(file.held, previous);
        } else {
            directory::Save(file.held, file.image, previous);
        }
    } catch (const base::ProgramError& failure) {
        Tell(err, file, failure.Reason());
        return false;
    } catch (const std::bad_alloc&) {
        Tell(err, file, std::strerror(ENOMEM));
        return false;
    }
    return true;
}

// Entry n as the check names it: its number and its name in glyphs.
std::string Named(const directory::Directory& file, int n, bool utf8) {
    const std::string& entry = file.entries[static_cast<std::size_t>(n)];
    std::string name;
    AppendGlyphs(name, screen::Mid(entry, 0, screen::kNameBytes), utf8);
    name.erase(name.find_last_not_of(' ') + 1);
    if (entry.find_first_not_of('\0') == std::string::npos) name = "empty";
    return "entry " + std::to_string(n) + " (" + name + ")";
}

// 0 in order, 1 not, 2 not readable. As sort -c: in order where a pass of
// the sort would exchange nothing, else the first entry out of order named
// with the one above it.
int CheckOne(const std::string& tail, bool utf8, std::FILE* err) {
    directory::Directory file;
    if (!LoadNamed(file, tail, err)) return kNotChecked;
    const int n = commands::FirstOutOfOrder(file.entries, directory::ArrangeLimit(file));
    if (n == 0) return kInOrder;
    Tell(err, file, Named(file, n, utf8) + " sorts before " + Named(file, n - 1, utf8));
    return kOutOfOrder;
}

// No file named is the default one.
std::vector<std::string> OrDefault(const std::vector<std::string>& files) {
    return files.empty() ? std::vector<std::string>{std::string()} : files;
}

}  // namespace

int ListEntries(const std::vector<std::string>& files, bool utf8, std::FILE* out, std::FILE* err) {
    Output output{out};
    bool failed = false;
    bool listed = false;
    const std::vector<std::string> names = OrDefault(files);
    for (const std::string& name : names) {
        // As head has it: a header for each file listed, a blank line
        // between two; an error line where a file fails, in its place.
        const std::string header = names.size() > 1 ? std::string(listed ? "\n" : "") + "==> " +
                                                          base::PrintableName(name, utf8) + " <==\n"
                                                    : std::string();
        output.Flush();
        if (ListOne(name, header, utf8, output, err)) {
            listed = true;
        } else {
            failed = true;
        }
    }
    output.Flush();
    if (output.error != 0) {
        std::fprintf(err, "maldrex: write error: %s\n", std::strerror(output.error));
        return kExitReported;
    }
    return failed ? kExitReported : 0;
}

int CheckFiles(const std::vector<std::string>& files, bool utf8, std::FILE* err) {
    int worst = kInOrder;
    for (const std::string& name : OrDefault(files)) {
        worst = std::max(worst, CheckOne(name, utf8, err));
    }
    return worst;
}

int SortFiles(const std::vector<std::string>& files, std::FILE* err) {
    bool failed = false;
    for (const std::string& name : OrDefault(files)) {
        if (!SortOne(name, err)) failed = true;
    }
    return failed ? kExitReported : 0;
}

}  // namespace driver
