#!/usr/bin/env bash
# tests/layering/check_test.sh - the floor plan holds in the tree, and the check finds an include
# that climbs a floor when one is planted in a copy of the tree.
set -euo pipefail

Here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Top=$(cd "$Here/../.." && pwd)
Scratch=$(mktemp -d)
trap 'rm -rf "$Scratch"' EXIT

bash "$Here/check.sh" "$Top"

for folder in platform calendar pruner driver; do
    mkdir -p "$Scratch/$folder"
    cp "$Top/$folder"/*.h "$Top/$folder"/*.cpp "$Scratch/$folder/"
done
bash "$Here/check.sh" "$Scratch" > /dev/null
# The pruner reaching up into the driver, and the platform into the pruner.
for planted in 'pruner/pass.cpp:driver/run.h' 'platform/files.cpp:pruner/replace.h' 'calendar/text.h:pruner/job.h'; do
    file=${planted%%:*}
    header=${planted#*:}
    cp "$Top/$file" "$Scratch/$file"
    printf '#include "%s"\n' "$header" >> "$Scratch/$file"
    if output=$(bash "$Here/check.sh" "$Scratch" 2>&1); then
        echo "check_test: an include of $header in $file was not found: $output" >&2
        exit 1
    fi
    grep -q "$file:.* includes ${header%%/*}/" <<< "$output" || { echo "check_test: not named: $output" >&2; exit 1; }
    cp "$Top/$file" "$Scratch/$file"
done
echo "check_test: the tree holds its floors; planted climbs are found"
