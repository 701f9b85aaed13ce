#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# W where the new file cannot take the old one's place: the file is still
# written (in place), and nothing is left behind. Most need root.
. "$(dirname "$0")/lib.sh"

names() {
    local i
    for i in $(seq 1 "$2"); do entry_name "$1" "$i"; done
}

# sort_and_write FILE [start options]: S, W and Q on FILE in $WORK; the
# program ends with 0 and the file holds the sorted entries.
sort_and_write() {
    local file=$1
    shift
    local before
    before=$(names "$file" 12)
    start "$@"
    wait_for "12 Records" || return 1
    keys s
    wait_for "  1: $(echo "$before" | LC_ALL=C sort | head -1)" || return 1
    keys w q
    wait_exit 0 || { screen >&2; return 1; }
    diff <(names "$file" 12) <(echo "$before" | LC_ALL=C sort) >&2 || fail "not sorted"
}

# Only the directory file (and what the test put there) is in the folder.
no_leftovers() {
    local left
    left=$(find "$1" -name '.maldrex-*')
    [ -z "$left" ] || fail "left behind: $left"
}

test_full_file_system_writes_in_place() {
    need_root "mount a small tmpfs" || return $?
    mkdir "$WORK/full"
    mount -t tmpfs -o size=256k tmpfs "$WORK/full" 2>/dev/null || skip "cannot mount tmpfs" || return $?
    sample full/VORNA.FON --entries 12
    dd if=/dev/zero of="$WORK/full/filler" bs=4k 2>/dev/null
    local rc=0
    sort_and_write "$WORK/full/VORNA.FON" full/VORNA.FON || rc=1
    no_leftovers "$WORK/full" || rc=1
    umount "$WORK/full"
    return "$rc"
}

test_bind_mounted_file_writes_in_place() {
    need_root "bind-mount a file" || return $?
    sample real.fon --entries 12
    : > "$WORK/VORNA.FON"
    mount --bind "$WORK/real.fon" "$WORK/VORNA.FON" 2>/dev/null || skip "cannot bind-mount" || return $?
    local rc=0
    sort_and_write "$WORK/real.fon" || rc=1
    no_leftovers "$WORK" || rc=1
    umount "$WORK/VORNA.FON"
    return "$rc"
}

test_append_only_folder_writes_in_place() {
    need_root "set chattr +a" || return $?
    mkdir "$WORK/log"
    sample log/VORNA.FON --entries 12
    chattr +a "$WORK/log" 2>/dev/null || skip "no chattr +a on this file system" || return $?
    local rc=0
    sort_and_write "$WORK/log/VORNA.FON" log/VORNA.FON || rc=1
    no_leftovers "$WORK/log" || rc=1
    chattr -a "$WORK/log"
    return "$rc"
}

# Links that another user of a shared sticky folder plants at the names a
# new file once had (the process number in them) neither stop the write
# nor lead it elsewhere.
test_planted_links_are_never_followed() {
    need_root "plant links as another user" || return $?
    mkdir -m 1777 "$WORK/shared"
    sample shared/VORNA.FON --entries 12
    chown 65534:65534 "$WORK/shared/VORNA.FON"
    echo "not yours" > "$WORK/victim"
    local before
    before=$(names "$WORK/shared/VORNA.FON" 12)
    start -u shared/VORNA.FON
    wait_for "12 Records" || return 1
    local pid i
    pid=$(program_pid)
    ln -s ../victim "$WORK/shared/.VORNA.FON.maldrex-$pid"
    for i in $(seq 0 99); do ln -s ../victim "$WORK/shared/.VORNA.FON.maldrex-$pid-$i"; done
    keys s
    wait_for "  1: $(echo "$before" | LC_ALL=C sort | head -1)" || return 1
    keys w q
    wait_exit 0 || { screen >&2; return 1; }
    diff <(names "$WORK/shared/VORNA.FON" 12) <(echo "$before" | LC_ALL=C sort) >&2 || fail "not sorted" || return 1
    [ "$(cat "$WORK/victim")" = "not yours" ] || fail "the link was followed" || return 1
    no_leftovers "$WORK/shared"
}

test_inode_flags_are_kept() {
    sample VORNA.FON --entries 12
    chattr +d +A "$WORK/VORNA.FON" 2>/dev/null || skip "no chattr +d +A on this file system" || return $?
    sort_and_write "$WORK/VORNA.FON" || return 1
    local flags
    flags=$(lsattr -d "$WORK/VORNA.FON" | cut -d' ' -f1)
    case $flags in *d*A* | *A*d*) ;; *) fail "flags now '$flags'" ;; esac
}

run_tests
