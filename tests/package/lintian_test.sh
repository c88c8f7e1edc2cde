#!/usr/bin/env bash
# tests/package/lintian_test.sh - the Debian package under lintian: no error, no warning; and
# the program built with Debian's hardening: PIE, RELRO, BIND_NOW, stack protector, fortified
# functions.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need lintian readelf

deb=$(ls "$build_dir"/package-deb/*.deb) || exit 1
report=$(lintian --no-tag-display-limit --display-info "$deb" 2> /dev/null)
echo "lintian:"
printf '%s\n' "$report" | sed 's/^/  /'
expect_same "lintian errors and warnings" "" "$(printf '%s\n' "$report" | grep -E '^[EW]: ')"

dpkg-deb -x "$deb" "$scratch/package"
program=$scratch/package/usr/bin/tansivex
# Read whole before grep looks at it: grep -q stops reading early, and pipefail would count that.
header=$(readelf -hW "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
symbols=$(readelf --dyn-syms -W "$program")
grep -q 'Type: *DYN' <<< "$header" || fail "not a position-independent executable"
grep -q GNU_RELRO <<< "$segments" || fail "no RELRO segment"
grep -q 'FLAGS_1.*NOW' <<< "$dynamic" || fail "not linked with BIND_NOW"
grep -q __stack_chk_fail <<< "$symbols" || fail "no stack protector"
grep -q -- '-D_FORTIFY_SOURCE=' "$build_dir/package-deb/CMakeFiles/platform.dir/flags.make" ||
    fail "not compiled with _FORTIFY_SOURCE"
finish
