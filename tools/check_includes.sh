#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the include arrows of src/ pointing down: each folder may include
# only the folders listed for it below (and itself). Prints each arrow that
# points elsewhere and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
    [base]=""
    [console]="base"
    [directory]="base"
    [state]="console directory base"
    [screen]="state console directory base"
    [commands]="screen state console directory base"
    [terminal]="console base"
    [driver]="commands screen state console directory base"
    [main]="driver terminal console base"
)

status=0
for file in *.cpp */*.[ch]pp; do
    folder=${file%%/*}
    [ "$folder" = "$file" ] && folder=main
    [ -n "${allowed[$folder]+set}" ] || { echo "$file: folder $folder has no rule"; status=1; continue; }
    while read -r included; do
        target=${included%%/*}
        [ "$target" = "$included" ] && continue  # a file beside it, or outside src/
        [ -d "$target" ] || continue
        [ "$target" = "$folder" ] && continue
        case " ${allowed[$folder]} " in
            *" $target "*) ;;
            *) echo "$file includes $included: $folder may not include $target"; status=1 ;;
        esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
[ $status -eq 0 ] && echo "include arrows: all point down"
exit $status
