// SPDX-License-Identifier: MIT
#include "driver/batch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.hpp"
#include "base/text.hpp"
#include "commands/commands.hpp"
#include "console/cp437.hpp"
#include "directory/file_access.hpp"
#include "directory/save.hpp"
#include "driver/driver.hpp"

namespace driver {
namespace {

// The list line's columns: the entry number in the first five, bytes 0-38
// of the entry from column 6, bytes 46-63 from column 48.
constexpr std::size_t kNumberColumns = 5;
constexpr std::size_t kNameBytes = 39;
constexpr std::size_t kScriptOffset = 46;
constexpr std::size_t kScriptBytes = 18;
constexpr std::size_t kScriptColumn = 48;

int Fail(std::FILE* err, const directory::Directory& file, const std::string& reason) {
    std::fprintf(err, "maldrex: %s: %s\n", base::Printable(file.typedName).c_str(), reason.c_str());
    return 1;
}

std::string Reason(const base::ProgramError& failure, const directory::Directory& file) {
    if (failure.code == base::code::kIllegalFunctionCall) {
        return "too short to hold the used count (" + std::to_string(file.fileLength) + " bytes)";
    }
    if (failure.error != 0) return std::strerror(failure.error);
    if (failure.why != nullptr) return failure.why;
    return "error " + std::to_string(failure.code);
}

// Finds, measures and loads the file named by the tail, with the checks of
// start-up; false after a failure was told on err.
bool Open(directory::Directory& file, const std::string& tail, std::FILE* err) {
    int step = 0;
    try {
        NameAndMeasure(file, tail, step);
        if (file.fileLength > directory::kLargestFile) {
            Fail(err, file, "longer than " + std::to_string(directory::kLargestFile) + " bytes");
            return false;
        }
        directory::Load(file);
        directory::Split(file);
        return true;
    } catch (const base::ProgramError& failure) {
        Fail(err, file, Reason(failure, file));
    } catch (const std::bad_alloc&) {
        Fail(err, file, std::strerror(ENOMEM));
    }
    return false;
}

void AppendGlyphs(std::string& line, std::string_view bytes, bool utf8) {
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (utf8) {
            console::cp437::AppendUtf8(line, console::cp437::Glyph(byte));
        } else {
            line += console::cp437::AsciiStandIn(byte);
        }
    }
}

std::string_view Part(const std::string& entry, std::size_t start, std::size_t count) {
    if (start >= entry.size()) return {};
    return std::string_view(entry).substr(start, count);
}

}  // namespace

int ListEntries(const std::string& tail, bool utf8, std::FILE* out, std::FILE* err) {
    directory::Directory file;
    if (!Open(file, tail, err)) return 1;
    const auto last = static_cast<std::size_t>(std::min(file.usedCount, file.recordCount));
    for (std::size_t n = 1; n <= last && n < file.entries.size(); ++n) {
        const std::string& entry = file.entries[n];
        std::string line = std::to_string(n) + ": ";
        if (line.size() < kNumberColumns) line.insert(0, kNumberColumns - line.size(), ' ');
        const std::size_t columns = line.size() + Part(entry, 0, kNameBytes).size();
        AppendGlyphs(line, Part(entry, 0, kNameBytes), utf8);
        line.append(kScriptColumn - 1 - columns, ' ');
        AppendGlyphs(line, Part(entry, kScriptOffset, kScriptBytes), utf8);
        line.erase(line.find_last_not_of(' ') + 1);
        line += '\n';
        std::fputs(line.c_str(), out);
    }
    if (std::fflush(out) != 0) {
        std::fprintf(err, "maldrex: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int SortFile(const std::string& tail, std::FILE* err) {
    directory::Directory file;
    if (!Open(file, tail, err)) return 1;
    try {
        const std::string previous = file.image;
        commands::SortEntries(file.entries, directory::ArrangeLimit(file));
        directory::Join(file);
        directory::Save(file, previous);
    } catch (const base::ProgramError& failure) {
        return Fail(err, file, Reason(failure, file));
    } catch (const std::bad_alloc&) {
        return Fail(err, file, std::strerror(ENOMEM));
    }
    return 0;
}

}  // namespace driver
