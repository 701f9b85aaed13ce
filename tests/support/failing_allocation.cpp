// SPDX-License-Identifier: MIT
#include "failing_allocation.hpp"

#include <cstdlib>
#include <new>

namespace testing_support {
namespace {

// Replaces the program's global operator new and delete with ones over malloc and free, and makes
// blocks of one chosen size throw std::bad_alloc once a set number of them have passed. The size
// and the countdown are globals that both sides share.
std::size_t failingSize = 0;
int passingLeft = 0;

bool Fails(std::size_t size) {
    if (failingSize == 0 || size != failingSize) return false;
    if (passingLeft == 0) return true;
    --passingLeft;
    return false;
}

}  // namespace

void FailAllocationsOf(std::size_t size, int passing) {
    failingSize = size;
    passingLeft = passing;
}

// Size 0 turns the failing off; passingLeft is left alone, so the countdown goes on where it stood
// once the destructor puts the size back.
AllocationsPass::AllocationsPass() : size_(failingSize) {
    failingSize = 0;
}

AllocationsPass::~AllocationsPass() {
    failingSize = size_;
}

}  // namespace testing_support

void* operator new(std::size_t size) {
    if (testing_support::Fails(size)) throw std::bad_alloc();
    // malloc may answer a request for 0 bytes with null, which would pass for memory running out.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
