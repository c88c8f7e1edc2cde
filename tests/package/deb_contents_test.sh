#!/usr/bin/env bash
# tests/package/deb_contents_test.sh - the Debian package: its control fields, and its files,
# which are exactly those of files.txt under /usr, as the install puts them.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need dpkg-deb dpkg-parsechangelog

deb=$(ls "$build_dir"/package-deb/*.deb) || exit 1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
field() { dpkg-deb -f "$deb" "$1"; }

expect_same "Package" tansivex "$(field Package)"
expect_same "Version" "$version" "$(field Version)"
expect_same "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
expect_same "Section" admin "$(field Section)"
expect_same "file name" "tansivex_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
[[ $(field Depends) == *libc6* ]] || fail "Depends, as dpkg-shlibdeps finds it, lacks libc6: $(field Depends)"
[[ $(field Depends) == *zlib1g* ]] || fail "Depends, as dpkg-shlibdeps finds it, lacks zlib1g: $(field Depends)"
[[ $(field Maintainer) == *'<'*@*'>' ]] || fail "Maintainer without an address: $(field Maintainer)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no long description: $description"
# The changelog's newest entry is this version, or a new version was left without one.
expect_same "newest changelog entry" "$version" \
    "$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)"

# Directories too: each one the files need, and nothing else.
expected=$(expected_files | sed 's|^|./usr/|' | while read -r file; do
    echo "$file"
    directory=${file%/*}
    while [ "$directory" != . ]; do echo "$directory/"; directory=${directory%/*}; done
done | LC_ALL=C sort -u)
expect_same "files in the package" "$expected" "$(dpkg-deb --contents "$deb" | awk '{print $6}' | LC_ALL=C sort)"
finish
