#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Options as GNU tools take them, and --list and --sort for scripts: none
# of it needs a terminal.
NEEDS_TMUX=no
. "$(dirname "$0")/lib.sh"

# m ARGS...: runs maldrex ARGS in $WORK with no terminal; its standard
# output in $WORK/out, its error output in $WORK/err, its exit code in $rc.
m() {
    (cd "$WORK" && "$MALDREX" "$@" </dev/null >out 2>err)
    rc=$?
}

expect() {
    local want_rc=$1 want_err=$2
    [ "$rc" = "$want_rc" ] || fail "exit code $rc, wanted $want_rc ($(cat "$WORK/err"))" || return 1
    [ "$(cat "$WORK/err")" = "$want_err" ] || fail "error output '$(cat "$WORK/err")', wanted '$want_err'"
}

test_unknown_options_are_refused() {
    local option
    for option in --bogus -x -V -hx -; do
        m "$option" VORNA.FON
        expect 2 "maldrex: unknown option '$option'
Try 'maldrex --help'." || return 1
    done
}

test_help_and_version() {
    m --version
    expect 0 "" || return 1
    [ "$(head -1 "$WORK/out")" = "maldrex $(sed -n 's/^project(maldrex VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] ||
        fail "version line '$(head -1 "$WORK/out")'" || return 1
    grep -q "^Copyright (C) .* the maldrex authors$" "$WORK/out" || fail "no copyright line" || return 1
    grep -q "MIT" "$WORK/out" && grep -q "There is NO WARRANTY" "$WORK/out" || fail "no licence" || return 1
    m -h
    expect 0 "" || return 1
    { grep -q -- "--list" "$WORK/out" && grep -q -- "./-name" "$WORK/out"; } || fail "help names neither --list nor ./-name"
}

# A name that begins with '-' is opened after -- or as ./-name; -- ends the
# options and the words after it are the name, joined by blanks.
test_double_dash_ends_the_options() {
    sample -odd.fon --entries 3
    sample "two words.fon" --entries 4
    m --list -- -odd.fon
    expect 0 "" || return 1
    [ "$(wc -l < "$WORK/out")" = 3 ] || fail "-- -odd.fon listed $(wc -l < "$WORK/out") lines" || return 1
    m --list ./-odd.fon
    expect 0 "" || return 1
    m --list -- "two words.fon"
    expect 0 "" || return 1
    [ "$(wc -l < "$WORK/out")" = 4 ] || fail "two words.fon listed $(wc -l < "$WORK/out") lines" || return 1
    # Each word after the options is a file of its own.
    m --list -- two words.fon
    expect 1 "maldrex: two: No such file or directory
maldrex: words.fon: No such file or directory"
}

test_list_prints_the_used_entries_as_the_screen_does() {
    sample VORNA.FON --entries 40 --used 35
    m --list
    expect 0 "" || return 1
    [ "$(wc -l < "$WORK/out")" = 35 ] || fail "$(wc -l < "$WORK/out") lines for 35 used" || return 1
    # The first page's rows, as the golden screen shows them.
    sample VORNA.FON --entries 40
    m --list
    diff <(head -17 "$WORK/out") <(sed -n '5,21p' "$(dirname "$0")/../golden/main40.txt" | sed 's/ *$//') >&2 ||
        fail "rows differ from golden/main40.txt" || return 1
    # Every byte as its glyph, never as a control byte.
    printf '\x1b[2J\x07\x00\x0d' | dd of="$WORK/VORNA.FON" bs=1 seek=64 conv=notrunc 2>/dev/null
    m --list
    expect 0 "" || return 1
    LC_ALL=C grep -q $'[\x01-\x1f\x7f]' "$WORK/out" && { fail "a control byte reached the output"; return 1; }
    head -1 "$WORK/out" | grep -qF "  1: ←[2J• ♪" || fail "first row '$(head -1 "$WORK/out")'" || return 1
    (cd "$WORK" && LC_ALL=C "$MALDREX" --list > out)
    LC_ALL=C grep -q $'[\x80-\xff]' "$WORK/out" && { fail "bytes above ASCII in the C locale"; return 1; }
    return 0
}

test_sort_sorts_and_writes_silently() {
    sample VORNA.FON --entries 40
    cp "$WORK/VORNA.FON" "$WORK/before"
    m --sort
    expect 0 "" || return 1
    [ ! -s "$WORK/out" ] || fail "--sort printed something" || return 1
    m --list
    diff <(cut -c6- "$WORK/out") <(cut -c6- "$WORK/out" | LC_ALL=C sort) >&2 || fail "not sorted" || return 1
    cmp -s <(head -c 64 "$WORK/VORNA.FON") <(head -c 64 "$WORK/before") || fail "header changed" || return 1
    [ "$(stat -c %s "$WORK/VORNA.FON")" = "$(stat -c %s "$WORK/before")" ] || fail "length changed"
}

# Failures: one line naming the file and the reason, exit 1, the file as it was.
test_failures_are_one_line_each() {
    head -c 3 /dev/zero > "$WORK/TINY.FON"
    head -c 32701 /dev/zero > "$WORK/BIG.FON"
    mkdir "$WORK/FOLDER.FON"
    local way
    for way in --list --sort; do
        m "$way" MISSING.FON
        expect 1 "maldrex: MISSING.FON: No such file or directory" || return 1
        m "$way" TINY.FON
        expect 1 "maldrex: TINY.FON: too short to hold the used count (3 bytes)" || return 1
        m "$way" BIG.FON
        expect 1 "maldrex: BIG.FON: 32701 bytes, longer than 32700" || return 1
        m "$way" FOLDER.FON
        expect 1 "maldrex: FOLDER.FON: not a regular file" || return 1
    done
    [ "$(id -u)" = 0 ] && return 0
    # Only where permissions count: not as root.
    sample RO.FON --entries 5
    chmod 444 "$WORK/RO.FON"
    cp "$WORK/RO.FON" "$WORK/ro.before"
    m --sort RO.FON
    expect 1 "maldrex: RO.FON: Permission denied" || return 1
    cmp -s "$WORK/RO.FON" "$WORK/ro.before" || fail "file changed"
}

test_read_only_file_as_an_unprivileged_user() {
    need_root "run as another user" || return $?
    sample RO.FON --entries 5
    chmod 444 "$WORK/RO.FON"
    cp "$WORK/RO.FON" "$WORK/ro.before"
    # Through a descriptor: the build folder may be closed to the other user.
    (cd "$WORK" && exec 9<"$MALDREX" && $AS_NOBODY /proc/self/fd/9 --sort RO.FON 2>err)
    rc=$?
    expect 1 "maldrex: RO.FON: Permission denied" || return 1
    cmp -s "$WORK/RO.FON" "$WORK/ro.before" || fail "file changed"
}

# flip HOME A B SUFFIX SECONDS: as the unprivileged user, swaps HOME/A and
# HOME/B (RENAME_EXCHANGE) as fast as it can, and now and then puts a fresh
# unsorted copy (HOME/unsorted) at the SUFFIX of whichever is not a link;
# until HOME/stop appears. The number of swaps ends in HOME/swaps.
flip() {
    cat > "$WORK/flip.py" <<'FLIP'
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
home, end = sys.argv[1], time.monotonic() + float(sys.argv[5])
a, b = os.path.join(home, sys.argv[2]).encode(), os.path.join(home, sys.argv[3]).encode()
suffix = sys.argv[4].encode()
unsorted = open(os.path.join(home, "unsorted"), "rb").read()
n = 0
while time.monotonic() < end and not os.path.exists(os.path.join(home, "stop")):
    libc.renameat2(-100, a, -100, b, 2)  # RENAME_EXCHANGE
    n += 1
    if n % 64 == 0:
        real = (a if not os.path.islink(a) else b) + suffix
        with open(real + b".new", "wb") as f:
            f.write(unsorted)
        os.rename(real + b".new", real)
open(os.path.join(home, "swaps"), "w").write(str(n))
FLIP
    $AS_NOBODY "$python" "$WORK/flip.py" "$@" &
    flipper=$!
}

# sort_while_flipped PATH: 300 runs of --sort PATH while flip runs, then
# stops it and says how it went.
sort_while_flipped() {
    local i written=0 refused=0
    for i in $(seq 1 300); do
        if "$MALDREX" --sort "$1" </dev/null >/dev/null 2>&1; then
            written=$((written + 1))
        else
            refused=$((refused + 1))
        fi
    done
    touch "$WORK/home/stop"
    wait "$flipper"
    echo "    $written sorts written, $refused refused, $(cat "$WORK/home/swaps") swaps"
    [ "$(cat "$WORK/home/swaps")" -gt 0 ] || fail "nothing was ever swapped"
}

# root_only_file NAME: a root-only folder with a file in it that --sort
# would change ($SECRET); secret_state tells that file's state.
root_only_file() {
    mkdir -m 700 "$WORK/root"
    SECRET=$WORK/root/$1
    "$MKFON" --force --entries 40 "$SECRET" >/dev/null
    chmod 600 "$SECRET"
}
secret_state() { stat -c '%i %u %g %a %s' "$SECRET" && sha256sum < "$SECRET"; }

# Root sorts a file in a folder another user owns, while that user swaps
# the name with a symlink to a root-only file as fast as they can, and now
# and then puts a fresh unsorted copy in place: whatever the timing, the
# root-only file is never written, replaced or handed over.
test_sort_never_writes_where_another_user_points_the_name() {
    need_root "run the other user" || return $?
    # The system's own python3: one in root's home is closed to the other user.
    local python=/usr/bin/python3 flipper
    [ -x "$python" ] || skip "needs /usr/bin/python3" || return $?
    root_only_file secret
    local before
    before=$(secret_state) || return 1
    mkdir "$WORK/home"
    "$MKFON" --force --entries 40 "$WORK/home/unsorted" >/dev/null
    cp "$WORK/home/unsorted" "$WORK/home/VORNA.FON"
    ln -s "$WORK/root/secret" "$WORK/home/link"
    chown -R 65534:65534 "$WORK/home"
    flip "$WORK/home" VORNA.FON link "" 60
    sort_while_flipped "$WORK/home/VORNA.FON" || return 1
    [ "$(secret_state)" = "$before" ] || fail "the root-only file changed: $before -> $(secret_state)" || return 1
    [ -z "$(find "$WORK/root" -name '.maldrex-*')" ] || fail "a temporary file in the root folder"
}

# The same with a folder on the path: the other user swaps home/sub, which
# holds a file of theirs, with a link to root's folder, at any moment of
# the load. The walk never passes from their folder into root's.
test_sort_never_loads_through_a_folder_another_user_flips() {
    need_root "run the other user" || return $?
    local python=/usr/bin/python3 flipper
    [ -x "$python" ] || skip "needs /usr/bin/python3" || return $?
    root_only_file VORNA.FON
    local before
    before=$(secret_state) || return 1
    mkdir -p "$WORK/home/sub"
    "$MKFON" --force --entries 40 "$WORK/home/unsorted" >/dev/null
    cp "$WORK/home/unsorted" "$WORK/home/sub/VORNA.FON"
    ln -s "$WORK/root" "$WORK/home/link"
    chown -R 65534:65534 "$WORK/home"
    flip "$WORK/home" sub link /VORNA.FON 60
    sort_while_flipped "$WORK/home/sub/VORNA.FON" || return 1
    [ "$(secret_state)" = "$before" ] || fail "the root-only file changed: $before -> $(secret_state)" || return 1
    [ -z "$(find "$WORK/root" -name '.maldrex-*')" ] || fail "a temporary file in the root folder"
}

# A link another user planted in a sticky folder everybody writes, or in a
# folder of their own, never leads root's --sort to root's file.
test_sort_never_follows_another_users_link_to_a_root_file() {
    need_root "give a link to another user" || return $?
    root_only_file VORNA.FON
    local before
    before=$(secret_state) || return 1
    mkdir -m 1777 "$WORK/shared"
    mkdir "$WORK/theirs"
    ln -s "$WORK/root/VORNA.FON" "$WORK/shared/link"
    ln -s "$WORK/root/VORNA.FON" "$WORK/theirs/link"
    chown -h 65534:65534 "$WORK/shared/link" "$WORK/theirs/link" "$WORK/theirs"
    m --sort shared/link
    expect 1 "maldrex: shared/link: refused: shared/link is another user's link in a shared folder, which is followed only when it is yours or the folder owner's (open it as that part's owner, or copy the file to a folder of your own)" || return 1
    m --sort theirs/link
    expect 1 "maldrex: theirs/link: refused: / does not belong to the owner of theirs, and past another user's part every part must be theirs (open it as that part's owner, or copy the file to a folder of your own)" || return 1
    [ "$(secret_state)" = "$before" ] || fail "the root-only file changed"
}

# Under a file-size limit below the file's length the write in place (a
# hard-linked file) fails part way: the old bytes go back and --sort says why.
test_sort_under_a_file_size_limit_leaves_the_file_whole() {
    sample VORNA.FON --entries 379
    ln "$WORK/VORNA.FON" "$WORK/second"
    cp "$WORK/VORNA.FON" "$WORK/before"
    local blocks
    for blocks in 1 3 16; do
        (cd "$WORK" && ulimit -f "$blocks" && exec "$MALDREX" --sort VORNA.FON </dev/null 2>err)
        rc=$?
        expect 1 "maldrex: VORNA.FON: File too large" || return 1
        cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "the file changed under ulimit -f $blocks" || return 1
    done
}

# Under an address-space limit at every size from too small to load the
# program to large enough: it runs, or says it is out of memory (exit 1),
# or the loader refuses it (127); it never aborts.
test_out_of_memory_is_reported() {
    [ -z "${MALDREX_SANITIZED:-}" ] || skip "AddressSanitizer needs more address space than these limits" || return $?
    sample VORNA.FON --entries 40
    local v said=0
    for v in $(seq 5600 20 6800); do
        (cd "$WORK" && ulimit -v "$v" && exec "$MALDREX" --list VORNA.FON >/dev/null 2>err)
        rc=$?
        case "$rc:$(head -c 60 "$WORK/err")" in
            0:) ;;
            "1:maldrex: out of memory") said=$((said + 1)) ;;
            127:*) ;;  # the loader, before the program runs
            *) fail "ulimit -v $v: exit $rc, $(cat "$WORK/err")"; return 1 ;;
        esac
    done
    echo "    out of memory said at $said limits"
}

# Several files: each is one file, a failing one is one line and the rest
# are still done, the exit status says whether any failed.
test_several_files_in_list_and_sort() {
    sample A.FON --entries 3
    sample "B [DOS].FON" --entries 2
    m --list A.FON MISSING.FON "B [DOS].FON"
    expect 1 "maldrex: MISSING.FON: No such file or directory" || return 1
    local got
    got=$(sed 's/^\( *[0-9]*:\).*/\1/' "$WORK/out")
    # As head does: no header for the file that could not be opened.
    [ "$got" = "$(printf '%s\n' '==> A.FON <==' '  1:' '  2:' '  3:' '' \
        '==> B [DOS].FON <==' '  1:' '  2:')" ] || fail "listed: $got" || return 1
    cp "$WORK/A.FON" "$WORK/a.before"
    m --sort A.FON MISSING.FON "B [DOS].FON"
    expect 1 "maldrex: MISSING.FON: No such file or directory" || return 1
    if cmp -s "$WORK/A.FON" "$WORK/a.before"; then fail "A.FON not sorted"; return 1; fi
    m --list A.FON "B [DOS].FON"
    expect 0 "" || return 1
    # Already in order: checked, and left as it is (same inode, same time).
    local stamp
    stamp=$(stat -c '%i %Y.%y' "$WORK/A.FON")
    sleep 0.01
    m --sort A.FON
    expect 0 "" || return 1
    [ "$(stat -c '%i %Y.%y' "$WORK/A.FON")" = "$stamp" ] || fail "an ordered file was written"
}

# swap_entries FILE N M: entries N and M of FILE change places.
swap_entries() {
    local file=$1 n=$2 m=$3
    dd if="$file" of="$file.n" bs=1 skip=$((64 + 86 * (n - 1))) count=86 status=none
    dd if="$file" of="$file.m" bs=1 skip=$((64 + 86 * (m - 1))) count=86 status=none
    dd if="$file.m" of="$file" bs=1 seek=$((64 + 86 * (n - 1))) conv=notrunc status=none
    dd if="$file.n" of="$file" bs=1 seek=$((64 + 86 * (m - 1))) conv=notrunc status=none
    rm -f "$file.n" "$file.m"
}

# --check, as sort -c: 0 in order, 1 not (the first entry out of order
# named), 2 for a file it cannot read or a bad option; it writes nothing.
test_check_says_whether_the_entries_are_in_order() {
    sample VORNA.FON --entries 40
    sample A.FON --entries 5
    cp "$WORK/VORNA.FON" "$WORK/before"
    m --check
    [ "$rc" = 1 ] || fail "unsorted: exit $rc" || return 1
    grep -qE '^maldrex: VORNA\.FON: entry [0-9]+ \(.+\) sorts before entry [0-9]+ \(.+\)$' "$WORK/err" ||
        fail "said '$(cat "$WORK/err")'" || return 1
    cmp -s "$WORK/VORNA.FON" "$WORK/before" || fail "--check wrote the file" || return 1
    m --sort VORNA.FON A.FON
    m --check VORNA.FON A.FON
    expect 0 "" || return 1
    m --check VORNA.FON MISSING.FON
    expect 2 "maldrex: MISSING.FON: No such file or directory" || return 1
    # Sorted, then entries 26 and 27 swapped: 27 is named, as sort -c does.
    local e26 e27
    e26=$(entry_name "$WORK/VORNA.FON" 26)
    e27=$(entry_name "$WORK/VORNA.FON" 27)
    swap_entries "$WORK/VORNA.FON" 26 27
    m --check VORNA.FON
    expect 1 "maldrex: VORNA.FON: entry 27 ($e26) sorts before entry 26 ($e27)" || return 1
    m --check -x
    [ "$rc" = 2 ] || fail "a bad option: exit $rc"
}

# A name that matches several files only when case is ignored is refused,
# naming them; one spelled as typed wins.
test_name_matching_several_files_when_case_is_ignored() {
    sample VORNA.fon --entries 3
    sample vorna.FON --entries 4
    m --list VORNA.FON
    expect 1 "maldrex: VORNA.FON: several files match when case is ignored: VORNA.fon, vorna.FON" || return 1
    m --list vorna.FON
    expect 0 "" || return 1
    [ "$(wc -l < "$WORK/out")" = 4 ] || fail "the file as typed was not the one opened"
}

# written_to HOW ARGS...: the program with its standard output closed
# (HOW closed) or full (full); the exit code in rc, the errors in err.
written_to() {
    local how=$1
    shift
    if [ "$how" = closed ]; then
        (cd "$WORK" && "$MALDREX" "$@" >&- 2>err)
    else
        (cd "$WORK" && "$MALDREX" "$@" >/dev/full 2>err)
    fi
    rc=$?
}

# A standard output that is closed, or full, is a failure in every mode
# that writes to it, with the cause of that write (not of an open after it).
test_output_that_cannot_be_written_fails() {
    sample VORNA.FON --entries 3
    local how args cause
    for how in closed full; do
        [ "$how" = full ] && [ ! -w /dev/full ] && continue
        cause="Bad file descriptor"
        [ "$how" = full ] && cause="No space left on device"
        for args in --list --help --version; do
            written_to "$how" "$args"
            expect 1 "maldrex: write error: $cause" || { fail "$args to a $how output"; return 1; }
        done
    done
    [ -w /dev/full ] || return 0
    written_to full --list VORNA.FON MISSING.FON
    expect 1 "maldrex: MISSING.FON: No such file or directory
maldrex: write error: No space left on device"
}

# Names in messages and headers are their characters in a UTF-8 locale;
# a bidi control, an invalid byte and the C locale's bytes stay escaped.
test_names_are_shown_as_their_characters() {
    sample "Ünïcode.FON" --entries 2
    m --list "Ünïcode.FON" "Rtl$(printf '\u202e').FON" "bad$(printf '\xff').FON"
    [ "$(head -1 "$WORK/out")" = "==> Ünïcode.FON <==" ] || fail "header '$(head -1 "$WORK/out")'" || return 1
    expect 1 "maldrex: Rtl\xE2\x80\xAE.FON: No such file or directory
maldrex: bad\xFF.FON: No such file or directory" || return 1
    (cd "$WORK" && LC_ALL=C "$MALDREX" --list MISSING-Ü.FON 2>err)
    rc=$?
    expect 1 "maldrex: MISSING-\xC3\x9C.FON: No such file or directory"
}

# Options that exist but do not go together are told so, not unknown.
test_options_that_cannot_be_combined() {
    local pair
    for pair in "--list --sort" "--list --help" "--check --version" "--sort -h"; do
        # shellcheck disable=SC2086
        m $pair VORNA.FON
        expect 2 "maldrex: '${pair% *}' and '${pair#* }' cannot be combined
Try 'maldrex --help'." || return 1
    done
}

test_standard_streams_named() {
    sample VORNA.FON --entries 3
    (cd "$WORK" && "$MALDREX" </dev/null >/dev/null 2>err)
    rc=$?
    expect 1 "maldrex: needs a full-screen terminal (standard input and output are not a terminal)"
}

run_tests
