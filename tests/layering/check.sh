#!/usr/bin/env bash
# tests/layering/check.sh - the floor plan of the program's code: platform, then calendar, then
# pruner, then driver. A file may include headers of its own floor and the floors below it, never
# one above (tests, bench and fuzz may include any). Prints every include that climbs and exits 1
# when there is one.
#
#   tests/layering/check.sh [TOP]     TOP: the tree to check, the repository by default
set -euo pipefail

Top=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
Floors=(platform calendar pruner driver)

FloorOf() {
    local i
    for i in "${!Floors[@]}"; do
        [[ ${Floors[$i]} == "$1" ]] && { echo "$i"; return; }
    done
    echo -1
}

climbs=0
checked=0
for folder in "${Floors[@]}"; do
    own=$(FloorOf "$folder")
    [[ -d $Top/$folder ]] || { echo "layering: $Top/$folder is missing" >&2; exit 2; }
    for file in "$Top/$folder"/*.h "$Top/$folder"/*.cpp; do
        [[ -e $file ]] || continue
        checked=$((checked + 1))
        while IFS=: read -r line include; do
            target=${include#*\"}
            target=${target%%/*}
            floor=$(FloorOf "$target")
            if ((floor > own)); then
                echo "layering: ${file#"$Top"/}:$line includes $target/, a floor above $folder/"
                climbs=$((climbs + 1))
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done
done
if ((checked == 0)); then
    echo "layering: no source file found under $Top" >&2
    exit 2
fi
if ((climbs > 0)); then
    echo "layering: $climbs includes climb a floor in $checked files" >&2
    exit 1
fi
echo "layering: $checked files, every include on its own floor or below"
