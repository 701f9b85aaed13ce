// SPDX-License-Identifier: MIT
// Arbitrary bytes as a directory file: load, split, the first page, the
// page keys, sort, and join back, all on the screen model.

#include <cstdint>
#include <string>

#include "base/error.hpp"
#include "commands/commands.hpp"
#include "console/keys.hpp"
#include "directory/directory.hpp"
#include "fuzz_support.hpp"
#include "screen/main_screen.hpp"
#include "scripted_device.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= 6 || size > 32700) return 0;
    const std::string original(reinterpret_cast<const char*>(data), size);
    console::ScriptedDevice device;
    console::Console console(device);
    state::ProgramState state(console);
    directory::Directory& file = state.file;
    try {
        directory::Adopt(file, original);
        screen::DrawFrame(state);
        directory::Split(file);
        screen::ShowFirstPage(state);
        namespace key = console::key;
        for (key::Scan scan : {key::kPgDn, key::kPgDn, key::kPgUp, key::kPgDn, key::kPgDn,
                               key::kPgDn, key::kHome, key::kPgUp})
            device.Extended(scan);
        try {
            commands::RunCommandLoop(state);
        } catch (const console::ScriptEnded&) {
        }
        directory::Join(file);
        if (file.image != original) std::abort();
        commands::SortEntries(file.entries, directory::ArrangeLimit(file));
        directory::Join(file);
        CheckIntact(file.image, original);
    } catch (const base::ProgramError&) {
        // A numbered error is the program's own way out; nothing crashed.
    }
    return 0;
}
