// SPDX-License-Identifier: MIT
// Arbitrary bytes as keys typed into the whole program, running on a
// generated directory file; after every write the file on disk must hold
// the same entries.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "directory/save.hpp"
#include "directory/test_hooks.hpp"
#include "driver/driver.hpp"
#include "fuzz_support.hpp"
#include "harness.hpp"
#include "sample_directory.hpp"
#include "scripted_device.hpp"

namespace {

std::string original;

// Before each sync, the written file holds every entry once.
int CheckingSync(directory::FaultPoint step, int descriptor) {
    const auto broken = testing_support::BrokenAtSync(step, descriptor, original);
    if (broken && !broken->empty()) {
        std::fprintf(stderr, "broken property: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}

// The folder every run writes in, made once and removed at exit.
std::string folder;
std::string path;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// One input byte as one key: printable bytes, Enter, Esc and Backspace as
// themselves, other control bytes as Enter, high bytes as extended keys, and
// the top three as a break key.
void AddKey(console::ScriptedDevice& device, std::uint8_t byte) {
    namespace key = console::key;
    static const key::Scan kScans[] = {key::kHome,  key::kUp,  key::kPgUp, key::kLeft,
                                       key::kRight, key::kEnd, key::kDown, key::kPgDn,
                                       key::kIns,   key::kDel, key::kF1,   key::kF12};
    if (byte >= 0x20 && byte < 0x7F) {
        device.Type(std::string(1, static_cast<char>(byte)));
    } else if (byte == '\r' || byte == 0x1B || byte == '\b') {
        device.Type(std::string(1, static_cast<char>(byte)));
    } else if (byte < 0x20 || byte == 0x7F) {
        device.Type("\r");
    } else if (byte < 0xF0) {
        device.Extended(kScans[byte % (sizeof kScans / sizeof kScans[0])]);
    } else if (byte < 0xFD) {
        device.Type(std::string(1, static_cast<char>(byte)));
    } else {
        device.Break();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "maldrex-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    path = folder + "/VORNA.FON";
    std::atexit(RemoveFolder);
    // Lives for the whole run: the checks stay in place until the end.
    static const directory::HooksOverride checking({::pwrite, CheckingSync});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    sample::Options options;
    options.entries = data[0] % 45;
    options.used =
        data[1] % 3 == 0 ? options.entries + data[1] % 7 : data[1] % (options.entries + 1);
    if (options.used > 255) options.used = 255;
    options.partial = data[2] % 4 == 0 ? data[2] % 86 : 0;
    if (data[2] % 5 == 0) options.empty = {1, 4, 9};
    if (data[2] % 7 == 0) options.blank = {2, 5};
    original = sample::MakeDirectory(options);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }
    console::ScriptedDevice device;
    console::Console console(device);
    for (std::size_t i = 3; i < size; ++i) AddKey(device, data[i]);
    device.Type("wq");
    try {
        driver::Run(console, path);
    } catch (const console::ScriptEnded&) {
    } catch (const console::BreakKey&) {
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    CheckIntact(now.str(), original);
    return 0;
}
