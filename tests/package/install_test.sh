#!/usr/bin/env bash
# tests/package/install_test.sh - cmake --install into a scratch DESTDIR: exactly the files of
# files.txt under the configured prefix and nothing else, with the modes of a system directory,
# the manual page and the changelog compressed as Debian wants them (gzip -9n: no name, no time),
# the example parameter file in CR LF lines, and the program answering with the build's version.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need cmake gzip od cmp

prefix=$(install_prefix "$build_dir")
destdir=$(install_into_scratch "$build_dir")
root=$destdir$prefix

expect_same "installed files" "$(expected_files | sed "s|^|$prefix/|" | LC_ALL=C sort)" \
    "$(cd "$destdir" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort)"

# rwxr-xr-x for the program and every directory, rw-r--r-- for the rest, whatever the umask.
expect_same "modes" "" "$(cd "$destdir" && find . \( -type d ! -perm 0755 \) -o \
    \( -type f -path "*/bin/tansivex" ! -perm 0755 \) -o \( -type f ! -path "*/bin/tansivex" ! -perm 0644 \))"

# The gzip header: ID 1f 8b, deflate 08, no flags (no file name), time 0, maximum compression 02.
# The manual page is the one the build made from doc/tansivex.1.in, with the version put in.
for compressed in "share/man/man1/tansivex.1.gz:$build_dir/tansivex.1" \
    "share/doc/tansivex/changelog.gz:$source_dir/packaging/changelog"; do
    installed=$root/${compressed%%:*}
    source=${compressed#*:}
    expect_same "gzip header of ${compressed%%:*}" "1f 8b 08 00 00 00 00 00 02" \
        "$(od -An -tx1 -N9 "$installed" | tr -s ' ' | sed 's/^ //')"
    gzip -dc "$installed" | cmp -s - "$source" || fail "${compressed%%:*} does not hold $source"
done

# The program reads only CR-ended lines: an example with LF line ends would run no job.
example=$root/share/doc/tansivex/examples/NIGHTLY.PRM
sed 's/$/\r/' "$source_dir/packaging/examples/NIGHTLY.PRM" | cmp -s - "$example" ||
    fail "NIGHTLY.PRM is not the example with CR LF line ends: $(od -c "$example" | head -n 3)"
grep -l '@[A-Z_]*@' "$root"/share/doc/tansivex/examples/* && fail "a placeholder was left in an example"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
expect_same "--version of the installed program" "tansivex $version" \
    "$("$root/bin/tansivex" --version | head -n 1)"
cmp -s "$root/bin/tansivex" "$build_dir/tansivex" || fail "the installed program is not the one built"

finish
