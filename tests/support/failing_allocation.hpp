// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// Memory that runs out on demand, for the whole test binary: operator new
// fails for blocks of one size, as when the program's memory is used up and
// only small blocks are still to be had.

namespace testing_support {

// From now on, blocks of size bytes fail, after the first passing of them;
// size 0 lets every block through again.
void FailAllocationsOf(std::size_t size, int passing);

// While it lives, every block passes: for the test's own reads and checks.
class AllocationsPass {
  public:
    AllocationsPass();
    ~AllocationsPass();
    AllocationsPass(const AllocationsPass&) = delete;
    AllocationsPass& operator=(const AllocationsPass&) = delete;

  private:
    std::size_t size_;
};

}  // namespace testing_support
