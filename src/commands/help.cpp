// SPDX-License-Identifier: MIT
// F1 or ?: the keys in a box over the list, until any key.
#include "commands/commands.hpp"
#include "screen/look.hpp"
#include "screen/main_screen.hpp"

namespace commands {

using state::ProgramState;

// Shows the key list in a box on page 0 and waits there until a key comes. Page 1 takes a copy of
// page 0 before the box is drawn, and the copy back at the end restores what the box covered.
void ShowHelp(ProgramState& state) {
    console::Console& c = state.console;
    c.CopyPage(0, 1);
    screen::Use(c, screen::colour::kPopUp);
    screen::DrawBox(
        c, 5, 14,
        {" M         Move an entry to another place", " S         Sort the used entries by name",
         " W         Write the arrangement to the file",
         " R         Reload: drop the changes since the last W ",
         " Q         Quit; asks first when changes are unsaved", " PgDn      Next page",
         " PgUp      Previous page", " Home      First page", " End       Last page",
         " / or F    Find a name; n finds the next", " U         Undo the last Move, Sort or R",
         " F1 or ?   This help", " Esc       Erase the answer being typed",
         "           Press any key to go back."});
    screen::Use(c, screen::colour::kStatus);
    // The wait presents page 0 itself, so the box needs no Present of its own. The key is dropped
    // here and does not act as a command.
    c.WaitAnyKey();
    c.CopyPage(1, 0);
}

}  // namespace commands
