// SPDX-License-Identifier: MIT
// The least a full-screen ncursesw program in C++ does, the reference
// maldrex is measured against: open the terminal, draw one coloured 80 x 25
// screen, and answer each key with a page flip (17 rows of new text) until Q.
// Linked as maldrex is: shared ncursesw, tinfo and libstdc++.

#include <curses.h>

#include <clocale>
#include <string>

namespace {

void Draw(int flip) {
    for (int row = 0; row < 25; ++row) {
        const bool list = row >= 4 && row < 21;
        std::string text;
        for (int column = 0; column < 80; ++column) {
            text += static_cast<char>('A' + (row + column + (list ? flip : 0)) % 26);
        }
        mvaddnstr(row, 0, text.c_str(), 80);
    }
    refresh();
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return 1;
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    attrset(COLOR_PAIR(1));
    int flip = 0;
    Draw(flip);
    for (int key = getch(); key != 'q' && key != ERR; key = getch()) Draw(flip += 7);
    endwin();
    delscreen(screen);
    return 0;
}
