#!/usr/bin/env bash
# tests/package/man_test.sh - the manual page as the build makes it: clean under mandoc -Tlint,
# titled with the program and its version in header and footer under both man (groff) and mandoc,
# and true to the program: it gives the version --version prints, it lists the log types the
# program lists, and the example line it gives for each type is the line the real program cuts
# that type's log at.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need mandoc faketime man

page=$build_dir/tansivex.1
[ -f "$page" ] || { echo "FAIL: no manual page in $build_dir"; exit 1; }
# Whether a manual that the page refers to is installed depends on the machine, not on the page.
lint=$(mandoc -Tlint "$page" 2> /dev/null | grep -v 'STYLE: referenced manual not found')
expect_same "mandoc -Tlint" "" "$lint"

# The first and the last line of the page as each formatter shows it, blanks squeezed.
version=$("$build_dir/tansivex" --version | head -n 1)
for formatter in man mandoc; do
    if [ $formatter = man ]; then
        shown=$(MANWIDTH=80 MANPAGER=cat man -l "$page" 2> /dev/null)
    else
        shown=$(mandoc -Tascii -O width=80 "$page" 2> /dev/null | col -b)
    fi
    shown=$(printf '%s\n' "$shown" | grep -v '^ *$' | tr -s ' \t' ' ')
    expect_same "$formatter: the header" "TANSIVEX(1) General Commands Manual TANSIVEX(1)" \
        "$(printf '%s\n' "$shown" | head -n 1)"
    expect_same "$formatter: the footer" "$version $(sed -n 's/^\.TH [^"]*"\([^"]*\)".*/\1/p' "$page") TANSIVEX(1)" \
        "$(printf '%s\n' "$shown" | tail -n 1)"
    [[ $(printf '%s\n' "$shown" | tr '\n' ' ') == *"Print $version and the copyright notice"* ]] ||
        fail "$formatter: --version is not said to print $version"
done

# "TYPE<tab>example line" for each entry of LOG TYPES: the literal display under the type.
examples=$(awk '
    /^\.SH / { inTypes = ($0 == ".SH LOG TYPES") }
    inTypes && /^\.TP/ { tag = 1; next }
    inTypes && tag { if ($1 == ".B") type = $2; tag = 0 }
    inTypes && /^\.EE/ { display = 0 }
    display { print type "\t" $0 }
    inTypes && /^\.EX/ { display = 1 }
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
