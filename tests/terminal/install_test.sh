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
    make --no-print-directory -C "$SOURCE" -o all -o configure "$1" BUILD="$BUILT" DESTDIR="$WORK/root" PREFIX=/usr >/dev/null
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

# The distribution's flags reach the compiler: CPPFLAGS too, and CXXFLAGS
# after the build type's own; the project adds only the hardening the
# user's flags lack, flag by flag.
test_the_users_flags_reach_the_compiler_last() {
    command -v make >/dev/null || skip "needs make" || return $?
    command -v python3 >/dev/null || skip "needs python3" || return $?
    make --no-print-directory -C "$SOURCE" configure BUILD="$WORK/b" CPPFLAGS=-DMALDREX_PROBE=1 \
        CXXFLAGS=-O1 LDFLAGS=-Wl,-z,relro >/dev/null 2>&1 || { fail "configure failed"; return 1; }
    local command
    command=$(python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("src/main.cpp"):
        print(entry["command"])' "$WORK/b/compile_commands.json")
    [[ $command == *"-DMALDREX_PROBE=1"* ]] || fail "CPPFLAGS did not reach the compiler: $command" || return 1
    [[ $command == *"-O2 "*"-O1"* ]] || fail "CXXFLAGS are not after -O2: $command" || return 1
    [[ $command == *"-fstack-clash-protection"* ]] || fail "no -fstack-clash-protection" || return 1
    [[ $command == *"-D_FORTIFY_SOURCE="[23]* ]] || fail "no _FORTIFY_SOURCE" || return 1
    case $(uname -m) in x86_64 | i?86) [[ $command == *"-fcf-protection"* ]] || fail "no -fcf-protection" || return 1 ;; esac
    local link
    link=$(grep -A3 'build maldrex:' "$WORK/b/build.ninja" | grep LINK_FLAGS)
    [[ $link == *"-z,now"* ]] || fail "relro given, -z now dropped: $link" || return 1
    [ "$(grep -o 'relro' <<<"$link" | wc -l)" = 1 ] || fail "relro twice: $link"
}

# Building and running need no GoogleTest; the test run stops without it.
test_googletest_is_needed_only_for_the_tests() {
    command -v cmake >/dev/null || skip "needs cmake" || return $?
    cmake -G Ninja -S "$SOURCE" -B "$WORK/c" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE >/dev/null 2>&1 ||
        fail "configure without GoogleTest failed" || return 1
    cmake -G Ninja -S "$SOURCE" -B "$WORK/d" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE \
        -DMALDREX_REQUIRE_GTEST=ON > "$WORK/out" 2>&1 && { fail "the test build went on without GoogleTest"; return 1; }
    grep -q "GoogleTest not found: install libgtest-dev" "$WORK/out" || fail "no word of libgtest-dev"
}

# A build builds only what is asked: no test support where the tests are
# off, and make install only the program, not the tests beside it.
test_builds_only_what_is_asked() {
    command -v cmake >/dev/null || skip "needs cmake" || return $?
    command -v ninja >/dev/null || skip "needs ninja" || return $?
    cmake -G Ninja -S "$SOURCE" -B "$WORK/off" -DBUILD_TESTING=OFF >/dev/null 2>&1 ||
        fail "configure with BUILD_TESTING=OFF failed" || return 1
    ninja -C "$WORK/off" -t targets all | grep -qE 'maldrex_testing|unit_tests' &&
        { fail "BUILD_TESTING=OFF builds test code"; return 1; }
    make --no-print-directory -C "$SOURCE" install BUILD="$WORK/on" DESTDIR="$WORK/root" PREFIX=/usr \
        >/dev/null 2>&1 || fail "make install failed" || return 1
    [ -x "$WORK/on/maldrex" ] || fail "make install built no maldrex" || return 1
    if [ -e "$WORK/on/tests/unit_tests" ] || [ -e "$WORK/on/mkfon" ]; then
        fail "make install built more than maldrex"
    fi
}

run_tests
