// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <string>

// The program's one way to fail: a numbered error, caught only by the error
// report, which shows the code with the step it happened in.

namespace base {

struct ProgramError {
    int code;
    int error = 0;  // the errno behind it, where there is one
    // What went wrong where no errno tells, given where it was thrown.
    std::string why = {};

    // The failure in a few words, for the reason line and the prompt line.
    std::string Reason() const {
        if (error != 0) return std::strerror(error);
        if (!why.empty()) return why;
        return "error " + std::to_string(code);
    }
};

// Error codes the program raises.
namespace code {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace code

}  // namespace base
