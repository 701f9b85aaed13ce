// SPDX-License-Identifier: MIT
/* minimal_curses.cpp in C: the same screen and keys with no libstdc++, to
 * show what loading the C++ library costs at start-up. */

#include <curses.h>
#include <locale.h>

static void Draw(int flip) {
    for (int row = 0; row < 25; ++row) {
        const int list = row >= 4 && row < 21;
        char text[81];
        for (int column = 0; column < 80; ++column) {
            text[column] = (char)('A' + (row + column + (list ? flip : 0)) % 26);
        }
        text[80] = '\0';
        mvaddnstr(row, 0, text, 80);
    }
    refresh();
}

int main(void) {
    setlocale(LC_ALL, "");
    SCREEN* screen = newterm(NULL, stdout, stdin);
    if (screen == NULL) return 1;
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
