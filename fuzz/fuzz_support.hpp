// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What every fuzz target checks: a file as written must hold the original
// whole-slot entries in some order, with its length, header and short last
// slot unchanged. Aborts when it does not.
void CheckIntact(const std::string& now, const std::string& original);
