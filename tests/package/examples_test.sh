#!/usr/bin/env bash
# tests/package/examples_test.sh - the scheduling examples as installed do their job: the crontab
# line and the service's command, each run from a copy of the board directory they name, prune
# every log of the example parameter file; the service may write where it runs.
set -uo pipefail
. "$(dirname "$0")/common.sh"
need cmake faketime

prefix=$(install_prefix "$build_dir")
destdir=$(install_into_scratch "$build_dir")
examples=$destdir$prefix/share/doc/tansivex/examples
# The clock of both runs: 14 days back is Monday 26 April 1993, 7 days back Monday 3 May.
program=$scratch/tansivex
pinned_program "$program" '1993-05-10 04:30:00' "$destdir$prefix/bin/tansivex"

crontab_line=$(grep -v '^#' "$examples/tansivex.crontab" | grep -v '^$')
expect_same "lines of the crontab example" 1 "$(printf '%s\n' "$crontab_line" | wc -l)"
cron_command=$(printf '%s\n' "$crontab_line" | cut -d ' ' -f 6-)
service=$examples/tansivex-prune.service
directory=$(sed -n 's/^WorkingDirectory=//p' "$service")
exec_start=$(sed -n 's/^ExecStart=//p' "$service")
expect_same "the service's writable directory" "$directory" "$(sed -n 's/^ReadWritePaths=//p' "$service")"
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
}

check_board() {  # which run, directory
    expect_same "$1: MAILER/FD.LOG" "$(printf '%s\r\n' "----------  Mon 26 Apr 93, FD 2.02" "call")" \
        "$(cat "$2/MAILER/FD.LOG")"
    expect_same "$1: BOARD/TBS.LOG" "$(printf '%s\r\n' "05-03-1993 kept")" "$(cat "$2/BOARD/TBS.LOG")"
    expect_same "$1: jobs in TANSIVEX.LOG" "$(printf '%s\n' "Processing TANSIVEX.LOG" "Processing MAILER/FD.LOG" \
        "Processing BOARD/TBS.LOG")" "$(tr -d '\r' < "$2/TANSIVEX.LOG" | grep '^Processing')"
}

# cron runs the command with /bin/sh, no terminal, output mailed.
board=$scratch/cron$directory
make_board "$board"
command=${cron_command//"$directory"/"$board"}
command=${command//"$prefix/bin/tansivex"/"$program"}
out=$(sh -c "$command" < /dev/null 2>&1)
status=$?
expect_same "crontab line: exit code" 0 "$status"
check_board "crontab line" "$board"
[ -n "$out" ] || fail "the crontab line printed nothing for cron to mail"

# systemd runs ExecStart in WorkingDirectory.
board=$scratch/systemd$directory
make_board "$board"
command=${exec_start//"$prefix/bin/tansivex"/"$program"}
(cd "$board" && sh -c "$command" < /dev/null > /dev/null 2>&1)
expect_same "service: exit code" 0 "$?"
check_board "service" "$board"

finish
