#!/usr/bin/env bash
# tests/package/cpack_test.sh - a plain cpack -G DEB in the build directory, whatever prefix it
# was configured with (/usr/local by default), makes a package that installs under /usr, with
# examples that name the program where the package puts it.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need cpack dpkg-deb dpkg-shlibdeps

(cd "$build_dir" && cpack -G DEB -B "$scratch/cpack" > "$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log"
    fail "cpack -G DEB in $build_dir"
    finish
}
deb=$(ls "$scratch"/cpack/*.deb) || exit 1
echo "the build's prefix: $(install_prefix "$build_dir")"
expect_same "files in the package" "$(expected_files | sed 's|^|./usr/|' | LC_ALL=C sort)" \
    "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
dpkg-deb -x "$deb" "$scratch/package"
examples=$scratch/package/usr/share/doc/tansivex/examples
expect_same "the program the crontab line runs" "/usr/bin/tansivex" \
    "$(grep -v '^#' "$examples/tansivex.crontab" | grep -o '/[^ ]*/tansivex')"
expect_same "the program the service runs" "/usr/bin/tansivex @NIGHTLY.PRM" \
    "$(sed -n 's/^ExecStart=//p' "$examples/tansivex-prune.service")"
finish
