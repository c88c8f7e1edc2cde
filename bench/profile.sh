#!/usr/bin/env bash
# bench/profile.sh - where TANSIVEX spends one prune: perf stat, the system calls with their wall
# time (strace), and a perf profile of the CPU time, for one made-up log.
#
#   bench/profile.sh [TYPE [SIZE [KEPT]]]      defaults: TBS 1G 10
#
# Everything goes to bench/out/profile/; the summary is printed. The build has symbols and frame
# pointers, so the profile names the program's own procedures.
set -euo pipefail

BenchDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Root=$(dirname "$BenchDir")
BuildDir=${BUILD_DIR:-$Root/build-bench-profile}
Type=${1:-TBS} SizeText=${2:-1G} Kept=${3:-10}
Out=$BenchDir/out/profile
export LC_ALL=C

for tool in perf strace faketime; do
    command -v $tool >/dev/null || { echo "profile.sh needs $tool (apt-get install linux-perf strace faketime)" >&2; exit 1; }
done
cmake -S "$Root" -B "$BuildDir" -DCMAKE_BUILD_TYPE=Release -DTANSIVEX_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" >/dev/null
cmake --build "$BuildDir" --target tansivex -j "$(nproc)" >/dev/null 2>&1 ||
    { echo "tansivex did not build" >&2; exit 1; }
mkdir -p "$Out"
${CXX:-c++} -std=c++20 -O2 -I"$Root" -o "$Out/make_log" "$BenchDir/make_log.cpp"

flags=()
[[ $Kept != none ]] || { flags=(--no-match); Kept=10; }
Master=$Out/MASTER.LOG
"$Out/make_log" "${flags[@]}" "$Type" "$SizeText" "$Kept" "$Master"
Days=$(sed -n 's/^days=//p' "$Master.info")
Today=$(sed -n 's/^today=//p' "$Master.info")
Library=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n1 || true)
[[ -n $Library ]] || Library=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n1)

cd "$Out"
Fresh() { cp "$Master" BENCH.LOG && rm -f TANSIVEX.TMP && sync; }
Prune() { env LD_PRELOAD="$Library" FAKETIME="$Today 12:00:00" "$BuildDir/tansivex" "$Type" BENCH.LOG "$Days" >/dev/null; }
Check() { cmp -s BENCH.LOG "$Master.expected" || { echo "the prune went wrong" >&2; exit 1; }; }

# The first run only warms the cache.
Fresh; Prune; Check

Fresh
perf stat -e task-clock,context-switches,cpu-migrations,page-faults -o perf-stat.txt -- \
    env LD_PRELOAD="$Library" FAKETIME="$Today 12:00:00" "$BuildDir/tansivex" "$Type" BENCH.LOG "$Days" >/dev/null
Check

# -w: wall time per call, so time spent waiting for the disk shows next to the copying.
Fresh
strace -f -c -w -o strace-summary.txt -- \
    env LD_PRELOAD="$Library" FAKETIME="$Today 12:00:00" "$BuildDir/tansivex" "$Type" BENCH.LOG "$Days" >/dev/null
Check
Fresh
strace -f -T -e trace=openat,read,write,pread64,pwrite64,fsync,fdatasync,ftruncate,unlink,unlinkat,close,mmap,munmap,lseek \
    -o strace-calls.txt -- \
    env LD_PRELOAD="$Library" FAKETIME="$Today 12:00:00" "$BuildDir/tansivex" "$Type" BENCH.LOG "$Days" >/dev/null
Check

Fresh
perf record -q -g -o perf.data -- \
    env LD_PRELOAD="$Library" FAKETIME="$Today 12:00:00" "$BuildDir/tansivex" "$Type" BENCH.LOG "$Days" >/dev/null 2>&1
Check
perf report -i perf.data --stdio --no-children --sort dso,symbol -g none 2>/dev/null | grep -v '^$' >perf-report.txt

# The summary cuts long listings short with head, so a closed pipe is no failure here.
set +o pipefail
{
    echo "== $Type $SizeText kept $Kept: perf stat"
    grep -E 'task-clock|context-switches|page-faults|elapsed|user|sys' perf-stat.txt
    echo "== system calls, wall time (strace -c -w)"
    head -n 20 strace-summary.txt
    echo "== read and write sizes: the most frequent calls"
    awk '/ (read|write)\(/ { split($0, p, "= "); sub(/ .*/, "", p[2]); call = $2; sub(/\(.*/, "", call); n[call " " p[2]]++ }
         END { for (k in n) print n[k], k }' strace-calls.txt | sort -rn | head -n 8
    echo "== slowest calls (seconds, call)"
    awk -F'<' '{ t = $NF; sub(/>.*/, "", t); print t, $0 }' strace-calls.txt | sort -rn | head -n 8 | cut -c1-160
    echo "== CPU profile (perf report, self time)"
    grep -E '^ +[0-9]' perf-report.txt | head -n 25
} | tee summary.txt
rm -f BENCH.LOG "$Master" "$Master.expected"
