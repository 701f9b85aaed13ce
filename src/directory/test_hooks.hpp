// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

// The seam where tests and fuzzers reach into loading and writing: faults
// to inject at the calls whose failure changes the way a load or a write
// goes, the syncs to skip, a look at each folder the walk enters. The
// program itself never changes them.

namespace directory {

// The calls of a load or a write whose failure changes the way it goes,
// where a test may make them fail.
enum class FaultPoint {
    kOpenFolder,  // at load: the folder held for the run
    kReadBack,    // the check that the file is still the one loaded
    kMakeUnnamed,
    kMakeNamed,
    kCopyFlags,
    kWriteNew,
    kCopyOwnerAndMode,
    kSyncNew,
    kLink,
    kRename,
    kSyncFolder,
    kWriteInPlace,
    kSyncInPlace,
};

// How long W waits for a lock another program holds, as the program has it.
inline constexpr int kLockPatienceMs = 2000;

struct TestHooks {
    ssize_t (*pwrite)(int, const void*, size_t, off_t) = ::pwrite;
    // Asked before each fault point's call with the descriptor it acts on:
    // an errno fails the call with it, 0 lets it run.
    int (*fault)(FaultPoint, int descriptor) = nullptr;
    // The syncs of a written file and of its folder: tests that have no
    // need of the disk skip them.
    int (*sync)(int) = ::fdatasync;
    int (*syncFolder)(int) = ::fsync;
    // How long a lock another program holds is waited for.
    int lockPatienceMs = kLockPatienceMs;
    // Told each folder the walk of the path enters, by the path walked so
    // far, before the next part is looked up in it: tests change the path there.
    void (*enteredFolder)(const std::string& walked) = nullptr;
};

// The hooks in place: the program's own calls unless a test has put others.
const TestHooks& CurrentHooks();

// Runs the call at a fault point, one that gives 0 or an errno; an injected fault fails
// it without making the call.
template <typename Call>
int AtFaultPoint(FaultPoint point, int descriptor, Call call) {
    if (const auto fault = CurrentHooks().fault) {
        if (const int error = fault(point, descriptor)) return error;
    }
    return call();
}

// Puts calls in place, and the ones it replaced back when it goes.
class HooksOverride {
  public:
    explicit HooksOverride(TestHooks replacing);
    ~HooksOverride();
    HooksOverride(const HooksOverride&) = delete;
    HooksOverride& operator=(const HooksOverride&) = delete;

  private:
    TestHooks saved_;
};

}  // namespace directory
