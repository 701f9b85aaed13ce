// SPDX-License-Identifier: MIT
#include "terminal/signals.hpp"

#include <fcntl.h>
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
    termios shell;
};

Prepared prepared;
volatile sig_atomic_t fullScreenOn = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
// The wait for a key reads and polls a copy of standard input, keys. A
// handler that wakes the wait puts in its place the read end of a pipe
// whose write end is closed, ended: a read or a poll about to begin, or
// a read begun and then restarted after the handler, finds the end of
// that pipe at once (one already waiting is cut short by the signal).
int keys = -1;
int ended = -1;
volatile sig_atomic_t keysTurnedAway = 0;

void Wake() {
    const int saved = errno;
    if (keys >= 0 && ::dup2(ended, keys) == keys) keysTurnedAway = 1;
    errno = saved;
}

// Writes what the terminal takes now and drops the rest: a handler never
// waits for a terminal that reads nothing.
void WriteWithoutWaiting(std::string_view bytes) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    WriteAll(bytes);
    if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// The modes first, at once (waiting for the output to drain could be
// for ever), then the strings.
void GiveTerminalBack() {
    if (!fullScreenOn) return;
    SetModes(TCSANOW, prepared.shell);
    WriteWithoutWaiting({prepared.leave, prepared.leaveLength});
}

// Every handler runs with the ending signals held, so that a second one
// cannot cut a restore short; calls it interrupts go on where that is safe.
void Handle(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int ending : base::kAsynchronousEndingSignals) sigaddset(&action.sa_mask, ending);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

// Gives the terminal back, then dies of the same signal, which the mask
// lets through once the handler returns.
void OnFatal(int signal) {
    GiveTerminalBack();
    Handle(signal, SIG_DFL);
    ::raise(signal);
}

// A stop sent from outside (SIGTSTP): the terminal given back, the process
// stopped here and now, its handler put back for the next.
void OnStop(int) {
    const int saved = errno;
    GiveTerminalBack();
    Handle(SIGTSTP, SIG_DFL);
    // The signal is held while its handler runs: let it through so that the
    // stop happens here and now.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Running again: the SIGCONT that woke the program has asked the loop
    // to take the terminal back.
    Handle(SIGTSTP, OnStop);
    errno = saved;
}

void OnResize(int) {
    resized = 1;
    Wake();
}

// Every continue, after a stop of any kind (Ctrl-Z, SIGTSTP, or a SIGSTOP
// the program never saw): the loop takes the terminal again.
void OnContinue(int) {
    continued = 1;
    Wake();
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

bool SetModes(int when, const termios& modes) {
    while (::tcsetattr(STDIN_FILENO, when, &modes) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool GetModes(termios& modes) {
    while (::tcgetattr(STDIN_FILENO, &modes) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void Install() {
    // The descriptors first: a handler may turn the keys away from the
    // moment it is in.
    if (keys < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            ::close(ends[1]);
            ended = ends[0];
            keys = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
            if (keys < 0) ::close(ended);
        }
    }
    for (int signal : base::kAsynchronousEndingSignals) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        if (!IgnoredAtStart(signal)) Handle(signal, OnFatal);
    }
    for (int signal : base::kCrashSignals) Handle(signal, OnFatal);
    Handle(SIGTSTP, OnStop);
    Handle(SIGWINCH, OnResize);
    Handle(SIGCONT, OnContinue);
}

void GiveBack() {
    GiveTerminalBack();
    ClearFullScreen();
}

int KeyDescriptor() {
    return keys;
}

bool TakeKeysBack() {
    if (!keysTurnedAway) return false;
    // A wake between the two leaves the flag set and standard input in
    // place: the next wait is cut short for nothing, and no wake is missed.
    keysTurnedAway = 0;
    while (::dup2(STDIN_FILENO, keys) < 0 && errno == EINTR) {
    }
    return true;
}

void SetFullScreen(const std::string& leave, const termios& shell) {
    fullScreenOn = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Copy(leave, prepared.leave, prepared.leaveLength);
    prepared.shell = shell;
    // The handlers must see the strings whole before they see the flag.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fullScreenOn = 1;
}

void ClearFullScreen() {
    fullScreenOn = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool Waiting() {
    return continued != 0 || resized != 0;
}

bool TakeContinue() {
    if (!continued) return false;
    continued = 0;
    return true;
}

bool TakeResize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

// The whole job stops, as it would for a Ctrl-Z the terminal turned into a signal.
bool Suspend() {
    // A session's leader (started by exec, xterm -e, a tmux pane) is in a
    // process group the kernel calls orphaned: it throws the stop away.
    if (::getsid(0) == ::getpid()) return false;
    // The terminal is given back first and the job stopped with the default
    // action, not through OnStop: the shell may see the rest of the job stop
    // and send its continue before a handler here had stopped this process,
    // which would then stay stopped. A continue that comes before the stop
    // takes effect cancels it instead.
    GiveTerminalBack();
    Handle(SIGTSTP, SIG_DFL);
    continued = 0;
    ::kill(0, SIGTSTP);
    Handle(SIGTSTP, OnStop);
    // Stopped, the program runs again only after a continue, whose handler
    // has run by now. None came: the stop was thrown away (a group orphaned
    // some other way), and the terminal is taken back as after a stop.
    if (continued) return true;
    continued = 1;
    return false;
}

}  // namespace terminal::signals
