// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <utility>

namespace base {

// An open file descriptor, closed once, when its owner goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
    ~UniqueFd() { Reset(); }
    // Leaves other at -1, so its destructor closes nothing and the descriptor keeps a single
    // owner.
    UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return descriptor_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    // Gives the descriptor up without closing it; closing becomes the caller's job.
    int Release() { return std::exchange(descriptor_, -1); }
    // Closes what is held, then takes descriptor, which must not be the open one already held:
    // that would be closed and kept.
    void Reset(int descriptor = -1) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = descriptor;
    }

  private:
    int descriptor_ = -1;
};

}  // namespace base
