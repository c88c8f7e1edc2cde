#!/usr/bin/env bash
# tests/safety/run.sh - the long safety measurements of the real binary: a process kill at every
# system call of a prune, two runs raced in one directory, a writer appending during prunes (also
# on loop-mounted ext4 and xfs, as root), an rsyslogd writing the log meanwhile, odd logs (a line
# of gigabytes, NUL bytes, random bytes, a log cut short during the pass) with the memory they
# take, and a power cut after every file operation of a prune, in every way the disk may leave it
# (tests/safety/powercut.py). Prints its figures and a summary and exits non-zero when a check
# fails. No check depends on speed.
#
#   tests/safety/run.sh [--short|--long] [--binary PATH] [--keep]
#
# Both walk a kill through every system call of each prune; --short (for CI, about a minute on two
# cores) leaves out the walk of a larger prune and makes fewer, smaller rounds, and checks power
# cuts only in one small prune, one that grows the log and one of the activity log itself. The
# long run also races another user against root's runs (other_users.sh, which CI runs on its own
# in its short form). --keep leaves the scratch directory for a look afterwards. Needs strace,
# libfaketime, rsyslogd, logger, c++, python3, mkfs.ext4 and mkfs.xfs; installs nothing.
set -euo pipefail


SafetyDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Top=$(cd "$SafetyDir/../.." && pwd)
Mode=long
Binary=$Top/build/tansivex
Keep=0

while (($#)); do
    case $1 in
    --short) Mode=short; shift ;;
    --long) Mode=long; shift ;;
    --binary) Binary=$2; shift 2 ;;
    --keep) Keep=1; shift ;;
    *) echo "usage: tests/safety/run.sh [--short|--long] [--binary PATH] [--keep]" >&2; exit 2 ;;
    esac
done

export LC_ALL=C
MiB=$((1024 * 1024))
if [[ $Mode == long ]]; then
    BigWalk=1           # also a prune whose kept part takes several copy blocks
    RacedRounds=500
    WriterLogBytes=$((64 * MiB))
    WriterRounds=30
    SyslogBaseline=200000
    SyslogPrunes=20
    LongLineBytes=$((3 * 1024 * MiB))
    NulBytes=$((1024 * MiB))
    RandomBytes=$((256 * MiB))
else
    BigWalk=0
    RacedRounds=30
    WriterLogBytes=$((8 * MiB))
    WriterRounds=5
    SyslogBaseline=20000
    SyslogPrunes=3
    LongLineBytes=$((256 * MiB))
    NulBytes=$((64 * MiB))
    RandomBytes=$((32 * MiB))
fi
ShrinkBytes=$((256 * MiB))
MostRssKiB=16384
Monday='@1993-05-10 12:00:00'  # 7 days back is Monday 3 May 1993

Fail() { echo "run.sh: $*" >&2; exit 1; }

# ---- tools, helpers, scratch directory ---------------------------------------------------------

for tool in strace rsyslogd logger c++ python3 dpkg cmp timeout truncate awk gzip mkfs.ext4 mkfs.xfs; do
    command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] ||
        Fail "$tool is missing (Debian: strace, rsyslog, bsdutils, g++, python3, coreutils, diffutils, e2fsprogs, xfsprogs)"
done
Rsyslogd=$(command -v rsyslogd || echo /usr/sbin/rsyslogd)
FakeLib=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1 || true)
[[ -n $FakeLib && -e $FakeLib ]] || Fail "libfaketime.so.1 is missing (Debian: libfaketime)"
[[ -x $Binary ]] || Fail "no program at $Binary (build it first, or give --binary PATH)"
Binary=$(cd "$(dirname "$Binary")" && pwd)/$(basename "$Binary")
strace -f -qq -o /dev/null true 2>/dev/null || Fail "strace cannot trace a child here (ptrace refused)"
TimeTool=
[[ -x /usr/bin/time ]] && TimeTool=/usr/bin/time

Scratch=$(mktemp -d /tmp/tansivex-safety.XXXXXX)
Helpers=$Scratch/bin
mkdir -p "$Helpers"
BackgroundPids=()
MountedDirs=()
SyslogPid=

# Writers and feeders stop at their stop file, or once the scratch directory is gone.
CleanUp() {
    local pid dir
    touch "$Scratch/stop" "$Scratch/rsyslog/stop" 2>/dev/null || true
    if [[ -n $SyslogPid ]]; then kill "$SyslogPid" 2>/dev/null || true; wait "$SyslogPid" 2>/dev/null || true; fi
    for pid in "${BackgroundPids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for dir in "${MountedDirs[@]}"; do
        [[ -n $dir ]] && { umount "$dir" 2>/dev/null || umount -l "$dir" 2>/dev/null || true; }
    done
    if ((Keep)); then echo "scratch directory kept: $Scratch"; else rm -rf "$Scratch"; fi
}
trap CleanUp EXIT

for helper in writer numbered reference; do
    c++ -O2 -std=c++17 -Wall -Wextra -o "$Helpers/$helper" "$SafetyDir/$helper.cpp" ||
        Fail "cannot compile $helper.cpp"
done

Failures=0
Summary=()
Figure() { printf '  %s\n' "$*"; Summary+=("$*"); }
# Check NAME CONDITION-RESULT: a failed check is counted and named.
Check() {
    if [[ $2 != 0 ]]; then
        Failures=$((Failures + 1))
        Summary+=("FAILED: $1")
        printf '  FAILED: %s\n' "$1"
    fi
}
IsZero() { [[ $1 == 0 ]] && echo 0 || echo 1; }
SizeOf() { stat -c %s "$1"; }
# The directory holds exactly these names.
# The run lock TANSIVEX.LCK stays in the directory by design, so it is not counted.
HoldsOnly() { [[ $(cd "$1" && ls -A | grep -vx TANSIVEX.LCK | sort | tr '\n' ' ') == "$2 " ]]; }

# libfaketime keeps a semaphore and a shared memory file in /dev/shm for each process, named
# by its process id, and removes them from a destructor that the program's way out (_Exit)
# never runs, so every run leaves them. RemoveFaketimeFiles PID MARKER removes the two of that
# process, when they are newer than MARKER (see MakeMarker): older ones of that name belong to
# some earlier process, and the process made none of its own.
RemoveFaketimeFiles() {
    [[ -n $1 ]] || return 0
    find /dev/shm -maxdepth 1 \( -name "faketime_shm_$1" -o -name "sem.faketime_sem_$1" \) -newer "$2" -delete
}
# A file dated a second before now, made before a process starts: the file system's clock is
# coarse, and files the process makes at once may carry the very same time.
MakeMarker() { touch -d '1 second ago' "$1"; }
# The same for a process traced with strace -o, after it ended: the names it made, as the trace
# shows them (the temporary semaphore name too, should it have been killed before renaming it).
RemoveFaketimeLeftovers() {
    local path
    for path in $(grep -aE '(O_CREAT\|O_EXCL.*\) = [0-9]+$|^[0-9]+ +link\(.*\) = 0$)' "$1" |
        grep -oE '/dev/shm/[A-Za-z0-9._]+' | sort -u); do
        rm -f -- "$path"
    done
}
# Runs COMMAND... traced into TRACE (strace -f -qq -o TRACE OPTIONS... -- PROGRAM...), then
# removes what libfaketime left: Traced TRACE STRACE-ARGUMENTS...
Traced() {
    local trace=$1 rc=0 marker=$Scratch/traced-marker pid
    shift
    MakeMarker "$marker"
    # The subshell waits for strace itself (the exit after it keeps it from being replaced by
    # strace), so the shell's "Killed" notice for a killed run goes to the subshell's stderr.
    (
        strace -f -qq -o "$trace" "$@" </dev/null >/dev/null 2>&1
        exit $?
    ) 2>/dev/null || rc=$?
    RemoveFaketimeLeftovers "$trace"
    read -r pid _ <"$trace" || true
    [[ $pid =~ ^[0-9]+$ ]] && RemoveFaketimeFiles "$pid" "$marker"
    return $rc
}

# The program in DIR with the clock pinned at FAKETIME; standard output goes to $Scratch/out.
RunAt() {
    local dir=$1 fakeTime=$2 pidFile rc=0
    shift 2
    pidFile=$(mktemp "$Scratch/pid.XXXXXX")
    MakeMarker "$pidFile.marker"
    (cd "$dir" && echo "$BASHPID" >"$pidFile" &&
        LD_PRELOAD=$FakeLib FAKETIME=$fakeTime exec "$Binary" "$@" </dev/null >"$Scratch/out" 2>&1) || rc=$?
    RemoveFaketimeFiles "$(cat "$pidFile")" "$pidFile.marker"
    rm -f "$pidFile" "$pidFile.marker"
    return $rc
}
Prune() { local dir=$1; shift; RunAt "$dir" "$Monday" "$@"; }

# The activity log with the minutes and seconds of its stamp lines masked, and the number of its
# size lines.
MaskedLog() {
    sed -E 's/^(----------  [0-9]{2}-[0-9]{2}-[0-9]{2}  [0-9]{2}):[0-9]{2}:[0-9]{2}/\1:mm:ss/;
            s/^(     [A-Z.]+ is )[0-9]+( bytes\.)/\1N\2/' "$1"
}

Fresh() { rm -rf "$1"; mkdir -p "$1"; }

# A small TBS prune: two lines go, three stay.
Kept=$Scratch/kept.txt
Log=$Scratch/log.txt
printf '05-03-1993 first kept\r\n05-04-1993 second kept\r\n05-09-1993 third kept\r\n' >"$Kept"
{ printf '05-01-1993 gone\r\n05-02-1993 gone too\r\n'; cat "$Kept"; } >"$Log"

echo "TANSIVEX safety measurements ($Mode) of $Binary"
echo "scratch directory $Scratch"

# ---- 1. crash walk ------------------------------------------------------------------------------

# The system calls of a clean run, in order, as "name count" in the order each name first comes.
CallsOf() {
    sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$1" |
        awk '{ if (!($1 in n)) order[++names] = $1; n[$1]++ } END { for (i = 1; i <= names; i++) print order[i], n[order[i]] }'
}

# The points of the walk: "name when" for every call of the clean run.
WalkPoints() {
    while read -r name count; do
        for ((k = 1; k <= count; k++)); do echo "$name $k"; done
    done
}

# Setting up, killing and rerunning one kind of prune: the prune of X.LOG.
PruneSetUp() { cp "$Log" "$1/X.LOG"; }
PruneJob=(TBS X.LOG 7)
PruneHeld() { "$Helpers/reference" contains "$Kept" "$1/X.LOG" "$1/TANSIVEX.TMP"; }
PruneRerunRight() {
    cmp -s "$1/X.LOG" "$Kept" && HoldsOnly "$1" "TANSIVEX.LOG X.LOG"
}

# The prune of X.LOG keeping what it cuts: at every point each cut byte is in the log or in the
# archive, and after the rerun it is in the archive once, the archive whole.
Gone=$Scratch/gone.txt
printf '05-01-1993 gone\r\n05-02-1993 gone too\r\n' >"$Gone"
ArchiveJob=(--archive TBS X.LOG 7)
ArchiveHeld() {
    gzip -dc "$1/X.LOG-19930510.gz" >"$Scratch/unzipped.txt" 2>/dev/null || true
    PruneHeld "$1" && "$Helpers/reference" contains "$Gone" "$1/X.LOG" "$Scratch/unzipped.txt"
}
ArchiveRerunRight() {
    cmp -s "$1/X.LOG" "$Kept" && HoldsOnly "$1" "TANSIVEX.LOG X.LOG X.LOG-19930510.gz" &&
        gzip -t "$1/X.LOG-19930510.gz" && gzip -dc "$1/X.LOG-19930510.gz" | cmp -s - "$Gone"
}

# A larger prune: 4000 lines go, a kept part of five copy blocks (65,521 bytes each) stays, so the
# copy and the cut take several steps.
BigKept=$Scratch/big-kept.txt
BigLog=$Scratch/big-log.txt
awk 'BEGIN { for (i = 1; i <= 5000; i++) printf "05-%02d-1993 kept line %08d of a larger log, padded\r\n", 3 + (i - 1) % 5, i }' >"$BigKept"
{ awk 'BEGIN { for (i = 1; i <= 4000; i++) printf "05-01-1993 gone line %08d\r\n", i }'; cat "$BigKept"; } >"$BigLog"
BigSetUp() { cp "$BigLog" "$1/X.LOG"; }
BigHeld() { "$Helpers/reference" contains "$BigKept" "$1/X.LOG" "$1/TANSIVEX.TMP"; }
BigRerunRight() { cmp -s "$1/X.LOG" "$BigKept" && HoldsOnly "$1" "TANSIVEX.LOG X.LOG"; }

# A prune whose kept part outgrows the whole log: lone CR line ends each get their LF, and more
# lines are kept than bytes are cut. Before the pass the kept lines stand in the log with their
# lone CRs; afterwards, with CR LF.
GrowKept=$Scratch/grow-kept.txt
GrowKeptBefore=$Scratch/grow-kept-before.txt
printf '05-03-1993 a\r05-04-1993 b\r05-05-1993 c\r05-06-1993 d\r05-07-1993 e\r05-08-1993 f\r' >"$GrowKeptBefore"
printf '05-03-1993 a\r\n05-04-1993 b\r\n05-05-1993 c\r\n05-06-1993 d\r\n05-07-1993 e\r\n05-08-1993 f\r\n' >"$GrowKept"
GrowSetUp() { { printf 'old\r'; cat "$GrowKeptBefore"; } >"$1/X.LOG"; }
GrowHeld() {
    "$Helpers/reference" contains "$GrowKeptBefore" "$1/X.LOG" ||
        "$Helpers/reference" contains "$GrowKept" "$1/X.LOG" "$1/TANSIVEX.TMP"
}
GrowRerunRight() {
    cmp -s "$1/X.LOG" "$GrowKept" && HoldsOnly "$1" "TANSIVEX.LOG X.LOG"
}

# The activity log pruning itself: a record of 1 May goes, the record of 3 May stays. The killed
# run's clock shows 12 o'clock, the rerun's 13 o'clock, so the checks can tell their lines apart.
OldRecord=$Scratch/old-record.txt
KeptRecord=$Scratch/kept-record.txt
printf -- '----------  05-01-93  01:00:00\r\nProcessing OLD.LOG\r\n     Keeping 3 days.\r\n     OLD.LOG is 10 bytes.\r\n----------  05-01-93  01:00:02\r\n\r\n' >"$OldRecord"
printf -- '----------  05-03-93  02:00:00\r\nProcessing MAIL.LOG\r\n     Keeping 4 days.\r\n     MAIL.LOG is 20 bytes.\r\n----------  05-03-93  02:00:03\r\n\r\n' >"$KeptRecord"
SelfJob=(TANSIVEX TANSIVEX.LOG 7)
SelfSetUp() { cat "$OldRecord" "$KeptRecord" >"$1/TANSIVEX.LOG"; }
SelfHeld() { "$Helpers/reference" contains "$KeptRecord" "$1/TANSIVEX.LOG" "$1/TANSIVEX.TMP"; }
RunRecord() {  # HOUR LINES: the first LINES lines of a masked run record of that hour
    printf -- '----------  05-10-93  %s:mm:ss\r\nProcessing TANSIVEX.LOG\r\n     Keeping 7 days.\r\n     TANSIVEX.LOG is N bytes.\r\n----------  05-10-93  %s:mm:ss\r\n\r\n' "$1" "$1" |
        head -n "$2"
}
# After the rerun the activity log is the kept record, then what the killed run had written of
# its record (whole lines, none twice), then the rerun's whole record: each line once, in order.
SelfRerunRight() {
    local dir=$1 lines masked=$Scratch/masked.txt expected=$Scratch/expected.txt
    HoldsOnly "$dir" "TANSIVEX.LOG" || return 1
    MaskedLog "$dir/TANSIVEX.LOG" >"$masked"
    for lines in 0 1 2 3 4 5 6; do
        { MaskedLog "$KeptRecord"; RunRecord 12 "$lines"; RunRecord 13 6; } >"$expected"
        cmp -s "$masked" "$expected" && return 0
    done
    return 1
}

# Walk KIND: a clean traced run, then for every point a run killed there and a plain rerun.
Walk() {
    local kind=$1 setUp=$2 held=$3 rerunRight=$4
    shift 4
    local job=("$@") dir=$Scratch/walk name when rc
    local points=0 landed=0 lost=0 failed=0 lostAt="" failedAt="" missedAt="" started=$SECONDS
    Fresh "$dir"
    $setUp "$dir"
    (cd "$dir" && Traced "$Scratch/trace.txt" -E "LD_PRELOAD=$FakeLib" -E "FAKETIME=$Monday" "$Binary" "${job[@]}") ||
        Fail "the clean traced run of the $kind failed"
    CallsOf "$Scratch/trace.txt" >"$Scratch/calls.txt"
    local calls
    calls=$(awk '{ s += $2 } END { print s }' "$Scratch/calls.txt")
    WalkPoints <"$Scratch/calls.txt" >"$Scratch/points.txt"
    while read -r name when; do
        points=$((points + 1))
        Fresh "$dir"
        $setUp "$dir"
        rc=0
        # Only the calls that show what libfaketime makes are written down, and the one injected
        # (strace injects only into calls it traces).
        (cd "$dir" && Traced "$Scratch/kill-trace.txt" -e "trace=openat,link,$name" -E "LD_PRELOAD=$FakeLib" \
            -E "FAKETIME=$Monday" -e "inject=$name:signal=KILL:when=$when" "$Binary" "${job[@]}") || rc=$?
        if ((rc == 137)); then landed=$((landed + 1)); else missedAt+=" $name:$when(exit $rc)"; fi
        if ! $held "$dir"; then
            lost=$((lost + 1))
            lostAt+=" $name:$when"
        fi
        rc=0
        RunAt "$dir" '@1993-05-10 13:00:00' "${job[@]}" || rc=$?
        if ((rc != 0)) || ! $rerunRight "$dir"; then
            failed=$((failed + 1))
            failedAt+=" $name:$when(exit $rc)"
        fi
    done <"$Scratch/points.txt"
    Figure "crash walk, $kind: $calls system calls in the clean run, $(wc -l <"$Scratch/calls.txt") names:" \
        "$(tr '\n' ' ' <"$Scratch/calls.txt")"
    Figure "crash walk, $kind: $points points walked, $landed killed there, $lost lost a kept line," \
        "$failed reruns failed ($((SECONDS - started)) s)"
    [[ -n $missedAt ]] && Figure "  not killed (no such call in that run, or strace injects nothing there) at:$missedAt"
    [[ -n $lostAt ]] && Figure "  lost a kept line at:$lostAt"
    [[ -n $failedAt ]] && Figure "  rerun failed at:$failedAt"
    Check "crash walk, $kind: no point loses a kept line" "$(IsZero "$lost")"
    Check "crash walk, $kind: every rerun finishes the prune" "$(IsZero "$failed")"
}

echo "1. crash walk"
Walk "prune of X.LOG" PruneSetUp PruneHeld PruneRerunRight "${PruneJob[@]}"
if ((BigWalk)); then
    Walk "prune of X.LOG, kept part of 5 copy blocks" BigSetUp BigHeld BigRerunRight "${PruneJob[@]}"
fi
Walk "prune that grows the log" GrowSetUp GrowHeld GrowRerunRight "${PruneJob[@]}"
Walk "prune that archives what it cuts" PruneSetUp ArchiveHeld ArchiveRerunRight "${ArchiveJob[@]}"
Walk "activity log pruning itself" SelfSetUp SelfHeld SelfRerunRight "${SelfJob[@]}"

# ---- 2. raced rounds ----------------------------------------------------------------------------

echo "2. raced rounds"
RaceRecord=$Scratch/race-record.txt
printf -- '----------  05-10-93  12:mm:ss\r\nProcessing X.LOG\r\n     Keeping 7 days.\r\n     X.LOG is N bytes.\r\n----------  05-10-93  12:mm:ss\r\n\r\n' >"$RaceRecord"
cat "$RaceRecord" "$RaceRecord" >"$Scratch/two-records.txt"
raceBad=0
raceBadAt=""
for ((round = 1; round <= RacedRounds; round++)); do
    dir=$Scratch/race
    Fresh "$dir"
    cp "$Log" "$dir/X.LOG"
    Prune "$dir" TBS X.LOG 7 &
    first=$!
    Prune "$dir" TBS X.LOG 7 &
    second=$!
    rc1=0; rc2=0
    wait "$first" || rc1=$?
    wait "$second" || rc2=$?
    # The size line must show the kept part's size: mask the number only after checking it.
    sizeLines=$(grep -ac "^     X.LOG is $(SizeOf "$Kept") bytes."$'\r'"\$" "$dir/TANSIVEX.LOG" || true)
    if ((rc1 != 0 || rc2 != 0)) || ! cmp -s "$dir/X.LOG" "$Kept" || [[ $sizeLines != 2 ]] ||
        ! HoldsOnly "$dir" "TANSIVEX.LOG X.LOG" ||
        ! cmp -s <(MaskedLog "$dir/TANSIVEX.LOG") "$Scratch/two-records.txt"; then
        raceBad=$((raceBad + 1))
        raceBadAt+=" $round(exit $rc1/$rc2)"
    fi
done
Figure "raced rounds: $RacedRounds rounds of two runs at once, $raceBad interleaved or failed"
[[ -n $raceBadAt ]] && Figure "  bad rounds:$raceBadAt"
Check "raced rounds: both runs end well and the records follow each other whole" "$(IsZero "$raceBad")"

# ---- 3. writer runs -----------------------------------------------------------------------------

echo "3. writer runs"
# Lines of 64 bytes: 90 % of the log from 1 and 2 May, the rest from 3 May on (the kept part).
WriterMaster=$Scratch/writer-master.txt
WriterKept=$Scratch/writer-kept.txt
lines=$((WriterLogBytes / 64))
oldLines=$((lines * 9 / 10))
awk -v n="$oldLines" 'BEGIN { for (i = 1; i <= n; i++)
    printf "05-0%d-1993 12:00:00 an old line, number %08d, that goes...\r\n", (i <= n / 2 ? 1 : 2), i }' >"$WriterMaster"
awk -v n=$((lines - oldLines)) 'BEGIN { for (i = 1; i <= n; i++)
    printf "05-0%d-1993 12:00:00 a kept line, number %08d, that stays..\r\n", 3 + int((i - 1) * 7 / n), i }' >"$WriterKept"
cat "$WriterKept" >>"$WriterMaster"
keptBytes=$(SizeOf "$WriterKept")
masterBytes=$(SizeOf "$WriterMaster")

# The writer's number in the log's last line, or 0 when it is not a writer line.
LastNumber() {
    local last
    last=$(tail -c 12 "$1" | tr -d '\r\n')
    [[ $last =~ ^W\ ([0-9]{8})$ ]] && echo $((10#${BASH_REMATCH[1]})) || echo 0
}

# WaitFor FILE BYTES: until FILE is larger than BYTES (a poll, bounded so a dead writer shows).
WaitForGrowth() {
    local tries
    for ((tries = 0; tries < 1000; tries++)); do
        (($(SizeOf "$1") > $2)) && return 0
        sleep 0.005
    done
    return 1
}

WriterRound() {  # DIR LOCKING [STRACE-OUTPUT]
    local dir=$1 locking=$2 traceFile=${3:-} rc=0 before after
    Fresh "$dir"
    cp "$WriterMaster" "$dir/X.LOG"
    rm -f "$Scratch/stop"
    if [[ ${WriterPeriod:-1000} == shell ]]; then
        # A shell loop that opens the log for each line, as a sysop's script appends to it.
        STOP=$Scratch/stop LOG=$dir/X.LOG bash -c 'i=0; while [[ ! -e $STOP ]]; do
            printf "W %08d\r\n" $((i + 1)) >>"$LOG" && i=$((i + 1)); done; echo $i' >"$Scratch/written" &
    else
        "$Helpers/writer" "$dir/X.LOG" "${WriterPeriod:-1000}" "$Scratch/stop" "$locking" >"$Scratch/written" &
    fi
    local writer=$!
    BackgroundPids=("$writer")
    WaitForGrowth "$dir/X.LOG" "$masterBytes" || Fail "the writer does not write"
    before=$(LastNumber "$dir/X.LOG")
    if [[ -n $traceFile ]]; then
        (cd "$dir" && Traced "$traceFile" -ttt -T -e trace=pread64,ftruncate,fstat,newfstatat -P "$dir/X.LOG" \
            -E "LD_PRELOAD=$FakeLib" -E "FAKETIME=$Monday" "$Binary" TBS X.LOG 7) || rc=$?
    else
        Prune "$dir" TBS X.LOG 7 || rc=$?
    fi
    after=$(LastNumber "$dir/X.LOG")
    # A few more lines after the prune, so lines lost at the very end would show as a gap too.
    WaitForGrowth "$dir/X.LOG" $(($(SizeOf "$dir/X.LOG") + 36)) || true
    touch "$Scratch/stop"
    wait "$writer"
    BackgroundPids=()
    RoundWritten=$(cat "$Scratch/written")
    RoundDuring=$((after > before ? after - before : 0))
    RoundTally=$(tail -c +$((keptBytes + 1)) "$dir/X.LOG" | "$Helpers/numbered" W strict "$RoundWritten")
    RoundRight=0
    ((rc == 0)) && cmp -s -n "$keptBytes" "$dir/X.LOG" "$WriterKept" && HoldsOnly "$dir" "TANSIVEX.LOG X.LOG" ||
        RoundRight=1
}

WriterRuns() {  # LOCKING
    local locking=$1 round written=0 during=0 lost=0 doubled=0 corrupt=0 bad=0 found l d c
    for ((round = 1; round <= WriterRounds; round++)); do
        WriterRound "$Scratch/writer" "$locking"
        read -r _ found _ l _ d _ c _ _ <<<"$RoundTally"
        written=$((written + RoundWritten)); during=$((during + RoundDuring))
        lost=$((lost + l)); doubled=$((doubled + d)); corrupt=$((corrupt + c)); bad=$((bad + RoundRight))
        ((found + l <= RoundWritten)) || corrupt=$((corrupt + 1))
    done
    Figure "writer runs, $locking writer: $WriterRounds rounds of a $((WriterLogBytes / MiB)) MiB log," \
        "$written lines written, $during of them while a prune ran; lost $lost, doubled $doubled," \
        "corrupt $corrupt, rounds with a wrong kept part or a failed run $bad"
    Check "writer runs, $locking writer: no line doubled or corrupt, kept part exact" \
        "$(IsZero $((doubled + corrupt + bad)))"
    if [[ $locking == lock ]]; then
        Check "writer runs, locking writer: no line lost" "$(IsZero "$lost")"
    else
        Figure "  (this writer takes no lock: a line it appends between the program's last look at the" \
            "log's end and the cut is lost)"
    fi
}
WriterRuns lock
WriterRuns nolock

# The window: from the entry of the last look at the log's end (its size, or a read of what was
# appended) to the end of the ftruncate, in a few traced runs with the writer going.
WindowOf() {
    awk '{ sub(/^[0-9]+ +/, "") }
        /(fstat(at)?|pread64)\(/ { start = $1 }
        /ftruncate\(/ && start != "" { match($0, /<[0-9.]+>$/); took = substr($0, RSTART + 1, RLENGTH - 2)
                                       printf "%.0f", ($1 + took - start) * 1e6; exit }' "$1"
}
windows=""
tracedLost=0
tracedBad=0
for ((traced = 1; traced <= 5; traced++)); do
    WriterRound "$Scratch/writer" nolock "$Scratch/window.txt"
    window=$(WindowOf "$Scratch/window.txt")
    windows+=" ${window:-?}"
    read -r _ _ _ l _ d _ c _ _ <<<"$RoundTally"
    tracedLost=$((tracedLost + l))
    tracedBad=$((tracedBad + d + c + RoundRight))
    Check "writer runs: traced run $traced shows the window" "$([[ -n $window ]] && echo 0 || echo 1)"
done
Figure "writer runs: window from the last look at the log's end to the end of the ftruncate, in five" \
    "traced runs:$windows us (upper bounds: strace stops the program at each call, and that is included);" \
    "lines lost in them $tracedLost"
Check "writer runs, traced: no line doubled or corrupt, kept part exact" "$(IsZero "$tracedBad")"

# A writer without a lock on loop-mounted ext4 and xfs, appending as fast as it can (a program
# that holds the log open, and a shell loop that opens it for each line) and every 0.5 ms: the
# lines it loses a prune are those it appends between the last look at the log's end and the cut. After the mark, the flushes and the record the run moves what came meanwhile
# without a flush, looking again after each move, so no flush comes between the last look and
# the cut. The figures depend on the disk's and the machine's speed; only what does not is checked.
MountedWriterRuns() {  # FSTYPE MEGABYTES
    local fs=$1 megabytes=$2 mnt=$Scratch/mnt-$1 image=$Scratch/$1.img period round prunes
    prunes=$([[ $Mode == long ]] && echo 50 || echo 5)
    truncate -s "${megabytes}M" "$image"
    case $fs in
    ext4) mkfs.ext4 -q -F "$image" ;;
    xfs) mkfs.xfs -q -f "$image" ;;
    esac
    mkdir -p "$mnt"
    mount -o loop "$image" "$mnt" || Fail "cannot mount the $fs image"
    MountedDirs+=("$mnt")
    for period in 0 shell 500; do
        local lost=0 doubled=0 corrupt=0 bad=0 most=0 clean=0 found l d c
        for ((round = 1; round <= prunes; round++)); do
            WriterPeriod=$period WriterRound "$mnt/writer" nolock
            read -r _ found _ l _ d _ c _ _ <<<"$RoundTally"
            lost=$((lost + l)); doubled=$((doubled + d)); corrupt=$((corrupt + c)); bad=$((bad + RoundRight))
            ((l > most)) && most=$l
            ((l == 0)) && clean=$((clean + 1))
            ((found + l <= RoundWritten)) || corrupt=$((corrupt + 1))
        done
        local pace="a line every $period us"
        [[ $period == shell ]] && pace="a shell loop"
        Figure "writer without a lock on $fs, $pace: $prunes prunes of a" \
            "$((WriterLogBytes / MiB)) MiB log; lost $lost (at most $most a prune, none in $clean prunes)," \
            "doubled $doubled, corrupt $corrupt, rounds with a wrong kept part or a failed run $bad"
        Check "writer on $fs, $pace: no line doubled or corrupt, kept part exact" \
            "$(IsZero $((doubled + corrupt + bad)))"
    done
    rm -rf "${mnt:?}/writer"
    umount "$mnt" || umount -l "$mnt"
    MountedDirs=("${MountedDirs[@]/$mnt}")
    rm -f "$image"
}
if [[ $(id -u) == 0 ]]; then
    MountedWriterRuns ext4 128
    MountedWriterRuns xfs 320
else
    Figure "writer runs on loop-mounted ext4 and xfs: left out (mounting needs root)"
fi

# ---- 4. rsyslogd --------------------------------------------------------------------------------

echo "4. rsyslogd"
SyslogDir=$Scratch/rsyslog
Socket=$SyslogDir/sock

StartSyslog() {  # LOG TEMPLATE-STRING
    Fresh "$SyslogDir/work"
    rm -f "$Socket"
    cat >"$SyslogDir/rsyslog.conf" <<EOF
global(workDirectory="$SyslogDir/work")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$Socket" RateLimit.Interval="0")
template(name="TansivexLines" type="string" string="$2")
action(type="omfile" file="$1" template="TansivexLines")
EOF
    "$Rsyslogd" -n -f "$SyslogDir/rsyslog.conf" -i "$SyslogDir/rsyslogd.pid" >"$SyslogDir/rsyslogd.out" 2>&1 &
    SyslogPid=$!
    local tries
    for ((tries = 0; tries < 500; tries++)); do
        [[ -S $Socket ]] && return 0
        sleep 0.01
    done
    Fail "rsyslogd did not open its socket: $(cat "$SyslogDir/rsyslogd.out")"
}
StopSyslog() {
    kill "$SyslogPid" 2>/dev/null || true
    wait "$SyslogPid" 2>/dev/null || true
    SyslogPid=
}
# Send TEXT... as messages, one line each.
SendLines() { printf '%s\n' "$@" | logger -u "$Socket" -t tansivex-safety; }
# WaitForMessage LOG TEXT: polls until TEXT is in LOG (bounded, so a lost message shows).
WaitForMessage() {
    local tries
    for ((tries = 0; tries < 6000; tries++)); do
        grep -aqF "$2" "$1" 2>/dev/null && return 0
        sleep 0.02
    done
    return 1
}
# Feed PREFIX COUNT STOPFILE: numbered messages in bursts of 500, a short pause between bursts,
# until COUNT are sent or STOPFILE appears; the number sent goes to $SyslogDir/sent.
Feed() {
    awk -v prefix="$1" -v n="$2" -v stop="$3" -v sent="$SyslogDir/sent" -v dir="$SyslogDir" 'BEGIN {
        for (i = 1; i <= n; i++) {
            printf "%s %08d\n", prefix, i
            if (i % 500 == 0) { fflush(); if (system("sleep 0.02; test -e " stop " || ! test -d " dir) == 0) break }
        }
        print (i > n ? n : i) > sent }' | logger -u "$Socket" -t tansivex-safety
}

Fresh "$SyslogDir"
# Does a string template end a line in CR LF?
StartSyslog "$SyslogDir/PROBE.LOG" '%msg:2:$%\r\n'
SendLines "P 00000001"
WaitForMessage "$SyslogDir/PROBE.LOG" "P 00000001" || Fail "rsyslogd writes nothing"
StopSyslog
if [[ $(od -An -c "$SyslogDir/PROBE.LOG" | tr -d ' \n') == 'P00000001\r\n' ]]; then
    LineEnd='\r\n'; LineEndName="CR LF"
else
    LineEnd='\n'; LineEndName="LF (the program reads the messages as one long line)"
fi
Figure "rsyslogd: the string template ends lines in $LineEndName"

# The log seeded with 40 dated lines for each day from 1 to 21 May; prune i runs on 8+i May and
# so cuts the lines of day i. The messages carry no date that the key could match.
SyslogLog=$SyslogDir/X.LOG
awk 'BEGIN { for (d = 1; d <= 21; d++) for (i = 1; i <= 40; i++) printf "05-%02d-1993 00:00:00 seed line %02d of the day\r\n", d, i }' >"$SyslogLog"
awk -v from=$((1 + SyslogPrunes)) 'BEGIN { for (d = from; d <= 21; d++) for (i = 1; i <= 40; i++) printf "05-%02d-1993 00:00:00 seed line %02d of the day\r\n", d, i }' \
    >"$SyslogDir/seed-kept.txt"
StartSyslog "$SyslogLog" "%msg:2:\$%$LineEnd"

rm -f "$SyslogDir/stop"
Feed A "$SyslogBaseline" "$SyslogDir/stop"
WaitForMessage "$SyslogLog" "A $(printf %08d "$SyslogBaseline")" || true
read -r _ aFound _ aLost _ aDoubled _ _ _ _ < <("$Helpers/numbered" A scan "$SyslogBaseline" <"$SyslogLog")
Figure "rsyslogd, no prune: $SyslogBaseline messages sent, $aFound found, $aLost lost, $aDoubled doubled"
Check "rsyslogd without a prune loses nothing" "$(IsZero $((aLost + aDoubled)))"

Feed B 100000000 "$SyslogDir/stop" &
feeder=$!
BackgroundPids=("$feeder")
pruneBad=0
for ((i = 1; i <= SyslogPrunes; i++)); do
    sleep 0.2
    rc=0
    RunAt "$SyslogDir" "@1993-05-$(printf %02d $((8 + i))) 12:00:00" TBS X.LOG 7 || rc=$?
    ((rc == 0)) || pruneBad=$((pruneBad + 1))
done
sleep 0.2
touch "$SyslogDir/stop"
wait "$feeder"
BackgroundPids=()
bSent=$(cat "$SyslogDir/sent")
SendLines "Z 00000001"
WaitForMessage "$SyslogLog" "Z 00000001" || true
StopSyslog
seedBytes=$(SizeOf "$SyslogDir/seed-kept.txt")
seedRight=0
cmp -s -n "$seedBytes" "$SyslogLog" "$SyslogDir/seed-kept.txt" || seedRight=1
# Every line after the seed must be a message, or a piece of one cut in two. A message can reach
# the file in two steps (the kernel copies a write page by page and moves the file's end after
# each page; rsyslogd splits a batch larger than its buffer), and a read between them sees only
# its beginning. When that read is the pass's last, the kept part ends with the beginning, which
# the program gives its CR LF, and the rest follows as a line of its own; when the tail's move
# reads the beginning and finds the end before the rest comes, the cut takes the rest away and
# the next message follows the beginning on its line. Either message counts as lost, in the
# window of a writer without a lock; each prune leaves at most three pieces, two at the pass's
# end and one at the cut. (With LF line ends, the CR LF the
# program gives the last line it read stands between two messages.) The A messages were all
# written before the first prune and the Z message after the last, so no piece is one of theirs.
read -r _ bFound _ bLost _ bDoubled _ strangeLines _ _ _ bCut < <(tail -c +$((seedBytes + 1)) "$SyslogLog" |
    tr -d '\r' | grep -avE '^[AZ] [0-9]{8}$' | "$Helpers/numbered" B lines "$bSent")
mostPieces=$((3 * SyslogPrunes))
Figure "rsyslogd, $SyslogPrunes prunes meanwhile: $bSent messages sent, $bFound found, $bLost lost" \
    "($bCut pieces of messages cut in two in the window, at most $mostPieces allowed), $bDoubled doubled;" \
    "$strangeLines other lines; $pruneBad prunes failed; seed cut to the last day's:" \
    "$([[ $seedRight == 0 ]] && echo yes || echo no)"
Figure "  (rsyslogd takes no lock: a message it writes between the program's last look at the log's" \
    "end and the cut is lost)"
Check "rsyslogd with prunes: no message doubled, no strange line, every prune ran" \
    "$(IsZero $((bDoubled + pruneBad + strangeLines + (bCut > mostPieces ? bCut - mostPieces : 0))))"
Check "rsyslogd with prunes: each prune cut its day of the seed and kept the rest" "$seedRight"

# ---- 5. odd logs, memory flat -------------------------------------------------------------------

echo "5. odd logs"
# Measure DIR ARGS...: runs the program with a generous bound against a hang; sets RunExit (or
# "signal N", or "hang") and RunRss (peak resident set in KiB).
Measure() {
    local dir=$1
    shift
    RunExit=0
    RunRss=0
    local pidFile=$Scratch/measured-pid
    # The shell in front writes down the process id that the program, by exec, keeps.
    local launch='echo $$ >"$0"; exec env "$@"'
    rm -f "$pidFile"
    MakeMarker "$Scratch/measure-marker"
    if [[ -n $TimeTool ]]; then
        (cd "$dir" && timeout -s KILL 900 "$TimeTool" -f '%M %x' -o "$Scratch/time.txt" bash -c "$launch" "$pidFile" \
            "LD_PRELOAD=$FakeLib" "FAKETIME=$Monday" "$Binary" "$@" </dev/null >"$Scratch/out" 2>&1) || RunExit=$?
        if ((RunExit == 137)) && ! [[ -s $Scratch/time.txt ]]; then
            RunExit=hang
        else
            RunRss=$(tail -n 1 "$Scratch/time.txt" | cut -d ' ' -f 1)
            local signal
            signal=$(sed -nE 's/.*terminated by signal ([0-9]+).*/\1/p' "$Scratch/time.txt")
            [[ -n $signal ]] && RunExit="signal $signal"
        fi
    else
        # Without GNU time the peak is read from /proc while the program runs.
        (cd "$dir" && exec timeout -s KILL 900 bash -c "$launch" "$pidFile" "LD_PRELOAD=$FakeLib" "FAKETIME=$Monday" \
            "$Binary" "$@" </dev/null >"$Scratch/out" 2>&1) &
        local waiter=$! hwm
        while kill -0 "$waiter" 2>/dev/null; do
            hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$(cat "$pidFile" 2>/dev/null)/status" 2>/dev/null || true)
            if [[ -n $hwm ]] && ((hwm > RunRss)); then RunRss=$hwm; fi
            sleep 0.01
        done
        wait "$waiter" || RunExit=$?
        if ((RunExit == 137)); then
            RunExit=hang
        elif ((RunExit > 128 && RunExit < 150)); then
            RunExit="signal $((RunExit - 128))"
        fi
    fi
    [[ -s $pidFile ]] && RemoveFaketimeFiles "$(cat "$pidFile")" "$Scratch/measure-marker"
    return 0
}
# The program's own ways to end: 0, a stop, a run-time error number.
OwnExit() { [[ $1 =~ ^[0-9]+$ ]] && (($1 <= 5 || ($1 >= 100 && $1 <= 105) || ($1 >= 150 && $1 <= 252))); }

OddLog() {  # NAME RESULT-RIGHT(0/1): figures and checks for the last Measure
    Figure "odd logs, $1: exit $RunExit, peak RSS $RunRss KiB, result as the text rules say: $([[ $2 == 0 ]] && echo yes || echo no)"
    Check "odd logs, $1: ends with exit 0" "$([[ $RunExit == 0 ]] && echo 0 || echo 1)"
    Check "odd logs, $1: result follows the text rules" "$2"
    Check "odd logs, $1: peak RSS under $MostRssKiB KiB" "$( ((RunRss > 0 && RunRss < MostRssKiB)) && echo 0 || echo 1)"
}
OddDir=$Scratch/odd

# One line of gigabytes, no line end, the TRIBBS key near its end: it is kept whole, with the
# CR LF every written line gets.
LongLine() { head -c $((LongLineBytes - 13)) /dev/zero | tr '\0' x; printf ' 05/03/93 end'; }
Fresh "$OddDir"
LongLine >"$OddDir/X.LOG"
Measure "$OddDir" TRIBBS X.LOG 7
right=1
HoldsOnly "$OddDir" "TANSIVEX.LOG X.LOG" && cmp -s "$OddDir/X.LOG" <(LongLine; printf '\r\n') && right=0
OddLog "one line of $((LongLineBytes / MiB)) MiB with the key near its end" "$right"

# NUL bytes: one long line without the key; the log stays as it is, the work file stays empty.
Fresh "$OddDir"
head -c "$NulBytes" /dev/zero >"$OddDir/X.LOG"
Measure "$OddDir" TRIBBS X.LOG 7
right=1
HoldsOnly "$OddDir" "TANSIVEX.LOG TANSIVEX.TMP X.LOG" && [[ ! -s $OddDir/TANSIVEX.TMP ]] &&
    cmp -s "$OddDir/X.LOG" <(head -c "$NulBytes" /dev/zero) && right=0
OddLog "$((NulBytes / MiB)) MiB of NUL bytes" "$right"

# Random bytes as they come (a Ctrl-Z soon ends the text), and random bytes without Ctrl-Z that
# hold a key line at three quarters and a Ctrl-Z at nine tenths; the reference says the result.
RandomLog() {
    if [[ $1 == plain ]]; then
        head -c "$RandomBytes" /dev/urandom
        return
    fi
    head -c $((RandomBytes * 3 / 4)) /dev/urandom | tr '\032' '\033'
    printf '\r05/03/93 the key line\r\n'
    head -c $((RandomBytes * 3 / 20)) /dev/urandom | tr '\032' '\033'
    printf '\032'
    head -c $((RandomBytes / 10)) /dev/urandom
}
for kind in plain keyed; do
    Fresh "$OddDir"
    RandomLog "$kind" >"$OddDir/X.LOG"
    "$Helpers/reference" anywhere 05/03/93 <"$OddDir/X.LOG" >"$Scratch/expected.bin"
    matched=$(cmp -s "$OddDir/X.LOG" "$Scratch/expected.bin" && echo "no key: unchanged" || echo "pruned")
    Measure "$OddDir" TRIBBS X.LOG 7
    right=1
    cmp -s "$OddDir/X.LOG" "$Scratch/expected.bin" && right=0
    OddLog "$((RandomBytes / MiB)) MiB of random bytes, $kind ($matched)" "$right"
done

# A log cut short by another process while the pass of 256 MiB runs: the program must end by
# itself with one of its own exit codes, and its memory stays flat. What the log holds then is
# only described: the cut is the other process's doing.
ShrinkMaster=$Scratch/shrink-master.txt
ShrinkKept=$Scratch/shrink-kept.txt
awk -v n=$((ShrinkBytes / 64 * 9 / 10)) 'BEGIN { for (i = 1; i <= n; i++) printf "05-01-1993 12:00:00 an old line, number %08d, that goes...\r\n", i }' >"$ShrinkMaster"
awk -v n=$((ShrinkBytes / 64 / 10)) 'BEGIN { for (i = 1; i <= n; i++) printf "05-03-1993 12:00:00 a kept line, number %08d, that stays..\r\n", i }' >"$ShrinkKept"
cat "$ShrinkKept" >>"$ShrinkMaster"

# What a log cut short holds now, in words.
DescribeCutLog() {
    local log=$1 size nuls
    size=$(SizeOf "$log")
    nuls=$((size - $(tr -d '\0' <"$log" | wc -c)))
    if ((size == 0)); then
        echo "empty"
    elif ((nuls > 0)); then
        echo "$size bytes, $nuls of them NUL (a hole where the cut fell during the rewrite)"
    elif cmp -s "$log" "$ShrinkKept"; then
        echo "the whole kept part"
    elif cmp -s -n "$size" "$log" "$ShrinkMaster"; then
        echo "the old log's first $size bytes (not pruned)"
    elif cmp -s -n $((size - 2)) "$log" "$ShrinkKept" && [[ $(tail -c 2 "$log" | od -An -c | tr -d ' ') == '\r\n' ]]; then
        echo "the kept part's first $((size - 2)) bytes, the last line given CR LF"
    else
        echo "$size bytes of something else"
    fi
}

# "when size": cut to size once the work file exists (the pass reads), once it holds bytes (the
# kept part is being written), once the replacement record exists (the log is being rewritten).
for variant in "work 0" "work $((ShrinkBytes / 2))" "kept $((ShrinkBytes * 19 / 20))" "kept 0" "record 0"; do
    read -r when size <<<"$variant"
    Fresh "$OddDir"
    cp "$ShrinkMaster" "$OddDir/X.LOG"
    rm -f "$Scratch/ran"
    (
        deadline=$((SECONDS + 60))
        seen="came after the run"
        while ((SECONDS < deadline)); do
            case $when in
            work) [[ -e $OddDir/TANSIVEX.TMP ]] && { seen=""; break; } ;;
            kept) [[ -s $OddDir/TANSIVEX.TMP ]] && { seen=""; break; } ;;
            record) [[ -e $OddDir/TANSIVEX.RPL ]] && { seen=""; break; } ;;
            esac
            [[ -e $Scratch/ran ]] && break
        done
        truncate -s "$size" "$OddDir/X.LOG"
        echo "$seen" >"$Scratch/seen"
    ) &
    cutter=$!
    Measure "$OddDir" TBS X.LOG 7
    touch "$Scratch/ran"
    wait "$cutter"
    seen=$(cat "$Scratch/seen")
    Figure "odd logs, cut to $size bytes once the $when file shows${seen:+ (the cut $seen)}: exit $RunExit," \
        "peak RSS $RunRss KiB; the log holds $(DescribeCutLog "$OddDir/X.LOG"); left: $(cd "$OddDir" && ls -A | tr '\n' ' ')"
    Check "odd logs, cut to $size when $when: the program ends by itself" "$(OwnExit "$RunExit" && echo 0 || echo 1)"
    Check "odd logs, cut to $size when $when: peak RSS under $MostRssKiB KiB" \
        "$( ((RunRss > 0 && RunRss < MostRssKiB)) && echo 0 || echo 1)"
done

# ---- 6. power cuts ------------------------------------------------------------------------------

# PowerCut TITLE LOG-FILE KEPT-FILE [powercut.py options]: the check of the prune of X.LOG from
# LOG-FILE, which keeps KEPT-FILE; its figures, and a failed check for any state lost or stuck.
# PowerJob is the job's words; PowerLogName and PowerJobWords, when set, name another log and its job.
PowerJob=("${PruneJob[@]}")
PowerCut() {
    local title=$1 original=$2 kept=$3 rc=0 line
    shift 3
    local job=("${PowerJob[@]}")
    [[ -z ${PowerJobWords+set} ]] || job=("${PowerJobWords[@]}")
    python3 "$SafetyDir/powercut.py" --binary "$Binary" --faketime-lib "$FakeLib" --scratch "$Scratch/powercut" \
        --log "${PowerLogName:-X.LOG}" --original "$original" --kept "$kept" \
        --times "$Monday" '@1993-05-10 13:00:00' '@1993-05-10 14:00:00' --title "$title" "$@" -- \
        "${job[@]}" >"$Scratch/powercut.txt" 2>&1 || rc=$?
    while IFS= read -r line; do Figure "$line"; done <"$Scratch/powercut.txt"
    Check "power cut, $title: no state lost or stuck$( ((rc == 2)) && echo " (the check could not go on)")" \
        "$(IsZero "$rc")"
}

{
    echo "6. power cuts"
    # A log of a few 4 KiB blocks: 150 lines go, 150 stay, so the kept part's write over the
    # log's front can tear at two block boundaries.
    PowerKept=$Scratch/power-kept.txt
    PowerLog=$Scratch/power-log.txt
    awk 'BEGIN { for (i = 1; i <= 150; i++) printf "05-%02d-1993 kept line %08d of the log cut by power\r\n", 3 + (i - 1) % 5, i }' >"$PowerKept"
    { awk 'BEGIN { for (i = 1; i <= 150; i++) printf "05-01-1993 gone line %08d of the log cut by power\r\n", i }'; cat "$PowerKept"; } >"$PowerLog"
    PowerCut "prune of X.LOG" "$PowerLog" "$PowerKept"
    # Keeping what it cuts: the archive holds every cut byte once after the next run.
    PowerGone=$Scratch/power-gone.txt
    head -c $(($(stat -c %s "$PowerLog") - $(stat -c %s "$PowerKept"))) "$PowerLog" >"$PowerGone"
    PowerJob=(--archive "${PruneJob[@]}")
    PowerCut "prune of X.LOG that archives what it cuts" "$PowerLog" "$PowerKept" \
        --archive X.LOG-19930510.gz --gone "$PowerGone"
    PowerJob=("${PruneJob[@]}")
    GrowSetUp "$Scratch"
    mv "$Scratch/X.LOG" "$Scratch/power-grow-log.txt"
    PowerCut "prune that grows the log" "$Scratch/power-grow-log.txt" "$GrowKept"
    # The activity log pruned as a log: the run's own lines, which the pass reads, are appended
    # and not flushed before the replacement begins.
    OwnKept=$Scratch/power-own-kept.txt
    OwnLog=$Scratch/power-own-log.txt
    awk 'BEGIN { for (d = 3; d <= 9; d++) printf "----------  05-%02d-93  12:00:00\r\nkept run of the %d\r\n----------  05-%02d-93  12:00:01\r\n\r\n", d, d, d }' >"$OwnKept"
    { awk 'BEGIN { for (d = 1; d <= 2; d++) printf "----------  05-%02d-93  12:00:00\r\ngone run of the %d\r\n----------  05-%02d-93  12:00:01\r\n\r\n", d, d, d }'; cat "$OwnKept"; } >"$OwnLog"
    PowerLogName=TANSIVEX.LOG PowerJobWords=(TANSIVEX TANSIVEX.LOG 7)
    PowerCut "self-prune of the activity log" "$OwnLog" "$OwnKept" --own-log
    unset PowerLogName PowerJobWords
    if [[ $Mode == long ]]; then
        # Lines a writer appends after the cut and before the next run must be kept too.
        Appended=$Scratch/power-appended.txt
        printf '05-09-1993 appended after the power cut, 1\r\n05-09-1993 appended after the power cut, 2\r\n' >"$Appended"
        PowerCut "prune of X.LOG, lines appended after the cut" "$PowerLog" "$PowerKept" --append "$Appended"
        PowerCut "prune that grows the log, lines appended after the cut" "$Scratch/power-grow-log.txt" "$GrowKept" \
            --append "$Appended"
        # A kept part of two copy blocks (65,521 bytes each), so the copy takes two writes.
        PowerBigKept=$Scratch/power-big-kept.txt
        PowerBigLog=$Scratch/power-big-log.txt
        awk 'BEGIN { for (i = 1; i <= 1500; i++) printf "05-%02d-1993 kept line %08d of a larger log cut by power\r\n", 3 + (i - 1) % 5, i }' >"$PowerBigKept"
        { awk 'BEGIN { for (i = 1; i <= 300; i++) printf "05-01-1993 gone line %08d\r\n", i }'; cat "$PowerBigKept"; } >"$PowerBigLog"
        PowerCut "prune of X.LOG, kept part of 2 copy blocks" "$PowerBigLog" "$PowerBigKept"
    fi
}

# ---- 7. other users ------------------------------------------------------------------------------

if [[ $Mode == long ]]; then
    echo "7. other users"
    if [[ $(id -u) == 0 ]]; then
        rc=0
        bash "$SafetyDir/other_users.sh" --long --binary "$Binary" >"$Scratch/other-users.txt" 2>&1 || rc=$?
        Figure "$(grep -m 1 "^other users' races: [0-9]" "$Scratch/other-users.txt" || tail -n 1 "$Scratch/other-users.txt")"
        Check "other users' races: no file of root's changed, no run hung, nothing of a kept part read" "$(IsZero "$rc")"
    else
        Figure "other users' races: left out (they need root)"
    fi
fi

# ---- summary ------------------------------------------------------------------------------------

echo
echo "summary ($Mode)"
for line in "${Summary[@]}"; do echo "  $line"; done
if ((Failures)); then
    echo "$Failures checks failed"
    exit 1
fi
echo "all checks passed"
