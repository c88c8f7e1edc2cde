# tests/package/common.sh - what the package tests share: a scratch directory removed at the end,
# the exit code that tells CTest a test was skipped, and failures that are counted, not fatal.
# Sourced by each test; every test takes the source directory and the build directory.

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
skip_code=77
failures=0

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tansivex-package-XXXXXX")
cleanups=("rm -rf '$scratch'")
run_cleanups() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
        eval "${cleanups[i]}" || true
    done
}
trap run_cleanups EXIT

# A test that cannot run here: in CI (CI set) that is a failure, by hand a skip.
unavailable() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $* (CI is set, so everything a test needs must be installed)"
        exit 1
    fi
    echo "SKIP: $*"
    exit "$skip_code"
}

need() {  # commands
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null || unavailable "$tool is not installed"
    done
}

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Compares two texts and shows the difference.
expect_same() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        fail "$1 differs (- expected, + actual):"
        diff -u <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tail -n +3
    fi
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# The installation prefix the build was configured with.
install_prefix() {
    sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$1/CMakeCache.txt"
}

# The files of an installation, relative to its prefix, as tests/package/files.txt lists them.
expected_files() {
    grep -v '^#' "$source_dir/tests/package/files.txt"
}

# Installs the build into a DESTDIR under the scratch directory; prints that DESTDIR.
install_into_scratch() {  # build directory
    local destdir="$scratch/destdir"
    DESTDIR=$destdir cmake --install "$1" > "$scratch/install.log" || {
        cat "$scratch/install.log"
        echo "FAIL: cmake --install"
        exit 1
    }
    echo "$destdir"
}

# Writes a script that runs the program with the clock pinned by faketime. faketime gives up
# before it starts the program when a killed run left a semaphore under the same process id; the
# program has not run then, so the script runs it again, under another process id.
pinned_program() {  # script to write, time, program
    cat > "$1" <<SCRIPT
#!/usr/bin/env bash
for attempt in 1 2 3 4 5; do
    faketime '$2' '$3' "\$@" 2> '$1.err'
    status=\$?
    grep -q 'faketime: sem_open' '$1.err' || break
done
cat '$1.err' >&2
exit \$status
SCRIPT
    chmod +x "$1"
}
