// SPDX-License-Identifier: MIT
#include "base/text.hpp"
#include "commands/commands.hpp"
#include "console/keys.hpp"
#include "screen/main_screen.hpp"
#include "state/steps.hpp"

namespace commands {
namespace {

// Where the entries were, the page and changed before a Move, a Sort or R, for U.
class Before {
  public:
    explicit Before(state::ProgramState& state)
        : state_(state),
          slots_(state.file.slots),
          pageStart_(state.pageStart),
          changed_(state.changed) {}
    void Remember() const { commands::Remember(state_, slots_, pageStart_, changed_); }

  private:
    state::ProgramState& state_;
    std::vector<std::uint16_t> slots_;
    float pageStart_;
    int changed_;
};

}  // namespace
void RunCommandLoop(state::ProgramState& state) {
    for (;;) {
        state.step = state::kStepPollKey;
        const console::PolledKey polled = state.console.PollKey();
        const std::string& key = polled.code;
        if (key.empty()) {
            // Nothing waiting: sleep in the system until a key comes.
            state.step = state::kStepAwaitKey;
            state.console.AwaitKey();
            continue;
        }
        // A failed W's report stays until this key, which then acts as usual.
        if (state.reportOnPrompt) {
            state.console.CopyPage(1, 0);
            state.reportOnPrompt = false;
        }
        if (key.size() == 1) {
            state.step = state::kStepCommand;
            switch (base::UpperCase(key[0])) {
                case 'M': {
                    const Before before(state);
                    if (Move(state)) before.Remember();
                    break;
                }
                case 'W':
                    WriteFile(state);
                    break;
                case 'Q':
                    if (polled.hidden) {
                        // Nothing can be asked on a hidden screen: Q quits
                        // only when nothing would be lost.
                        if (state.changed == 0) return;
                        state.console.Beep();
                    } else if (Quit(state)) {
                        return;
                    }
                    break;
                case 'S': {
                    const Before before(state);
                    Sort(state);
                    before.Remember();
                    break;
                }
                case 'R': {
                    const Before before(state);
                    Reload(state);
                    before.Remember();
                    break;
                }
                case 'U':
                    Undo(state);
                    break;
                case '/':
                case 'F':
                    Find(state, false);
                    break;
                case 'N':
                    if (!state.lastFind.empty()) Find(state, true);
                    break;
                case '?':
                    ShowHelp(state);
                    break;
                default:
                    state.step = state::kStepOtherKey;
                    break;
            }
            continue;
        }
        state.step = state::kStepPagingKey;
        const int scan = static_cast<unsigned char>(key[1]);
        if (scan == console::key::kPgDn && state.anchor > state.file.usedCount) {
            continue;
        } else if (scan == console::key::kPgDn) {
            screen::ShowPage(state);
        } else if (scan == console::key::kPgUp) {
            // Back past the page shown to the one before it.
            state.anchor -= 2 * screen::kPageLines;
            if (state.anchor < 1) state.anchor = 1;
            screen::ShowPage(state);
        } else if (scan == console::key::kHome) {
            screen::ShowFirstPage(state);
        } else if (scan == console::key::kEnd) {
            ShowLastPage(state);
        } else if (scan == console::key::kF1) {
            ShowHelp(state);
        }
    }
}

}  // namespace commands
