// SPDX-License-Identifier: MIT
/* The floor for key-to-screen latency: a program that does nothing but send
 * the bytes maldrex sent for a PgDn and a PgUp (flip-1 and flip-2 in the
 * folder it runs in), one of them for each key, in raw mode. Q ends it. */

#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static char* Load(const char* name, size_t* length) {
    FILE* file = fopen(name, "rb");
    if (file == NULL) return NULL;
    char* bytes = malloc(65536);
    *length = bytes == NULL ? 0 : fread(bytes, 1, 65536, file);
    fclose(file);
    return bytes;
}

int main(void) {
    size_t lengths[2];
    char* frames[2] = {Load("flip-1", &lengths[0]), Load("flip-2", &lengths[1])};
    if (frames[0] == NULL || frames[1] == NULL) return 1;
    struct termios shell, raw;
    tcgetattr(0, &shell);
    raw = shell;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    char key[64];
    int which = 0;
    for (;;) {
        const ssize_t got = read(0, key, sizeof key);
        if (got <= 0 || key[0] == 'q') break;
        const char* at = frames[which];
        size_t left = lengths[which];
        while (left > 0) {
            const ssize_t put = write(1, at, left);
            if (put <= 0) break;
            at += put;
            left -= (size_t)put;
        }
        which = 1 - which;
    }
    tcsetattr(0, TCSANOW, &shell);
    return 0;
}
