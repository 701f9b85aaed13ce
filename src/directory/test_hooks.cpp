// SPDX-License-Identifier: MIT
#include "directory/test_hooks.hpp"

namespace directory {
namespace {

// Overrides assign into this one object, so references kept from CurrentHooks see them too.
TestHooks hooks;

}  // namespace

const TestHooks& CurrentHooks() {
    return hooks;
}

HooksOverride::HooksOverride(TestHooks replacing) : saved_(hooks) {
    hooks = replacing;
}

HooksOverride::~HooksOverride() {
    // Nested overrides must end in reverse order, or replaced hooks come back.
    hooks = saved_;
}

}  // namespace directory
