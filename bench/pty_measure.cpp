// Runs a program in a pseudo-terminal of 80 x 25 and measures it from the
// outside, as a user's terminal sees it:
//
//   pty_measure bytes MALDREX FOLDER
//       bytes sent for start-up, PgDn, PgUp, Sort, Write and Quit
//   pty_measure startup MALDREX MINIMAL FOLDER RUNS
//       wall time and peak memory of start, first page and Quit, beside a
//       minimal curses program, run alternately
//
// Prints rows "name|value|unit|goal" for bench/run.sh to put in its table.

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    int master = -1;
    pid_t pid = -1;
};

Child Spawn(const char* program, const char* folder) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    Child child;
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid < 0) {
        std::perror("forkpty");
        std::exit(2);
    }
    if (child.pid == 0) {
        if (::chdir(folder) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Reads until the program has been quiet for quietMs; returns the bytes read.
// eof is set when the terminal closed (the program ended).
std::size_t ReadUntilQuiet(int master, int quietMs, bool& eof) {
    std::size_t total = 0;
    char buffer[4096];
    eof = false;
    for (;;) {
        pollfd watch{master, POLLIN, 0};
        const int ready = ::poll(&watch, 1, quietMs);
        if (ready == 0) return total;
        if (ready < 0) continue;
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0) {
            eof = true;
            return total;
        }
        total += static_cast<std::size_t>(count);
    }
}

void Send(int master, const char* keys) {
    if (::write(master, keys, std::strlen(keys)) < 0) std::perror("write");
}

void Row(const char* name, double value, const char* unit, const char* goal) {
    std::printf("%s|%.6g|%s|%s\n", name, value, unit, goal);
}

int Bytes(const char* program, const char* folder) {
    Child child = Spawn(program, folder);
    bool eof = false;
    const std::size_t start = ReadUntilQuiet(child.master, 300, eof);
    struct Step {
        const char* name;
        const char* keys;
    };
    const Step steps[] = {{"bytes: PgDn (17 entries)", "\x1B[6~"},
                          {"bytes: PgUp (17 entries)", "\x1B[5~"},
                          {"bytes: PgDn again", "\x1B[6~"},
                          {"bytes: Home", "\x1B[1~"},
                          {"bytes: Sort redraw", "s"},
                          {"bytes: Write redraw", "w"},
                          {"bytes: Quit", "q"}};
    char goal[64];
    std::snprintf(goal, sizeof goal, "%.2f s at 9600 baud", static_cast<double>(start) * 10 / 9600);
    Row("bytes: start-up to first page", static_cast<double>(start), "bytes", goal);
    for (const Step& step : steps) {
        Send(child.master, step.keys);
        const std::size_t count = ReadUntilQuiet(child.master, 300, eof);
        const double seconds = static_cast<double>(count) * 10 / 9600;
        const bool flip = std::strstr(step.name, "PgDn") || std::strstr(step.name, "PgUp");
        if (flip) {
            std::snprintf(goal, sizeof goal, "<= 2000 (%.2f s at 9600 baud): %s", seconds,
                          count <= 2000 ? "met" : "MISSED");
        } else {
            std::snprintf(goal, sizeof goal, "%.2f s at 9600 baud", seconds);
        }
        Row(step.name, static_cast<double>(count), "bytes", goal);
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.master);
    return 0;
}

struct Measure {
    double seconds;
    long maxRssKiB;
};

// One run from start to end with Q typed ahead.
Measure RunOnce(const char* program, const char* folder) {
    const auto begin = Clock::now();
    Child child = Spawn(program, folder);
    Send(child.master, "q");
    bool eof = false;
    while (!eof) ReadUntilQuiet(child.master, 2000, eof);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    const auto end = Clock::now();
    ::close(child.master);
    return {std::chrono::duration<double>(end - begin).count(), usage.ru_maxrss};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Startup(const char* program, const char* minimal, const char* folder, int runs) {
    std::vector<double> ours, theirs;
    long oursRss = 0, theirsRss = 0;
    for (int i = 0; i < runs; ++i) {
        const Measure a = RunOnce(program, folder);
        const Measure b = RunOnce(minimal, folder);
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        oursRss = std::max(oursRss, a.maxRssKiB);
        theirsRss = std::max(theirsRss, b.maxRssKiB);
    }
    const double ratio = Median(ours) / Median(theirs);
    char goal[96];
    Row("start-up: maldrex median", Median(ours) * 1000, "ms", "");
    Row("start-up: minimal curses median", Median(theirs) * 1000, "ms", "");
    std::snprintf(goal, sizeof goal, "<= 1.2: %s", ratio <= 1.2 ? "met" : "MISSED");
    Row("start-up: time ratio", ratio, "x", goal);
    Row("start-up: maldrex peak memory", static_cast<double>(oursRss), "KiB", "");
    Row("start-up: minimal curses peak memory", static_cast<double>(theirsRss), "KiB", "");
    std::snprintf(goal, sizeof goal, "<= 1024 KiB above: %s",
                  oursRss - theirsRss <= 1024 ? "met" : "MISSED");
    Row("start-up: memory above minimal", static_cast<double>(oursRss - theirsRss), "KiB", goal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "bytes") == 0) return Bytes(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "startup") == 0) {
        return Startup(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    }
    std::fprintf(stderr,
                 "usage: pty_measure bytes MALDREX FOLDER\n"
                 "       pty_measure startup MALDREX MINIMAL FOLDER RUNS\n");
    return 2;
}
