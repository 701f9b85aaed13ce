#include "terminal/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/ending_signals.hpp"

namespace terminal::signals {
namespace {

constexpr std::size_t kSequenceRoom = 512;

// Prepared for the handlers while the full screen is on.
struct Prepared {
    char leave[kSequenceRoom];
    std::size_t leaveLength;
    char enter[kSequenceRoom];
    std::size_t enterLength;
    termios shell;
    termios program;
};

Prepared prepared;
volatile sig_atomic_t fullScreenOn = 0;
volatile sig_atomic_t redrawRequested = 0;
volatile sig_atomic_t resized = 0;

void GiveTerminalBack() {
    if (!fullScreenOn) return;
    WriteAll({prepared.leave, prepared.leaveLength});
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &prepared.shell);
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Gives the terminal back, then dies of the same signal.
void OnFatal(int signal) {
    GiveTerminalBack();
    Install(signal, SIG_DFL);
    ::raise(signal);
}

void OnStop(int);

// Running again after a stop: the full screen back, and a redraw asked for.
void TakeTerminalAgain() {
    Install(SIGTSTP, OnStop);
    if (fullScreenOn) {
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &prepared.program);
        WriteAll({prepared.enter, prepared.enterLength});
        redrawRequested = 1;
    }
}

// A stop sent from outside.
void OnStop(int) {
    const int saved = errno;
    GiveTerminalBack();
    Install(SIGTSTP, SIG_DFL);
    // The signal is held while its handler runs: let it through so that the
    // stop happens here and now.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    TakeTerminalAgain();
    errno = saved;
}

void OnResize(int) {
    resized = 1;
}

void Copy(const std::string& text, char* buffer, std::size_t& length) {
    length = text.size() < kSequenceRoom ? text.size() : kSequenceRoom;
    std::memcpy(buffer, text.data(), length);
}

bool IgnoredAtStart(int signal) {
    struct sigaction current;
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void Install() {
    for (int signal : base::kAsynchronousEndingSignals) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        if (!IgnoredAtStart(signal)) Install(signal, OnFatal);
    }
    for (int signal : base::kCrashSignals) Install(signal, OnFatal);
    Install(SIGTSTP, OnStop);
    Install(SIGWINCH, OnResize);
    Install(SIGXFSZ, SIG_IGN);
}

void SetFullScreen(const std::string& leave, const std::string& enter, const termios& shell,
                   const termios& program) {
    fullScreenOn = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Copy(leave, prepared.leave, prepared.leaveLength);
    Copy(enter, prepared.enter, prepared.enterLength);
    prepared.shell = shell;
    prepared.program = program;
    // The handlers must see the strings whole before they see the flag.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fullScreenOn = 1;
}

void ClearFullScreen() {
    fullScreenOn = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool TakeRedrawRequest() {
    if (!redrawRequested) return false;
    redrawRequested = 0;
    return true;
}

bool TakeResize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

// The whole job stops, as it would for a Ctrl-Z the terminal turned into a signal.
void Suspend() {
    // The terminal is given back first and the job stopped with the default
    // action, not through OnStop: the shell may see the rest of the job stop
    // and send its continue before a handler here had stopped this process,
    // which would then stay stopped. A continue that comes before the stop
    // takes effect cancels it instead.
    GiveTerminalBack();
    Install(SIGTSTP, SIG_DFL);
    ::kill(0, SIGTSTP);
    TakeTerminalAgain();
}

}  // namespace terminal::signals
