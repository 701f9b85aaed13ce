// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "directory/test_hooks.hpp"
#include "driver/driver.hpp"
#include "sample_directory.hpp"
#include "scripted_device.hpp"
#include "state/program_state.hpp"

namespace testing_support {

// A scratch folder of its own, removed with everything in it at the end.
class Scratch {
  public:
    // Where it is: in TMPDIR, or in memory (/dev/shm) where writes cost no
    // disk time, for tests that write many times over.
    enum class Where { kTemporary, kMemory };
    explicit Scratch(Where where = Where::kTemporary);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    std::string Put(const std::string& name, const std::string& bytes) const;
    std::string Get(const std::string& name) const;

  private:
    std::string root_;
};

// The whole program driven through a scripted console, until it ends or
// the keys run out.
struct Session {
    console::ScriptedDevice device;
    console::Console console{device};
    driver::RunResult result;
    bool ended = false;  // the program finished (rather than waiting for more keys)
    bool broke = false;  // a break key ended it

    void Run(const std::string& tail);
    std::string Row(int row) const { return console.RowText(0, row); }
};

// Program state over a directory held in memory, frame drawn and first page
// shown, for driving the screen and the commands directly.
struct ScreenFixture {
    explicit ScreenFixture(const std::string& image, const std::string& name = "VORNA.FON",
                           bool utf8 = true);
    console::ScriptedDevice device;
    console::Console console{device};
    state::ProgramState state{console};

    // Runs the command loop until the keys run out; false if Quit ended it.
    bool Loop();
    std::string Row(int row) const { return console.RowText(0, row); }
};

std::string MakeDirectory(int entries, int used = -1, int partial = 0, unsigned seed = 1);

// The code of the numbered error call throws, or 0.
int CodeOf(const std::function<void()>& call);

// Runs body in a child process as an unprivileged user; returns its exit code.
int RunAsNobody(const std::function<int()>& body);

// At the sync of a written file (the new file, or the file written in
// place): what is wrong with what descriptor holds, which must be the
// entries of original rearranged, each once ("" where nothing is); nothing
// at the other fault points.
std::optional<std::string> BrokenAtSync(directory::FaultPoint point, int descriptor,
                                        const std::string& original);

}  // namespace testing_support
