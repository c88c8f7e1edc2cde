# .ci/suites.sh - how a test suite's build directory is configured, and the gcc suite's own
# settings; sourced by .ci/run and by .ci/readme_check.sh, so both configure it the same way.

# The gcc suite: its directory, the label of the tests it must find, its options. The package
# tests install and remove the Debian package, so they run there only.
gcc_suite_dir=build-ci-gcc
gcc_suite_label=package
gcc_suite_options=(-DCMAKE_CXX_COMPILER=g++ -DTANSIVEX_PACKAGE_TESTS=ON)

# Configures the suite's build directory with every option the suites rely on. A cache left
# there by an earlier run is thrown away first, so no option of another configuration is kept;
# the objects built are kept.
configure_suite() {  # build directory, then cmake arguments
    local dir=$1
    shift
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANSIVEX_WERROR=ON -DTANSIVEX_TESTS=ON "$@"
}

# The number of tests ctest lists in the build directory, of the label when one is given.
count_suite_tests() {  # build directory, label or ""
    local found
    found=$(ctest --test-dir "$1" -N ${2:+-L "$2"} < /dev/null | sed -n 's/^Total Tests: //p') || found=0
    echo "${found:-0}"
}
