#!/bin/bash
# .ci/readme_check.sh - the README's two commands in order, as a new user runs them: the first
# command, taken from the README as written there, in a fresh clone of this checkout; then the
# gcc suite of .ci/run, configured in that same clone the way .ci/run configures it, must find
# the package tests. Fails loudly when the command fails or no package test is found.
set -euo pipefail

cd "$(dirname "$0")/.."
# shellcheck source=.ci/suites.sh
. .ci/suites.sh

# The README's first command: the first line of its first sh block that is neither blank nor a
# comment.
first=$(awk '/^```sh$/ { inside = 1; next }
             inside && /^```/ { exit }
             inside && !/^[[:space:]]*(#|$)/ { print; exit }' README.md)
if [ -z "$first" ]; then
    echo "readme_check: no command found in the README's first sh block" >&2
    exit 1
fi
case $first in
*cmake*) ;;
*)
    echo "readme_check: the README's first command builds nothing: $first" >&2
    exit 1
    ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tansivex-readme.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
git clone -q "$PWD" "$scratch/clone"
cd "$scratch/clone"

echo "readme_check: running the README's first command in $scratch/clone: $first"
if ! bash -c "$first" < /dev/null; then
    echo "readme_check: FAILED: the README's first command failed in a fresh clone" >&2
    exit 1
fi

echo "readme_check: configuring $gcc_suite_dir there as .ci/run does"
if ! configure_suite "$gcc_suite_dir" "${gcc_suite_options[@]}" > "$scratch/configure.txt" 2>&1; then
    cat "$scratch/configure.txt" >&2
    echo "readme_check: FAILED: $gcc_suite_dir does not configure after the README's first command" >&2
    exit 1
fi
found=$(count_suite_tests "$gcc_suite_dir" "$gcc_suite_label")
if [ "$found" -eq 0 ]; then
    echo "readme_check: FAILED: after the README's first command, $gcc_suite_dir finds no $gcc_suite_label test" >&2
    exit 1
fi
echo "readme_check: $gcc_suite_dir finds $found $gcc_suite_label tests after the README's first command"
