// The least a full-screen ncursesw program does: open the terminal, draw one
// coloured 80 x 25 screen, take one key, end. Start-up of maldrex (first
// page, then Q) is measured against it.

#include <curses.h>

#include <clocale>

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
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) mvaddch(row, column, 'A' + (row + column) % 26);
    }
    refresh();
    getch();
    endwin();
    delscreen(screen);
    return 0;
}
