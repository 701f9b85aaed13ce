// SPDX-License-Identifier: MIT
// Speed of the work the program does on every key: cutting and pasting the
// image, the exchange sort at its worst, drawing a page into the model. And
// whether memory grows over thousands of page flips and sorts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "commands/commands.hpp"
#include "directory/directory.hpp"
#include "sample_directory.hpp"
#include "screen/main_screen.hpp"
#include "scripted_device.hpp"
#include "terminal/renderer.hpp"

namespace {

std::string LargestImage() {
    sample::Options options;
    options.entries = 379;
    options.used = 255;
    options.partial = 42;
    return sample::MakeDirectory(options);
}

void SplitThenJoin(benchmark::State& state) {
    directory::Directory file;
    file.image = LargestImage();
    for (auto _ : state) {
        directory::Split(file);
        directory::Join(file);
        benchmark::DoNotOptimize(file.image.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32700);
}
BENCHMARK(SplitThenJoin);

// The floor for moving 32700 bytes, to read the line above against.
void PlainCopy(benchmark::State& state) {
    const std::string source = LargestImage();
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32700);
}
BENCHMARK(PlainCopy);

std::vector<std::string> Reversed255() {
    std::vector<std::string> entries(256);
    for (int i = 1; i <= 255; ++i)
        entries[static_cast<std::size_t>(i)] = sample::MakeEntry(256 - i);
    // Names made to sort in reverse: a leading count down.
    for (int i = 1; i <= 255; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%03d", 256 - i);
        entries[static_cast<std::size_t>(i)].replace(0, 3, key);
    }
    return entries;
}

// Sorts a fresh copy of start on each iteration; only the sort is timed.
void TimeSort(benchmark::State& state, const std::vector<std::string>& start) {
    std::vector<std::string> entries;
    for (auto _ : state) {
        state.PauseTiming();
        entries = start;
        state.ResumeTiming();
        commands::SortEntries(entries, 255);
        benchmark::DoNotOptimize(entries.data());
    }
}

void SortReverse255(benchmark::State& state) {
    TimeSort(state, Reversed255());
}
BENCHMARK(SortReverse255)->Unit(benchmark::kMicrosecond);

// Random order: the passes run their full number, so this is the worst case.
void SortRandom255(benchmark::State& state) {
    std::vector<std::string> shuffled = Reversed255();
    std::mt19937 random(42);
    std::shuffle(shuffled.begin() + 1, shuffled.end(), random);
    TimeSort(state, shuffled);
}
BENCHMARK(SortRandom255)->Unit(benchmark::kMicrosecond);

// The reference for the two above: the library's stable sort of the same
// random order by the same 24-byte key. The program keeps its exchange
// passes, which define the order (empty entries sink, blank names stay).
void StableSortReference255(benchmark::State& state) {
    std::vector<std::string> shuffled = Reversed255();
    std::mt19937 random(42);
    std::shuffle(shuffled.begin() + 1, shuffled.end(), random);
    std::vector<std::string> entries;
    for (auto _ : state) {
        state.PauseTiming();
        entries = shuffled;
        state.ResumeTiming();
        std::stable_sort(
            entries.begin() + 1, entries.end(), [](const std::string& a, const std::string& b) {
                return std::string_view(a).substr(0, 24) < std::string_view(b).substr(0, 24);
            });
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(StableSortReference255)->Unit(benchmark::kMicrosecond);

struct Screen {
    Screen() : console(device), state(console) {
        sample::Options options;
        options.entries = 40;
        directory::Adopt(state.file, sample::MakeDirectory(options));
        screen::DrawFrame(state);
        directory::Split(state.file);
    }
    console::ScriptedDevice device;
    console::Console console;
    state::ProgramState state;
};

void ShowPage(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        screen::ShowFirstPage(s.state);
        benchmark::DoNotOptimize(s.console.GetPage(0).data());
    }
}
BENCHMARK(ShowPage);

terminal::Capabilities Xterm() {
    terminal::Capabilities caps;
    const auto csi = [](int n, char final) { return "\x1b[" + std::to_string(n) + final; };
    caps.cursorAddress = [](int r, int c) {
        return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
    };
    caps.columnAddress = [csi](int c) { return csi(c + 1, 'G'); };
    caps.forward = [csi](int n) { return csi(n, 'C'); };
    caps.eraseCharacters = [csi](int n) { return csi(n, 'X'); };
    caps.foreground = [csi](int n) { return n < 8 ? csi(30 + n, 'm') : csi(90 + n - 8, 'm'); };
    caps.background = [csi](int n) { return csi(40 + n, 'm'); };
    caps.reset = "\x1b[m";
    caps.clear = "\x1b[H\x1b[2J";
    caps.carriageReturn = "\r";
    caps.backgroundErase = true;
    caps.colours = terminal::ColourClass::kBright16;
    return caps;
}

// A frame asked for with nothing changed (what an ignored key costs the
// renderer), and a page flip, both on the main screen.
void FrameUnchanged(benchmark::State& state) {
    Screen s;
    screen::ShowFirstPage(s.state);
    terminal::Renderer renderer(Xterm());
    renderer.Frame(s.console.GetPage(0), 1, 1, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.Frame(s.console.GetPage(0), 1, 1, false).size());
    }
}
BENCHMARK(FrameUnchanged);

// The same entry with 256 colours.
terminal::Capabilities Xterm256() {
    terminal::Capabilities caps = Xterm();
    caps.foreground = [](int n) { return "\x1b[38;5;" + std::to_string(n) + "m"; };
    caps.background = [](int n) { return "\x1b[48;5;" + std::to_string(n) + "m"; };
    caps.colours = terminal::ColourClass::kFixed256;
    return caps;
}

// The first page and the second in turn; where a pause is given, it runs
// (untimed) before each flip, as a key after a pause finds the program,
// given the renderer and the two pages.
struct TwoPages {
    console::Page first, second;
};
TwoPages FirstTwoPages() {
    Screen s;
    screen::ShowFirstPage(s.state);
    const console::Page first = s.console.GetPage(0);
    screen::ShowPage(s.state);
    return {first, s.console.GetPage(0)};
}

struct NoPause {};
template <typename Pause = NoPause>
void Flips(benchmark::State& state, const terminal::Capabilities& caps, Pause pause = {}) {
    const auto [first, second] = FirstTwoPages();
    terminal::Renderer renderer(caps);
    renderer.Frame(first, 1, 1, false);
    bool flip = true;
    // Where there is a pause, each flip is timed too, for the median: a
    // flip now and then that the machine holds up moves the mean.
    std::vector<double> each;
    for (auto _ : state) {
        if constexpr (std::is_same_v<Pause, NoPause>) {
            benchmark::DoNotOptimize(renderer.Frame(flip ? second : first, 1, 1, false).size());
        } else {
            state.PauseTiming();
            pause(renderer, first, second);
            state.ResumeTiming();
            const auto begin = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(renderer.Frame(flip ? second : first, 1, 1, false).size());
            const auto end = std::chrono::steady_clock::now();
            each.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        }
        flip = !flip;
    }
    if (!each.empty()) {
        std::nth_element(each.begin(), each.begin() + static_cast<std::ptrdiff_t>(each.size() / 2),
                         each.end());
        char median[48];
        std::snprintf(median, sizeof median, "median %.1f us a flip", each[each.size() / 2]);
        state.SetLabel(median);
    }
}

void FramePageFlip(benchmark::State& state) {
    Flips(state, Xterm());
}
BENCHMARK(FramePageFlip);

void FramePageFlip256(benchmark::State& state) {
    Flips(state, Xterm256());
}
BENCHMARK(FramePageFlip256);

// With the caches emptied before each flip.
void FramePageFlipCold(benchmark::State& state) {
    std::vector<char> other(64 << 20);
    Flips(state, Xterm256(), [&](auto&&...) {
        for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(i);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(FramePageFlipCold)->Iterations(400);

// With 30 ms asleep before each, as between a user's keys: the CPU has
// idled, and the same flip takes two to three times as long as warm.
void Asleep() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}
void FramePageFlipAsleep(benchmark::State& state) {
    Flips(state, Xterm256(), [](auto&&...) { Asleep(); });
}
BENCHMARK(FramePageFlipAsleep)->Iterations(200);

// The same, and then (untimed) one of the two halves of what sleeping cost
// woken again: the code and the branch predictors, by the same flip done
// by another renderer on copies of the pages; or the data, every line of
// the renderer and of the pages read.
void FramePageFlipAsleepCodeAwake(benchmark::State& state) {
    const auto [first, second] = FirstTwoPages();
    terminal::Renderer other(Xterm256());
    other.Frame(first, 1, 1, false);
    bool flip = true;
    Flips(state, Xterm256(), [&](auto&&...) {
        Asleep();
        benchmark::DoNotOptimize(other.Frame(flip ? second : first, 1, 1, false).size());
        flip = !flip;
    });
}
BENCHMARK(FramePageFlipAsleepCodeAwake)->Iterations(200);

void FramePageFlipAsleepDataAwake(benchmark::State& state) {
    const auto read = [](const auto& object) {
        const auto* bytes = reinterpret_cast<const volatile unsigned char*>(&object);
        unsigned sum = 0;
        for (std::size_t i = 0; i < sizeof object; i += 64) sum += bytes[i];
        benchmark::DoNotOptimize(sum);
    };
    Flips(state, Xterm256(),
          [&](const terminal::Renderer& renderer, const console::Page& first,
              const console::Page& second) {
              Asleep();
              read(renderer);
              read(first);
              read(second);
          });
}
BENCHMARK(FramePageFlipAsleepDataAwake)->Iterations(200);

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Thousands of page flips and sorts through the command loop.
void MemoryOverFlipsAndSorts(benchmark::State& state) {
    Screen s;
    long grown = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        for (int round = 0; round < 5000; ++round) {
            s.device.Extended(console::key::kPgDn);
            s.device.Extended(console::key::kPgDn);
            s.device.Extended(console::key::kPgUp);
            s.device.Extended(console::key::kHome);
            s.device.Type(round % 10 == 0 ? "s" : "r");
            try {
                commands::RunCommandLoop(s.state);
            } catch (const console::ScriptEnded&) {
            }
        }
        grown = ResidentKiB() - before;
    }
    state.SetLabel("rss growth " + std::to_string(grown) + " KiB over 25000 keys");
}
BENCHMARK(MemoryOverFlipsAndSorts)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
