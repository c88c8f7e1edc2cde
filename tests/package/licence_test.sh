#!/usr/bin/env bash
# tests/package/licence_test.sh - the licence as published: LICENSE holds the MIT licence, and
# the package's copyright file is in Debian's machine-readable format (copyright-format 1.0): a
# header, a Files paragraph for every file, and the full text of each licence it names, the very
# text of LICENSE.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need awk

licence=$source_dir/LICENSE
copyright=$source_dir/packaging/copyright
holder="2026 The TANSIVEX developers"

expect_same "LICENSE, its first lines" "$(printf '%s\n' "MIT License" "" "Copyright (c) $holder")" \
    "$(head -n 3 "$licence")"
# The licence's own words after the notice, as the copyright file must quote them.
licence_text=$(sed -n '/^Permission is hereby granted/,$p' "$licence")
[ "$(printf '%s\n' "$licence_text" | head -n 1 | cut -c 1-30)" = "Permission is hereby granted, " ] ||
    fail "LICENSE has no MIT permission notice"
[[ $licence_text == *'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND'* ]] ||
    fail "LICENSE has no MIT warranty disclaimer"

# The paragraphs of the copyright file, one field a line: "paragraph<tab>field<tab>value", where
# a value that runs over continuation lines has them joined by \n and " ." read as an empty line.
# Anything that is neither a field, a continuation nor a paragraph break is reported as BAD.
fields=$(awk '
    BEGIN { paragraph = 1; field = "" }
    function flush() { if (field != "") print paragraph "\t" field "\t" value; field = "" }
    /^$/ { flush(); if (started) paragraph++; started = 0; next }
    /^[ \t]/ {
        if (field == "") { print "BAD\t" NR "\t" $0; next }
        line = substr($0, 2)
        value = value "\\n" (line == "." ? "" : line)
        next
    }
    /^[A-Za-z][A-Za-z0-9-]*:/ {
        flush(); started = 1
        field = substr($0, 1, index($0, ":") - 1)
        value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value)
        next
    }
    { print "BAD\t" NR "\t" $0 }
    END { flush() }
' "$copyright")
bad=$(printf '%s\n' "$fields" | grep '^BAD' | cut -f 2-)
expect_same "lines of the copyright file that are neither fields nor continuations" "" "$bad"
value() {  # paragraph, field
    printf '%s\n' "$fields" | awk -F '\t' -v p="$1" -v f="$2" '$1 == p && $2 == f { print $3 }'
}
expect_same "duplicate fields in a paragraph" "" \
    "$(printf '%s\n' "$fields" | grep -v '^BAD' | cut -f 1,2 | sort | uniq -d)"

expect_same "the copyright file's Format" "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(value 1 Format)"
[ -n "$(value 1 Upstream-Name)" ] || fail "the copyright file's header has no Upstream-Name"
paragraphs=$(printf '%s\n' "$fields" | grep -v '^BAD' | cut -f 1 | sort -nu)
files_paragraphs=$(printf '%s\n' "$fields" | awk -F '\t' '$2 == "Files" { print $1 }')
[ -n "$files_paragraphs" ] || fail "the copyright file has no Files paragraph"
expect_same "the first Files paragraph covers every file" "*" "$(value "$(printf '%s\n' "$files_paragraphs" |
    head -n 1)" Files)"
for p in $files_paragraphs; do
    expect_same "Copyright of Files paragraph $p" "$holder" "$(value "$p" Copyright)"
    name=$(value "$p" License)
    [ -n "$name" ] || { fail "Files paragraph $p names no licence"; continue; }
    # A licence named in one word has its text in a License paragraph of its own.
    text=
    for q in $paragraphs; do
        [ -z "$(value "$q" Files)" ] || continue
        full=$(value "$q" License)
        [ "${full%%\\n*}" = "$name" ] && text=${full#*\\n}
    done
    [ -n "$text" ] || { fail "no License paragraph holds the text of $name"; continue; }
    expect_same "the text of $name, beside LICENSE" "$licence_text" "$(printf '%b\n' "$text")"
done
finish
