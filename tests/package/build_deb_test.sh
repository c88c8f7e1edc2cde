#!/usr/bin/env bash
# tests/package/build_deb_test.sh - builds the Debian package as packaging/build-deb.sh does, into
# package-deb/ of the build directory, for the package tests that read or install it.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need cmake cpack dpkg-buildflags dpkg-deb dpkg-shlibdeps

rm -rf "$build_dir/package-deb"
"$source_dir/packaging/build-deb.sh" "$build_dir/package-deb" || fail "packaging/build-deb.sh"
debs=("$build_dir"/package-deb/*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || fail "not one .deb in $build_dir/package-deb"
finish
