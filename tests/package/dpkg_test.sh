#!/usr/bin/env bash
# tests/package/dpkg_test.sh - the Debian package on this machine: dpkg -i, then the program, its
# manual page, its bash completion and the example units (systemd-analyze verify) as installed;
# dpkg -r, then not one of its files is left. The package is removed at the end whatever happens.
# Needs root, and a machine without tansivex installed: CI's throwaway machine.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need dpkg dpkg-deb man systemd-analyze bash
[ -f /usr/share/bash-completion/bash_completion ] || unavailable "bash-completion is not installed"

deb=$(ls "$build_dir"/package-deb/*.deb) || exit 1
[ "$(id -u)" -eq 0 ] || unavailable "dpkg -i needs root"
installed() { [[ $(dpkg-query -W -f '${Status}' tansivex 2> /dev/null) == *" installed" ]]; }
if installed; then
    unavailable "tansivex is installed here already; the test would replace and remove it"
fi
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')

cleanups+=("dpkg -r tansivex > /dev/null 2>&1")
# A slim Debian image tells dpkg to leave out manual pages and documents (path-exclude); the
# package's own are let in again, so that what is checked below is there.
if ! dpkg -i --path-include='*tansivex*' "$deb" > "$scratch/dpkg.log" 2>&1; then
    cat "$scratch/dpkg.log"
    fail "dpkg -i"
    finish
fi
version=$(dpkg-deb -f "$deb" Version)
expect_same "tansivex --version" "tansivex $version" "$(cd "$scratch" && tansivex --version | head -n 1)"
expect_same "command -v tansivex" /usr/bin/tansivex "$(command -v tansivex)"
expect_same "man -w tansivex" /usr/share/man/man1/tansivex.1.gz "$(man -w tansivex 2>&1)"
[[ $(man tansivex 2> /dev/null) == *"EXIT STATUS"* ]] || fail "man tansivex shows no page"
loaded=$(HOME=$scratch bash -c 'source /usr/share/bash-completion/bash_completion
    __load_completion tansivex
    complete -p tansivex')
expect_same "bash completion, loaded on demand" "complete -F _tansivex tansivex" "$loaded"
units=(/usr/share/doc/tansivex/examples/tansivex-prune.{service,timer})
expect_same "systemd-analyze verify" "" "$(systemd-analyze verify "${units[@]}" 2>&1)"

dpkg -r tansivex > "$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -r"; }
left=$(while read -r file; do [ -e "$file" ] && echo "$file"; done <<< "$files")
expect_same "files left after dpkg -r" "" "$left"
for directory in /usr/share/doc/tansivex; do
    [ -e "$directory" ] && fail "$directory left after dpkg -r"
done
installed && fail "still installed after dpkg -r"
finish
