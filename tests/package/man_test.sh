#!/usr/bin/env bash
# tests/package/man_test.sh - the manual page: clean under mandoc -Tlint, and true to the program:
# it lists the log types the program lists, and the example line it gives for each type is the
# line the real program cuts that type's log at.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need mandoc faketime

page=$source_dir/doc/tansivex.1
# Whether a manual that the page refers to is installed depends on the machine, not on the page.
lint=$(mandoc -Tlint "$page" 2> /dev/null | grep -v 'STYLE: referenced manual not found')
expect_same "mandoc -Tlint" "" "$lint"

# "TYPE<tab>example line" for each entry of LOG TYPES: the literal display under the type.
examples=$(awk '
    /^\.Sh / { inTypes = ($0 == ".Sh LOG TYPES") }
    inTypes && /^\.It Cm / { type = $3 }
    inTypes && /^\.Ed/ { display = 0 }
    display { print type "\t" $0 }
    inTypes && /^\.Bd -literal/ { display = 1 }
' "$page")
# --help lists them after "Log types:", wrapped onto indented lines.
listed=$("$build_dir/tansivex" --help | sed -n '/^Log types:/,/^[^ L]/p' | sed '$d; s/^Log types://' |
    tr -s ' \n' '\n\n' | grep -v '^$')
expect_same "log types of the manual page and of --help" "$listed" "$(printf '%s\n' "$examples" | cut -f 1)"

# Seven days kept on Monday 10 May 1993: the example must be the first line kept.
pinned_program "$scratch/tansivex" '1993-05-10 12:00:00' "$build_dir/tansivex"
cd "$scratch"
while IFS=$'\t' read -r type line; do
    printf '%s\r\n' "04-30-1993 an older line" "$line" "a later line" > LOG.TXT
    "$scratch/tansivex" "$type" LOG.TXT 7 > /dev/null || fail "$type: exit code $?"
    expect_same "the $type example line, kept" "$(printf '%s\r\n' "$line" "a later line")" "$(cat LOG.TXT)"
done <<< "$examples"

finish
