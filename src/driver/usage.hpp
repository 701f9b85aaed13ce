// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The program's arguments as GNU tools take them: options first, then the
// file name; --help and --version print their texts.

namespace driver {

struct Invocation {
    enum class Mode { kRun, kHelp, kVersion, kList, kSort, kCheck, kUnknownOption, kNotCombined };
    Mode mode = Mode::kRun;
    // The file name part, its words joined by single blanks as the command
    // tail always was; for kUnknownOption, the option refused; for
    // kNotCombined, the two options, the second in files.
    std::string tail;
    // The same words one by one: in --list and --sort each is one file.
    std::vector<std::string> files;
};

// arguments: argv without the program's name. A word that begins with '-'
// before the file name is an option; "--" ends them.
Invocation ParseArguments(const std::vector<std::string>& arguments);

const char* UsageText();
const char* VersionText();

}  // namespace driver
