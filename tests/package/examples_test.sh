#!/usr/bin/env bash
# tests/package/examples_test.sh - the scheduling examples as installed do their job: the crontab
# line and the service's command, each run as the board's user from a copy of the board directory
# they name, owned by that user, prune every log of the example parameter file; the service runs
# as a user of its own, not root, and may write where it runs.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need cmake faketime

# The board's user: as root the test runs the examples as nobody, owner of the board directories;
# otherwise as the user running the test.
board_user=$(id -un)
as_board_user=()
if [ "$(id -u)" -eq 0 ]; then
    need setpriv
    board_user=$(id -un 65534) || unavailable "no user 65534 (nobody) to run the examples as"
    as_board_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 0755 "$scratch"
fi

prefix=$(install_prefix "$build_dir")
destdir=$(install_into_scratch "$build_dir")
examples=$destdir$prefix/share/doc/tansivex/examples
# The clock of both runs: 14 days back is Monday 26 April 1993, 7 days back Monday 3 May. The
# script writes next to itself, so it lives in a directory of the board user's.
mkdir "$scratch/bin"
program=$scratch/bin/tansivex
pinned_program "$program" '1993-05-10 04:30:00' "$destdir$prefix/bin/tansivex"
[ ${#as_board_user[@]} -eq 0 ] || chown 65534:65534 "$scratch/bin"

crontab_line=$(grep -v '^#' "$examples/tansivex.crontab" | grep -v '^$')
expect_same "lines of the crontab example" 1 "$(printf '%s\n' "$crontab_line" | wc -l)"
cron_command=$(printf '%s\n' "$crontab_line" | cut -d ' ' -f 6-)
service=$examples/tansivex-prune.service
directory=$(sed -n 's/^WorkingDirectory=//p' "$service")
exec_start=$(sed -n 's/^ExecStart=//p' "$service")
expect_same "the service's writable directory" "$directory" "$(sed -n 's/^ReadWritePaths=//p' "$service")"
for field in User Group; do
    value=$(sed -n "s/^$field=//p" "$service")
    [ -n "$value" ] || fail "the service names no $field="
    case $value in root | 0) fail "the service runs as $field=$value" ;; esac
done
case $cron_command in
    "cd $directory && "*) ;;
    *) fail "the crontab line does not run in the service's directory $directory: $cron_command" ;;
esac

# A board directory as the example parameter file describes it.
make_board() {  # directory
    mkdir -p "$1/MAILER" "$1/BOARD"
    cp "$examples/NIGHTLY.PRM" "$1/"
    printf '%s\r\n' "----------  Sun 25 Apr 93, FD 2.02" "----------  Mon 26 Apr 93, FD 2.02" "call" \
        > "$1/MAILER/FD.LOG"
    printf '%s\r\n' "05-02-1993 gone" "05-03-1993 kept" > "$1/BOARD/TBS.LOG"
    [ ${#as_board_user[@]} -eq 0 ] || chown -R 65534:65534 "$1"
}

check_board() {  # which run, directory
    expect_same "$1: MAILER/FD.LOG" "$(printf '%s\r\n' "----------  Mon 26 Apr 93, FD 2.02" "call")" \
        "$(cat "$2/MAILER/FD.LOG")"
    expect_same "$1: BOARD/TBS.LOG" "$(printf '%s\r\n' "05-03-1993 kept")" "$(cat "$2/BOARD/TBS.LOG")"
    expect_same "$1: jobs in TANSIVEX.LOG" "$(printf '%s\n' "Processing TANSIVEX.LOG" "Processing MAILER/FD.LOG" \
        "Processing BOARD/TBS.LOG")" "$(tr -d '\r' < "$2/TANSIVEX.LOG" | grep '^Processing')"
    expect_same "$1: the owner of TANSIVEX.LOG" "$board_user" "$(stat -c %U "$2/TANSIVEX.LOG")"
}

# cron runs the command with /bin/sh, no terminal, output mailed.
case $cron_command in
    *" -q "*) ;;
    *) fail "the crontab line does not run quietly (-q): cron would mail every night: $cron_command" ;;
esac
board=$scratch/cron$directory
make_board "$board"
command=${cron_command//"$directory"/"$board"}
command=${command//"$prefix/bin/tansivex"/"$program"}
out=$("${as_board_user[@]}" sh -c "$command" < /dev/null 2>&1)
status=$?
expect_same "crontab line: exit code" 0 "$status"
check_board "crontab line" "$board"
# Quiet on success: cron mails only a run that went wrong.
[ -z "$out" ] || fail "the crontab line printed on success, which cron would mail: $out"

# systemd runs ExecStart in WorkingDirectory.
board=$scratch/systemd$directory
make_board "$board"
command=${exec_start//"$prefix/bin/tansivex"/"$program"}
(cd "$board" && "${as_board_user[@]}" sh -c "$command" < /dev/null > /dev/null 2>&1)
expect_same "service: exit code" 0 "$?"
check_board "service" "$board"

finish
