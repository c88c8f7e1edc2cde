#!/usr/bin/env bash
# bench/entries.sh - the cost of a long parameter file: runs of 100,000 and 1,000,000 entries, each
# naming one of a few small logs that need no change (their first line is of the cut-off day), and
# the same numbers of faulty entries run with -k; prints the seconds and the time per entry, which
# must stay flat as the entries grow tenfold.
#
#   bench/entries.sh [--binary PATH] [--counts "100000 1000000"] [--dir DIR]
set -euo pipefail

BenchDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Root=$(dirname "$BenchDir")
Binary=$Root/build-bench/tansivex
Counts="100000 1000000"
WorkDir=$BenchDir/out/entries
Logs=10

while (($#)); do
    case $1 in
    --binary) Binary=$2; shift 2 ;;
    --counts) Counts=$2; shift 2 ;;
    --dir) WorkDir=$2; shift 2 ;;
    *) echo "usage: bench/entries.sh [--binary PATH] [--counts \"100000 1000000\"] [--dir DIR]" >&2; exit 2 ;;
    esac
done
[ -x "$Binary" ] || { echo "bench/entries.sh: no program at $Binary (build it, or give --binary)" >&2; exit 1; }
Binary=$(cd "$(dirname "$Binary")" && pwd)/$(basename "$Binary")

# The parameter file: three header lines, then count entries over the logs in turn (good), or
# count entries of an unknown type (faulty).
write_parameter_file() {  # count, good|faulty
    awk -v count="$1" -v kind="$2" -v logs="$Logs" 'BEGIN {
        printf "entries\r\nof the benchmark\r\nTYPE FILE DAYS\r\n"
        for (i = 0; i < count; i++) {
            if (kind == "good") printf "TBS L%d.LOG 7\r\n", i % logs
            else printf "FOO%d L%d.LOG 7\r\n", i, i % logs
        }
    }' > BENCH.PRM
}

# One run in a fresh directory; prints its wall seconds.
run_once() {  # count, good|faulty
    rm -rf "$WorkDir" && mkdir -p "$WorkDir" && cd "$WorkDir"
    # The first line is of the cut-off day, seven days back on the real clock: no change needed.
    local cutoff
    cutoff=$(date -d '7 days ago' +%m-%d-%Y)
    for ((i = 0; i < Logs; i++)); do
        printf '%s first line\r\n%s second line\r\n' "$cutoff" "$cutoff" > "L$i.LOG"
    done
    write_parameter_file "$1" "$2"
    local options=()
    [ "$2" = faulty ] && options=(-k)
    local start end status=0
    start=$(date +%s.%N)
    "$Binary" -q "${options[@]}" BENCH.PRM > /dev/null 2>&1 || status=$?
    end=$(date +%s.%N)
    local expected=0
    [ "$2" = faulty ] && expected=3
    if [ "$status" -ne "$expected" ]; then
        echo "bench/entries.sh: the $2 run of $1 entries ended with $status, not $expected" >&2
        exit 1
    fi
    echo "$end - $start" | bc -l
}

echo "| Entries | Kind | Seconds | Per entry |"
echo "|---:|---|---:|---:|"
for count in $Counts; do
    for kind in good faulty; do
        seconds=$(run_once "$count" "$kind")
        printf '| %s | %s | %.1f | %.1f µs |\n' "$count" "$kind$([ "$kind" = faulty ] && echo ', -k')" \
            "$seconds" "$(echo "$seconds * 1000000 / $count" | bc -l)"
    done
done
rm -rf "$WorkDir"
