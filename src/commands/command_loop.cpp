#include "commands/commands.hpp"
#include "driver/text.hpp"
#include "screen/main_screen.hpp"

namespace commands {
namespace {

constexpr int kScanHome = 71;
constexpr int kScanPgUp = 73;
constexpr int kScanPgDn = 81;

}  // namespace

void RunCommandLoop(driver::ProgramState& state) {
    for (;;) {
        state.step = 1000;
        const std::string key = state.console.PollKey();
        if (key.empty()) {
            // Nothing waiting: sleep in the system until a key comes.
            state.step = 1090;
            state.console.AwaitKey();
            continue;
        }
        if (key.size() == 1) {
            state.step = 2000;
            switch (driver::UpperCase(key[0])) {
                case 'M':
                    Move(state);
                    break;
                case 'W':
                    WriteFile(state);
                    break;
                case 'Q':
                    if (Quit(state)) return;
                    break;
                case 'S':
                    Sort(state);
                    break;
                case 'R':
                    Reload(state);
                    break;
                default:
                    state.step = 2500;
                    break;
            }
            continue;
        }
        state.step = 3000;
        const int scan = static_cast<unsigned char>(key[1]);
        if (scan == kScanPgDn && state.anchor > state.file.usedCount) {
            continue;
        } else if (scan == kScanPgDn) {
            screen::ShowPage(state);
        } else if (scan == kScanPgUp) {
            state.anchor -= 34;
            if (state.anchor < 1) state.anchor = 1;
            screen::ShowPage(state);
        } else if (scan == kScanHome) {
            screen::ShowFirstPage(state);
        }
    }
}

}  // namespace commands
