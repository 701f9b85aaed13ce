#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make install and make uninstall under a DESTDIR, as a packager runs them.
NEEDS_TMUX=no
. "$(dirname "$0")/lib.sh"
SOURCE=${MALDREX_SOURCE:?the source folder}
BUILT=${MALDREX_BUILD:?the build folder}

# mk TARGET: the Makefile's target on the build the tests run in, which is
# not built again here.
mk() {
    make --no-print-directory -C "$SOURCE" -o all "$1" BUILD="$BUILT" DESTDIR="$WORK/root" PREFIX=/usr >/dev/null
}

test_install_and_uninstall_leave_destdir_as_found() {
    command -v make >/dev/null || skip "needs make" || return $?
    mkdir "$WORK/root"
    mk install || { fail "install failed"; return 1; }
    # The mode, not access(2): TMPDIR may be mounted noexec.
    [ "$(stat -c %a "$WORK/root/usr/bin/maldrex" 2>/dev/null)" = 755 ] || fail "no usr/bin/maldrex" || return 1
    [ -f "$WORK/root/usr/share/man/man1/maldrex.1" ] || fail "no maldrex(1)" || return 1
    [ ! -e "$WORK/root/usr/bin/mkfon" ] || fail "mkfon installed unasked" || return 1
    grep -qF "\"maldrex $("$MALDREX" --version | head -1 | cut -d' ' -f2)\"" "$WORK/root/usr/share/man/man1/maldrex.1" ||
        fail "the manual page has another version" || return 1
    mk install-mkfon || { fail "install-mkfon failed"; return 1; }
    [ "$(stat -c %a "$WORK/root/usr/bin/mkfon" 2>/dev/null)" = 755 ] && [ -f "$WORK/root/usr/share/man/man1/mkfon.1" ] ||
        fail "mkfon not installed" || return 1
    mk uninstall || { fail "uninstall failed"; return 1; }
    local left
    left=$(find "$WORK/root" -mindepth 1)
    [ -z "$left" ] || fail "left after uninstall: $left"
}

run_tests
