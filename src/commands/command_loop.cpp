// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.hpp"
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

// What a command left behind: a step U can take back, nothing to take
// back, or the end of the program.
enum class Outcome { kDone, kUndoable, kEnd };

Outcome MoveKey(state::ProgramState& state, bool) {
    return Move(state) ? Outcome::kUndoable : Outcome::kDone;
}

Outcome WriteKey(state::ProgramState& state, bool) {
    WriteFile(state);
    return Outcome::kDone;
}

Outcome QuitKey(state::ProgramState& state, bool hidden) {
    // Nothing can be asked on a hidden screen: Q quits only when nothing
    // would be lost.
    if (hidden) {
        if (!Unsaved(state)) return Outcome::kEnd;
        state.console.Beep();
        return Outcome::kDone;
    }
    return Quit(state) ? Outcome::kEnd : Outcome::kDone;
}

Outcome SortKey(state::ProgramState& state, bool) {
    Sort(state);
    return Outcome::kUndoable;
}

Outcome ReloadKey(state::ProgramState& state, bool) {
    Reload(state);
    return Outcome::kUndoable;
}

Outcome UndoKey(state::ProgramState& state, bool) {
    Undo(state);
    return Outcome::kDone;
}

Outcome FindKey(state::ProgramState& state, bool) {
    Find(state, false);
    return Outcome::kDone;
}

Outcome FindAgainKey(state::ProgramState& state, bool) {
    if (!state.lastFind.empty()) Find(state, true);
    return Outcome::kDone;
}

Outcome HelpKey(state::ProgramState& state, bool) {
    ShowHelp(state);
    return Outcome::kDone;
}

Outcome PageDownKey(state::ProgramState& state, bool) {
    if (state.anchor <= state.file.usedCount) screen::ShowPage(state);
    return Outcome::kDone;
}

Outcome PageUpKey(state::ProgramState& state, bool) {
    // Back past the page shown to the one before it.
    state.anchor -= 2 * screen::kPageLines;
    if (state.anchor < 1) state.anchor = 1;
    screen::ShowPage(state);
    return Outcome::kDone;
}

Outcome HomeKey(state::ProgramState& state, bool) {
    screen::ShowFirstPage(state);
    return Outcome::kDone;
}

Outcome EndKey(state::ProgramState& state, bool) {
    ShowLastPage(state);
    return Outcome::kDone;
}

// A key's command: a letter (either case) or an extended key's scan code.
struct Binding {
    char letter;  // upper case; 0 for an extended key
    int scan;
    bool undoable;  // U may take it back: where the entries were is kept first
    Outcome (*run)(state::ProgramState& state, bool hidden);
};

constexpr Binding kBindings[] = {
    {'M', 0, true, MoveKey},
    {'W', 0, false, WriteKey},
    {'Q', 0, false, QuitKey},
    {'S', 0, true, SortKey},
    {'R', 0, true, ReloadKey},
    {'U', 0, false, UndoKey},
    {'/', 0, false, FindKey},
    {'F', 0, false, FindKey},
    {'N', 0, false, FindAgainKey},
    {'?', 0, false, HelpKey},
    {0, console::key::kPgDn, false, PageDownKey},
    {0, console::key::kPgUp, false, PageUpKey},
    {0, console::key::kHome, false, HomeKey},
    {0, console::key::kEnd, false, EndKey},
    {0, console::key::kF1, false, HelpKey},
};

const Binding* Bound(const std::string& key) {
    const bool letter = key.size() == 1;
    for (const Binding& binding : kBindings) {
        if (letter ? binding.letter == base::UpperCase(key[0])
                   : binding.letter == 0 && binding.scan == static_cast<unsigned char>(key[1])) {
            return &binding;
        }
    }
    return nullptr;
}

// Runs the command of key; true when the program is to end.
bool RunCommand(state::ProgramState& state, const console::PolledKey& polled) {
    const bool letter = polled.code.size() == 1;
    state.step = letter ? state::kStepCommand : state::kStepPagingKey;
    const Binding* binding = Bound(polled.code);
    if (binding == nullptr) {
        if (letter) state.step = state::kStepOtherKey;
        return false;
    }
    if (!binding->undoable) return binding->run(state, polled.hidden) == Outcome::kEnd;
    const Before before(state);
    if (binding->run(state, polled.hidden) == Outcome::kUndoable) before.Remember();
    return false;
}

}  // namespace

void RunCommandLoop(state::ProgramState& state) {
    for (;;) {
        state.step = state::kStepPollKey;
        const console::PolledKey polled = state.console.PollKey();
        if (polled.empty()) {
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
        try {
            if (RunCommand(state, polled)) return;
        } catch (const std::bad_alloc&) {
            // Memory that ran out after the load fails the command, not the
            // session: what was arranged stays, and the key may be tried again.
            ShowFailure(state, base::code::kOutOfStringSpace, state.step, std::strerror(ENOMEM));
        }
    }
}

}  // namespace commands
