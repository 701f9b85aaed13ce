// SPDX-License-Identifier: MIT
// Runs a program in a pseudo-terminal of 80 x 25 and measures it from the
// outside, as a user's terminal sees it:
//
//   pty_measure latency NAME PROGRAM FOLDER ROUNDS KEY1 KEY2
//       the median time from a key written to the last byte of its frame,
//       each key after 30 ms of quiet (the program's pages cold again, as
//       a user's keys find them)
//   pty_measure latency-alternated NAME PROGRAM OTHER OTHER_NAME FOLDER ROUNDS KEY1 KEY2
//       the same for two programs a key at a time in turn, and their ratio;
//       first what PROGRAM sends for each key is left in FOLDER as flip-1
//       and flip-2, for OTHER (replay_frames) to send back; "awake" after
//       the keys keeps the two programs' CPUs from going idle between keys
//       (a spinner of the lowest priority on each), to tell the cost of
//       waking cold apart from the work a key
//   pty_measure startup MALDREX REFERENCE LABEL FOLDER RUNS goal|-
//       wall time and peak memory of start, first page and Quit, beside a
//       reference program, run alternately; "goal" adds the 1.10 goal
//
// Prints rows "name|value|unit|goal" for bench/run.sh to put in its table.

#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Where the latency is measured, the measurer and each program keep a CPU
// of their own, as a terminal and the program in it would: otherwise where
// the scheduler happens to put them moves the medians by half. -1 where
// there are too few CPUs; the next child takes the next one.
int childCpu = -1;
int lastCpu = -1;

// The CPU time another process has spent, user and system.
double CpuSeconds(pid_t pid) {
    clockid_t clock{};
    timespec spent{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &spent) != 0) return 0;
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

// This process on cpu alone.
void PinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// Key to screen over the bare replay of the same bytes, cold and awake.
constexpr double kLatencyGoal = 1.10;

// Alternated programs are started afresh and swap their CPUs every block of
// this many rounds: on a virtual machine one CPU may be much slower to wake
// than another (the same program measured 1.0 to 1.9 x the replay by where
// the two were put), and each median then holds both alike. The ratio is
// also given block by block.
constexpr std::size_t kBlock = 100;

void PlaceApart() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return;
    int found[3] = {-1, -1, -1};
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 3; ++cpu) {
        if (CPU_ISSET(cpu, &set)) found[n++] = cpu;
    }
    PinTo(found[0]);
    childCpu = found[1];
    lastCpu = found[2] >= 0 ? found[2] : found[1];
}

struct Child {
    int master = -1;
    pid_t pid = -1;
};

// The programs run in the folder: their paths must not depend on where
// this one was started.
std::string Absolute(const char* path) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) {
        std::perror(path);
        std::exit(2);
    }
    return resolved;
}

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
    const int cpu = childCpu;
    if (childCpu >= 0 && lastCpu >= 0) childCpu = lastCpu;
    if (child.pid == 0) {
        if (cpu >= 0) PinTo(cpu);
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
// last, when given, is set to when the last bytes came.
std::size_t ReadUntilQuiet(int master, int quietMs, bool& eof, Clock::time_point* last = nullptr) {
    std::size_t total = 0;
    char buffer[65536];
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
        if (last != nullptr) *last = Clock::now();
    }
}

// The same without sleeping: the measurer spins, so that its own waking
// is not timed (after an idle pause a poll's wake-up costs more than the
// frame itself on some machines).
std::size_t SpinUntilQuiet(int master, int quietMs, bool& eof, Clock::time_point* last) {
    std::size_t total = 0;
    char buffer[65536];
    eof = false;
    auto heard = Clock::now();
    while (Clock::now() - heard < std::chrono::milliseconds(quietMs)) {
        pollfd watch{master, POLLIN, 0};
        if (::poll(&watch, 1, 0) <= 0) continue;
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0) {
            eof = true;
            return total;
        }
        total += static_cast<std::size_t>(count);
        heard = Clock::now();
        if (last != nullptr) *last = heard;
    }
    return total;
}

// The bytes the program sends until it has been quiet for quietMs.
std::string Collect(int master, int quietMs, bool& eof) {
    std::string bytes;
    char buffer[65536];
    eof = false;
    for (;;) {
        pollfd watch{master, POLLIN, 0};
        const int ready = ::poll(&watch, 1, quietMs);
        if (ready == 0) return bytes;
        if (ready < 0) continue;
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0) {
            eof = true;
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

void Save(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::fclose(file);
}

void Send(int master, const char* keys) {
    if (::write(master, keys, std::strlen(keys)) < 0) std::perror("write");
}

void Row(const char* name, double value, const char* unit, const char* goal) {
    std::printf("%s|%.6g|%s|%s\n", name, value, unit, goal);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Microseconds from a key written to the pty to the last byte of the frame
// it brings, the median of rounds; the keys alternate between two.
int Latency(const char* name, const char* program, const char* folder, int rounds,
            const char* first, const char* second) {
    Child child = Spawn(program, folder);
    bool eof = false;
    ReadUntilQuiet(child.master, 500, eof);
    std::vector<double> times;
    for (int i = 0; i < rounds && !eof; ++i) {
        const auto sent = Clock::now();
        Send(child.master, i % 2 == 0 ? first : second);
        auto last = sent;
        SpinUntilQuiet(child.master, 30, eof, &last);
        times.push_back(std::chrono::duration<double, std::micro>(last - sent).count());
    }
    Send(child.master, "q");
    ReadUntilQuiet(child.master, 300, eof);
    ::kill(child.pid, SIGTERM);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.master);
    Row(name, times.empty() ? 0 : Median(times), "us", "median, key written to last byte");
    return 0;
}

// A process that spins on cpu at the lowest priority, which any program
// there preempts at once: the CPU never idles, so its caches and branch
// predictors stay as the last key left them.
pid_t SpinOn(int cpu) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Never left spinning: it ends with the measurer, however that ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    PinTo(cpu);
    const sched_param none{};
    if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0) ::_exit(1);
    for (;;) {
    }
}

// Ends a program the measure started.
void Stop(Child& child) {
    Send(child.master, "q");
    ::kill(child.pid, SIGTERM);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.master);
}

// The same, for two programs a key at a time in turn, so that both see the
// machine as it is at the moment: the program and the replay of its bytes.
// Each block of rounds has a pair of its own, started afresh: a process
// keeps for its life where its memory happens to lie, and on a virtual
// machine that alone moved one run of the same program 0.9 to 1.2 x
// another's; over blocks of fresh pairs the medians hold many placements.
int LatencyAlternated(const char* name, const char* program, const char* other,
                      const char* otherName, const char* folder, int rounds, const char* first,
                      const char* second, bool awake) {
    // Each of the two keeps a CPU of its own (where there are enough);
    // they swap CPUs from one block to the next.
    const int cpus[2] = {childCpu, lastCpu};
    bool eof = false;
    // What the program sends for each key once it is in its steady round
    // (the second round: the first may set the pen or the cursor), for the
    // replay to send back.
    {
        Child recorder = Spawn(program, folder);
        ReadUntilQuiet(recorder.master, 500, eof);
        for (int round = 0; round < 2 && !eof; ++round) {
            for (const auto& [key, file] :
                 {std::pair{first, "flip-1"}, std::pair{second, "flip-2"}}) {
                Send(recorder.master, key);
                const std::string bytes = Collect(recorder.master, 300, eof);
                if (round == 1) Save(std::string(folder) + "/" + file, bytes);
            }
        }
        Stop(recorder);
    }
    std::vector<pid_t> spinners;
    for (int k = 0; k < 2 && awake; ++k) {
        const pid_t spinner = cpus[k] >= 0 ? SpinOn(cpus[k]) : -1;
        // Not a failed fork's -1: kill(-1) would reach every process.
        if (spinner > 0) spinners.push_back(spinner);
    }
    std::vector<double> times[2];
    double cpuSpent[2] = {0, 0};
    for (int from = 0; from < rounds && !eof; from += static_cast<int>(kBlock)) {
        const int swap = from / static_cast<int>(kBlock) % 2;
        Child children[2];
        for (int k = 0; k < 2; ++k) {
            childCpu = cpus[k == 0 ? swap : 1 - swap];
            children[k] = Spawn(k == 0 ? program : other, folder);
            ReadUntilQuiet(children[k].master, 500, eof);
        }
        const double cpuBefore[2] = {CpuSeconds(children[0].pid), CpuSeconds(children[1].pid)};
        const int until = std::min(rounds, from + static_cast<int>(kBlock));
        for (int i = from; i < until && !eof; ++i) {
            for (int k = 0; k < 2 && !eof; ++k) {
                const auto sent = Clock::now();
                Send(children[k].master, i % 2 == 0 ? first : second);
                auto last = sent;
                SpinUntilQuiet(children[k].master, 30, eof, &last);
                times[k].push_back(std::chrono::duration<double, std::micro>(last - sent).count());
            }
        }
        for (int k = 0; k < 2; ++k) {
            cpuSpent[k] += CpuSeconds(children[k].pid) - cpuBefore[k];
            Stop(children[k]);
        }
    }
    childCpu = cpus[0];
    double cpuPerKey[2];
    for (int k = 0; k < 2; ++k) {
        const auto keys = static_cast<double>(std::max<std::size_t>(times[k].size(), 1));
        cpuPerKey[k] = cpuSpent[k] * 1e6 / keys;
    }
    for (const pid_t spinner : spinners) {
        ::kill(spinner, SIGKILL);
        ::waitpid(spinner, nullptr, 0);
    }
    const double ours = times[0].empty() ? 0 : Median(times[0]);
    const double floor = times[1].empty() ? 0 : Median(times[1]);
    Row(name, ours, "us",
        childCpu >= 0 ? "median, key written to last byte; alternated with the replay; "
                        "measurer and program on CPUs of their own"
                      : "median, key written to last byte; alternated with the replay");
    Row(otherName, floor, "us", "median, key written to last byte");
    // Who is measured, by the program's name: maldrex, or a peer beside it.
    std::string who = program;
    who = who.substr(who.rfind('/') + 1);
    char note[64];
    const double ratio = floor > 0 ? ours / floor : 0;
    const char* verdict = ratio <= 0              ? "no measure"
                          : ratio <= kLatencyGoal ? (awake ? "within" : "met")
                                                  : "MISSED";
    if (who != "maldrex") {
        std::snprintf(note, sizeof note, "a peer: no goal");
    } else {
        std::snprintf(note, sizeof note,
                      awake ? "goal <= %.2f (CPUs awake): %s" : "goal <= %.2f: %s", kLatencyGoal,
                      verdict);
    }
    const std::string prefix = awake ? "latency, CPUs awake: " : "latency: ";
    Row((prefix + who + " over its replay").c_str(), ratio, "x", note);
    // The same ratio over blocks of rounds: how far the machine's wake-ups
    // and the CPUs' swaps move it within one run.
    double lowest = 0;
    double highest = 0;
    std::size_t blocks = 0;
    for (std::size_t from = 0; from + kBlock <= times[1].size(); from += kBlock, ++blocks) {
        const auto part = [&](const std::vector<double>& all) {
            return Median({all.begin() + static_cast<std::ptrdiff_t>(from),
                           all.begin() + static_cast<std::ptrdiff_t>(from + kBlock)});
        };
        const double block = part(times[0]) / part(times[1]);
        lowest = blocks == 0 ? block : std::min(lowest, block);
        highest = blocks == 0 ? block : std::max(highest, block);
    }
    if (blocks > 1) {
        char spread[96];
        std::snprintf(spread, sizeof spread,
                      "lowest %.2f, highest %.2f, over %zu blocks of %zu keys", lowest, highest,
                      blocks, kBlock);
        Row((prefix + who + " over its replay, block by block").c_str(), highest, "x", spread);
    }
    Row((prefix + who + "'s own time a key").c_str(), ours - floor, "us",
        "the median less the replay's: reading the key, the frame, the write");
    // The CPU each spends a key, which the wake-ups move less than the
    // medians (it still follows how fast the machine is at the time).
    Row((prefix + who + "'s CPU a key").c_str(), cpuPerKey[0], "us",
        "user and system time over the rounds");
    Row((prefix + "the replay of " + who + "'s bytes: CPU a key").c_str(), cpuPerKey[1], "us",
        "user and system time over the rounds");
    return 0;
}

struct Measure {
    double seconds;  // from the start to the last byte of the first whole frame
    long maxRssKiB;
};

// One run: started, its first frame read whole (up to the last byte before
// the output goes quiet), then Q. A Q typed ahead would end maldrex before
// it drew anything, and time no frame at all.
Measure RunOnce(const char* program, const char* folder) {
    const auto begin = Clock::now();
    Child child = Spawn(program, folder);
    bool eof = false;
    auto last = begin;
    ReadUntilQuiet(child.master, 100, eof, &last);
    Send(child.master, "q");
    while (!eof) ReadUntilQuiet(child.master, 2000, eof);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    ::close(child.master);
    return {std::chrono::duration<double>(last - begin).count(), usage.ru_maxrss};
}

// Start to the first whole frame, alternately with the reference, runs times each.
int Startup(const char* program, const char* reference, const char* label, const char* folder,
            int runs, bool goal) {
    std::vector<double> ours, theirs;
    long oursRss = 0, theirsRss = 0;
    for (int i = 0; i < runs; ++i) {
        const Measure a = RunOnce(program, folder);
        const Measure b = RunOnce(reference, folder);
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        oursRss = std::max(oursRss, a.maxRssKiB);
        theirsRss = std::max(theirsRss, b.maxRssKiB);
    }
    const double ratio = Median(ours) / Median(theirs);
    const std::string name = std::string("start-up vs ") + label;
    char note[96] = "";
    if (goal)
        std::snprintf(note, sizeof note, "goal <= 1.10: %s", ratio <= 1.10 ? "met" : "MISSED");
    Row((name + ": maldrex median").c_str(), Median(ours) * 1000, "ms", "");
    Row((name + ": reference median").c_str(), Median(theirs) * 1000, "ms", "");
    Row((name + ": ratio").c_str(), ratio, "x", note);
    Row((name + ": peak memory above").c_str(), static_cast<double>(oursRss - theirsRss), "KiB",
        "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "latency", 7) == 0) PlaceApart();
    if (argc == 8 && std::strcmp(argv[1], "latency") == 0) {
        return Latency(argv[2], Absolute(argv[3]).c_str(), argv[4], std::atoi(argv[5]), argv[6],
                       argv[7]);
    }
    if ((argc == 10 || (argc == 11 && std::strcmp(argv[10], "awake") == 0)) &&
        std::strcmp(argv[1], "latency-alternated") == 0) {
        return LatencyAlternated(argv[2], Absolute(argv[3]).c_str(), Absolute(argv[4]).c_str(),
                                 argv[5], argv[6], std::atoi(argv[7]), argv[8], argv[9],
                                 argc == 11);
    }
    if (argc == 8 && std::strcmp(argv[1], "startup") == 0) {
        return Startup(Absolute(argv[2]).c_str(), Absolute(argv[3]).c_str(), argv[4], argv[5],
                       std::atoi(argv[6]), std::strcmp(argv[7], "goal") == 0);
    }
    std::fprintf(stderr,
                 "usage: pty_measure latency NAME PROGRAM FOLDER ROUNDS KEY1 KEY2\n"
                 "       pty_measure latency-alternated NAME PROGRAM OTHER OTHER_NAME FOLDER "
                 "ROUNDS KEY1 KEY2 [awake]\n"
                 "       pty_measure startup MALDREX REFERENCE LABEL FOLDER RUNS goal|-\n");
    return 2;
}
