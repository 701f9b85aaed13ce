#pragma once

#include <string_view>

namespace driver {

// The text that --help, -h and --version print, or null when the tail is
// a file name. Only the exact tails count: ./--help is a file.
const char* OptionText(std::string_view tail);

}  // namespace driver
