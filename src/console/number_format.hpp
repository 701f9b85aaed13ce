#pragma once

#include <string>
#include <string_view>

namespace console {

// A number as the console prints it: a blank or "-", up to 7 significant
// digits, no decimal point for whole values, then a blank (42 -> " 42 ").
std::string FormatNumber(float value);

// A number through a pattern of '#' digit places and literal text after them
// ("###: " with 1 -> "  1: "); a number too wide gets a leading "%".
std::string FormatUsing(std::string_view pattern, float value);

}  // namespace console
