// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace console {

// value rounded to the nearest whole number, ties to even (2.5 -> 2), as the
// console rounds.
float RoundToEven(float value);

// A number as the console prints it: a blank or "-", up to 7 significant
// digits, no decimal point for whole values, then a blank (42 -> " 42 ").
std::string FormatNumber(float value);

// A number through a pattern of '#' digit places and literal text after them
// ("###: " with 1 -> "  1: "); a number too wide gets a leading "%".
std::string FormatUsing(std::string_view pattern, float value);

}  // namespace console
