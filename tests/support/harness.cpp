// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/error.hpp"
#include "commands/commands.hpp"
#include "screen/main_screen.hpp"

namespace testing_support {
namespace {

// The screen takes a character's width from wcwidth in the user's locale,
// as terminals do: the tests' user speaks UTF-8.
[[maybe_unused]] const bool kUtf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

}  // namespace

Scratch::Scratch(Where where) {
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    // A folder in memory, where there is one that can be written.
    if (where == Where::kMemory && ::access("/dev/shm", W_OK | X_OK) == 0) parent = "/dev/shm";
    // mkdtemp writes the folder's real name over the X's in place, so pattern itself is the path
    // afterwards.
    std::string pattern = (parent / "maldrex-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        // The access check does not promise that a folder can be made there, so a failure is tried
        // once more in the ordinary temporary folder, with a fresh pattern.
        pattern = (std::filesystem::temp_directory_path() / "maldrex-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    }
    root_ = pattern;
    // mkdtemp gives the folder mode 0700; 0755 lets another user, such as the one RunAsNobody
    // switches to, enter and read it but not write.
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
}

Scratch::~Scratch() {
    // With an error_code a failed removal is passed over instead of being thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string Scratch::Put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
}

std::string Scratch::Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A script that runs dry surfaces here as ScriptEnded, thrown by the device from within
// driver::Run; result then keeps its earlier value. A break key sets broke and leaves ended as it
// was.
void Session::Run(const std::string& tail) {
    try {
        result = driver::Run(console, tail);
        ended = true;
    } catch (const console::ScriptEnded&) {
        ended = false;
    } catch (const console::BreakKey&) {
        broke = true;
    }
}

ScreenFixture::ScreenFixture(const std::string& image, const std::string& name, bool utf8) {
    // Set before the first drawing, so that the frame is already drawn for the right kind of
    // terminal.
    device.utf8 = utf8;
    directory::Directory& file = state.file;
    file.fileName = name;
    directory::Adopt(file, image);
    screen::DrawFrame(state);
    directory::Split(file);
    screen::ShowFirstPage(state);
}

bool ScreenFixture::Loop() {
    try {
        commands::RunCommandLoop(state);
        return false;
    } catch (const console::ScriptEnded&) {
        return true;
    }
}

std::string MakeDirectory(int entries, int used, int partial, unsigned seed) {
    sample::Options options;
    options.entries = entries;
    options.used = used;
    options.partial = partial;
    options.seed = seed;
    return sample::MakeDirectory(options);
}

// Only a base::ProgramError is turned into a number; any other exception goes on to the caller.
int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const base::ProgramError& error) {
        return error.code;
    }
    return 0;
}

int RunAsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. Exit code 99 means the switch failed. When the tests do not run as root, body
        // runs as the current user.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives 128 plus the signal's number, as shells report it: signal
    // 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> BrokenAtSync(directory::FaultPoint point, int descriptor,
                                        const std::string& original) {
    if (point != directory::FaultPoint::kSyncNew && point != directory::FaultPoint::kSyncInPlace) {
        return std::nullopt;
    }
    std::string now(original.size(), '\0');
    // pread leaves the descriptor's own position where it is, so the check does not disturb a
    // writer that is still using it.
    if (::pread(descriptor, now.data(), now.size(), 0) != static_cast<ssize_t>(now.size())) {
        return std::string("shorter than the file");
    }
    return sample::Rearranged(now, original);
}

}  // namespace testing_support
