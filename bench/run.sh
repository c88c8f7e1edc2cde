#!/usr/bin/env bash
# bench/run.sh - times TANSIVEX against the tools a sysop would prune a log with (sed -i, awk into
# a temporary file, grep plus tail) and against its floors, the least I/O the job can do: the
# kept part copied out and back into an emptied log (floor), or copied out and back over the log's
# front, which is then cut (inplace, as TANSIVEX rewrites a log); checks every result byte for
# byte and writes the tables into bench/RESULTS.md. A line-up's bound is the least of its floors.
#
#   bench/run.sh [--quick] [--sizes "256M 1G"] [--types "FRONTDOOR TBS TVAULT TRIBBS"]
#                [--kept "10 90 none whole"] [--runs N] [--pairs N] [--dir DIR] [--no-results] [--peers-only]
#                [--pairs-only] [--archive-rows]
#
# A kept percentage cuts the log there; none leaves the cut-off day out (nothing may be cut);
# whole moves the cut-off day back to the log's first day, so the log is its own kept part and
# must not be rewritten.
#
# --peers-only leaves TANSIVEX out (to check the generator and the peers while it cannot be built).
# --archive-rows times only the archive rows: for each size, a TBS log of which 90 % is cut, pruned
# with --archive, against the plain prune and against pigz -6 (on every core) and gzip -6 of the
# cut bytes alone; its bound is 1.1 x (pigz -6 + the plain prune). They go to archive.md.
# --pairs-only measures only the alternating pairs of TANSIVEX and its floor again, keeping the
# other tables of the last run; it prints them and leaves bench/RESULTS.md alone, whose tables all
# come from one run of one binary.
#
# Every tool runs on a fresh copy of the same log (the copy is not timed; the log's pages are in
# the cache and clean, as for a log that was written days ago). A tool whose result differs from
# the expected kept part is reported as wrong and not timed.
set -euo pipefail

BenchDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Root=$(dirname "$BenchDir")
BuildDir=${BUILD_DIR:-$Root/build-bench}
WorkDir=$BenchDir/out
Sizes="256M 1G"
Types="FRONTDOOR TBS TVAULT TRIBBS"
KeptList="10 90 none whole"
# Timed runs of every tool, medians of them; alternating pairs of TANSIVEX and its floor, which
# the targets are judged by. Three runs keep the full run within an hour at 1 GiB.
Runs=3
Pairs=5
MemorySizes="16M 1G"
# The memory table's largest log, in the full run only: peak memory must stay flat up to it.
MemoryLargest=4G
# The slowest one-liners tell nothing new on the largest logs, and would take a third of the run.
SlowTools="sed sed+sync gawk gawk+sync mawk mawk+sync"
SlowToolsFrom=1G
WriteResults=1
PeersOnly=0
PairsOnly=0
ArchiveOnly=0
CommandLine="bench/run.sh${*:+ $*}"

while (($#)); do
    case $1 in
    --quick) Sizes="16M 64M"; Runs=3; Pairs=3; MemorySizes="16M 64M"; MemoryLargest=; shift ;;
    --sizes) Sizes=$2; shift 2 ;;
    --types) Types=$2; shift 2 ;;
    --kept) KeptList=$2; shift 2 ;;
    --runs) Runs=$2; shift 2 ;;
    --pairs) Pairs=$2; shift 2 ;;
    --dir) WorkDir=$2; shift 2 ;;
    --no-results) WriteResults=0; shift ;;
    --peers-only) PeersOnly=1; WriteResults=0; shift ;;
    --pairs-only) PairsOnly=1; WriteResults=0; shift ;;
    --archive-rows) ArchiveOnly=1; WriteResults=0; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--sizes S] [--types T] [--kept K] [--runs N] [--pairs N] [--dir DIR] [--no-results] [--peers-only] [--pairs-only]" >&2
       exit 2 ;;
    esac
done

export LC_ALL=C
RunDir=$WorkDir/run
LogDir=$WorkDir/logs
Rows=$WorkDir/rows.tsv
Progress() { printf '%s\n' "$*" >&2; }

# ---- tools -------------------------------------------------------------------------------------

# A fresh machine lacks some of these; Debian packages them all.
InstallMissing() {
    local packages=()
    command -v hyperfine >/dev/null || packages+=(hyperfine)
    command -v gawk >/dev/null || packages+=(gawk)
    command -v mawk >/dev/null || packages+=(mawk)
    [[ -x /usr/bin/time ]] || packages+=(time)
    command -v perf >/dev/null || packages+=(linux-perf)
    command -v faketime >/dev/null || packages+=(faketime)
    command -v eatmydata >/dev/null || packages+=(eatmydata)
    command -v pigz >/dev/null || packages+=(pigz)
    command -v cmake >/dev/null || packages+=(cmake)
    command -v c++ >/dev/null || packages+=(g++)
    [[ -e /usr/include/benchmark/benchmark.h ]] || packages+=(libbenchmark-dev)
    ((${#packages[@]})) || return 0
    Progress "installing ${packages[*]}"
    local sudo=
    ((EUID == 0)) || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}" >/dev/null
}

Build() {
    Progress "building TANSIVEX (Release) in $BuildDir"
    cmake -S "$Root" -B "$BuildDir" -DCMAKE_BUILD_TYPE=Release -DTANSIVEX_TESTS=OFF >/dev/null
    ((PeersOnly)) || cmake --build "$BuildDir" --target tansivex -j "$(nproc)" >/dev/null
    cmake --build "$BuildDir" --target scan_bench -j "$(nproc)" >/dev/null ||
        Progress "scan_bench did not build (is libbenchmark-dev installed?)"
    Binary=$BuildDir/tansivex
    mkdir -p "$WorkDir"
    ${CXX:-c++} -std=c++20 -O2 -I"$Root" -o "$WorkDir/make_log" "$BenchDir/make_log.cpp"
}

# libfaketime pins the run date; loading it directly spares the faketime wrapper's own fork and
# its call of date(1) on every run, which would be timed along with TANSIVEX. libeatmydata, loaded
# the same way, makes fsync a no-op from outside for the row that shows TANSIVEX without its flushes.
FindFaketime() {
    FaketimeLibrary=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n1 || true)
    [[ -n $FaketimeLibrary ]] || FaketimeLibrary=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n1)
    [[ -n $FaketimeLibrary ]] || { echo "libfaketime.so.1 not found" >&2; exit 1; }
    EatmydataLibrary=$(dpkg -L libeatmydata1 2>/dev/null | grep '/libeatmydata\.so\.1$' | head -n1 || true)
    [[ -n $EatmydataLibrary ]] || EatmydataLibrary=$(find /usr/lib* -name libeatmydata.so.1 2>/dev/null | head -n1)
    [[ -n $EatmydataLibrary ]] || { echo "libeatmydata.so.1 not found" >&2; exit 1; }
}

# ---- machine facts -----------------------------------------------------------------------------

MachineFacts() {
    mkdir -p "$WorkDir"
    local source fstype options device disk
    read -r source fstype options < <(findmnt -n -o SOURCE,FSTYPE,OPTIONS -T "$WorkDir")
    device=$(lsblk -n -o PKNAME "$source" 2>/dev/null | head -n1)
    [[ -n $device ]] || device=$(basename "$source")
    disk=$(lsblk -d -n -o SIZE,ROTA,MODEL "/dev/$device" 2>/dev/null | awk '{r = $2 == "1" ? "rotational or virtual" : "solid state"; $2 = ""; print $0 " (" r ")"}')
    {
        echo "- CPU: $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(nproc) cores online"
        echo "- Memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
        echo "- Disk: /dev/$device ${disk:-}"
        echo "- File system: $fstype on $source ($options)"
        echo "- Kernel: $(uname -sr); $(sed --version | head -n1), $(grep --version | head -n1), $(mawk -W version 2>&1 | head -n1 | cut -d' ' -f1-3), $(gawk --version | head -n1 | cut -d, -f1), $(hyperfine --version)"
        echo "- Compiler: $(${CXX:-c++} --version | head -n1)"
        echo "- Load average when the run began: $(cut -d' ' -f1-3 /proc/loadavg)"
    } >"$WorkDir/machine.md"
}

# ---- the scanner alone -------------------------------------------------------------------------

MicroBenchmark() {
    local bench=$BuildDir/scan_bench out=$WorkDir/scan_bench.csv
    : >"$WorkDir/scan.md"
    [[ -x $bench ]] || { echo "scan_bench was not built" >"$WorkDir/scan.md"; return 0; }
    Progress "scanner micro-benchmark"
    "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out" --benchmark_out_format=csv >/dev/null 2>&1 || true
    {
        echo "| log type (rule) | text | GB/s (median of 5) | × memchr | at least memchr |"
        echo "|---|---|---|---|---|"
        # Google Benchmark's CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
        # with names like "ScanLog/TBS_Prefix/1048576_median"; the baseline is
        # "MemchrBaseline/memchr_Baseline/1048576_median", std::memchr over the same text.
        awk -F, 'index($1, "_median\"") {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
            split(name, part, "/"); split(part[2], kind, "_"); rate = $6 / 1e9
            if (part[1] == "MemchrBaseline") { baseline[part[3]] = rate; next }
            n++; rule[n] = kind[1] " (" kind[2] (part[1] == "ScanDates" ? ", any day from the cut-off on" : "") ")"
            size[n] = part[3]; speed[n] = rate
        }
        END {
            for (i = 1; i <= n; i++) {
                b = baseline[size[i]]
                printf "| %s | %d MiB | %.2f | %s | %s |\n", rule[i], size[i] / 1048576, speed[i],
                    (b > 0 ? sprintf("%.2f", speed[i] / b) : "-"), (b == 0 ? "-" : speed[i] >= b ? "yes" : "**no**")
            }
            for (s in baseline) printf "| std::memchr, a byte not there | %d MiB | %.2f | 1.00 | - |\n", s / 1048576, baseline[s]
        }' "$out"
    } >"$WorkDir/scan.md"
}

# ---- the tools' commands -----------------------------------------------------------------------

# Escapes a fixed text for a regular expression: Basic (grep), Basic between slashes (sed) or
# Extended (grep -E).
RegexEscape() {
    local text=$1 flavour=$2 out= char i
    for ((i = 0; i < ${#text}; i++)); do
        char=${text:i:1}
        case $flavour$char in
        basic[.\[\]\*^\$\\] | sed[.\[\]\*^\$\\/] | extended[.\[\]\*^\$\\+?\(\)\{\}\|]) out+="\\$char" ;;
        *) out+=$char ;;
        esac
    done
    printf '%s' "$out"
}

# Quotes a word for the shell, readably where it can: bare, in single quotes, or as bash's $'...'.
Quote() {
    if [[ $1 =~ ^[A-Za-z0-9_./:+=@%,-]+$ ]]; then printf '%s' "$1"
    elif [[ $1 != *[$'\x01'-$'\x1f'\']* ]]; then printf "'%s'" "$1"
    else printf '%q' "$1"
    fi
}

# Writes cmd/NAME.sh for every tool, from the log's facts: $Type $Rule $Start $Count $Key $Cut
# $Today $Days. The log is BENCH.LOG and a tool's temporary file bench.tmp, in the run directory.
WriteCommands() {
    local cmd=$RunDir/cmd cr=$'\r' q sedRe awkSetup awkTest grepArgs skip
    rm -rf "$cmd"; mkdir -p "$cmd"
    q=$(Quote "$Key")
    skip=$((Start > 1 ? Start - 1 : 0))
    case $Rule in
    WholeLine)
        sedRe="^$(RegexEscape "$Key" sed)$cr\$"
        awkSetup='k = ENVIRON["K"] "\r"'; awkTest='$0 == k'
        grepArgs="-x -F -e $(Quote "$Key$cr")" ;;
    Prefix)
        sedRe="^$(RegexEscape "$Key" sed)"
        awkSetup='k = ENVIRON["K"]; n = length(k)'; awkTest='substr($0, 1, n) == k'
        grepArgs="-e $(Quote "^$(RegexEscape "$Key" basic)")" ;;
    Window)
        sedRe="^$( ((skip)) && printf '.\\{%d\\}' "$skip")$(RegexEscape "$Key" sed)"
        awkSetup="k = ENVIRON[\"K\"]; n = length(k)"; awkTest="substr(\$0, $Start, n) == k"
        grepArgs="-E -e $(Quote "^$( ((skip)) && printf '.{%d}' "$skip")$(RegexEscape "$Key" extended)")" ;;
    Anywhere)
        sedRe=$(RegexEscape "$Key" sed)
        awkSetup='k = ENVIRON["K"]'; awkTest='index($0, k)'
        grepArgs="-F -e $q" ;;
    esac
    local awkProgram="BEGIN { $awkSetup } f { print; next } $awkTest { f = 1; print } END { exit !f }"
    local sedProgram="/$sedRe/,\$p"

    # Each line-up names its floor and tools; "+sync" adds sync(1) after every file it writes.
    echo "LD_PRELOAD=$(Quote "$FaketimeLibrary") FAKETIME=$(Quote "$Today 12:00:00") $(Quote "$Binary") $Type BENCH.LOG $Days >/dev/null" >"$cmd/tansivex.sh"
    echo "LD_PRELOAD=$(Quote "$EatmydataLibrary $FaketimeLibrary") FAKETIME=$(Quote "$Today 12:00:00") $(Quote "$Binary") $Type BENCH.LOG $Days >/dev/null" >"$cmd/eatmydata.sh"
    echo "LD_PRELOAD=$(Quote "$FaketimeLibrary") FAKETIME=$(Quote "$Today 12:00:00") $(Quote "$Binary") --on-or-after $Type BENCH.LOG $Days >/dev/null" >"$cmd/onorafter.sh"
    echo 'cat BENCH.LOG >/dev/null' >"$cmd/read.sh"
    local syncTmp syncLog suffix
    for suffix in "" +sync; do
        syncTmp= syncLog=
        [[ -z $suffix ]] || { syncTmp=' && sync bench.tmp'; syncLog=' && sync BENCH.LOG'; }
        if [[ $Cut != none ]] && ((!Whole)); then
            echo "{ dd bs=1M count=$Cut iflag=count_bytes of=/dev/null status=none; cat >bench.tmp; } <BENCH.LOG$syncTmp && cat bench.tmp >BENCH.LOG$syncLog; rm -f bench.tmp" >"$cmd/floor$suffix.sh"
            echo "{ dd bs=1M count=$Cut iflag=count_bytes of=/dev/null status=none; cat >bench.tmp; } <BENCH.LOG$syncTmp && dd if=bench.tmp of=BENCH.LOG bs=1M conv=notrunc status=none && truncate -s $KeptBytes BENCH.LOG$syncLog; rm -f bench.tmp" >"$cmd/inplace$suffix.sh"
        fi
        echo "sed -i -n $(Quote "$sedProgram") BENCH.LOG$syncLog" >"$cmd/sed$suffix.sh"
        local awk
        for awk in mawk gawk; do
            echo "K=$q $awk $(Quote "$awkProgram") BENCH.LOG >bench.tmp$syncTmp && cat bench.tmp >BENCH.LOG$syncLog; rm -f bench.tmp" >"$cmd/$awk$suffix.sh"
        done
        echo "n=\$(grep -n -m1 $grepArgs BENCH.LOG) && tail -n \"+\${n%%:*}\" BENCH.LOG >bench.tmp$syncTmp && cat bench.tmp >BENCH.LOG$syncLog; rm -f bench.tmp" >"$cmd/grep-n+tail$suffix.sh"
        echo "b=\$(grep -b -m1 $grepArgs BENCH.LOG) && tail -c \"+\$((\${b%%:*} + 1))\" BENCH.LOG >bench.tmp$syncTmp && cat bench.tmp >BENCH.LOG$syncLog; rm -f bench.tmp" >"$cmd/grep-b+tail$suffix.sh"
    done
}

# ---- one log, every tool -----------------------------------------------------------------------

ReadFacts() {
    local info=$1 line
    while IFS= read -r line; do
        case $line in
        type=*) Type=${line#*=} ;; rule=*) Rule=${line#*=} ;;
        window_start=*) Start=${line#*=} ;; window_count=*) Count=${line#*=} ;;
        key=*) Key=${line#*=} ;; today=*) Today=${line#*=} ;; days=*) Days=${line#*=} ;;
        expected_size=*) KeptBytes=${line#*=} ;;
        size=*) Size=${line#*=} ;; match=*) Match=${line#*=} ;; cut=*) Cut=${line#*=} ;;
        esac
    done <"$info"
    [[ $Match == yes ]] || Cut=none
}

UseLog() {
    Master=$LogDir/$Type-$1-$2.LOG
    Expected=$Master.expected
    Whole=0
    [[ $2 != whole ]] || Whole=1
    mkdir -p "$RunDir"
    WriteCommands
}

Prepare() {
    echo "cp $(printf '%q' "$Master") BENCH.LOG && rm -f bench.tmp TANSIVEX.TMP && sync"
}

# Runs a tool once on a fresh copy: its peak memory, and whether the log came out right.
CheckTool() {
    local tool=$1 status=0 before
    (cd "$RunDir" && eval "$(Prepare)")
    before=$(stat -c %y "$RunDir/BENCH.LOG")
    (cd "$RunDir" && /usr/bin/time -f %M -o time.out bash "cmd/$tool.sh") 2>/dev/null || status=$?
    Rss=$(tail -n1 "$RunDir/time.out")
    Correct=yes
    if [[ $tool == read ]]; then
        Correct=-
    elif ! cmp -s "$RunDir/BENCH.LOG" "$Expected"; then
        Correct=no
    elif [[ $tool == tansivex || $tool == eatmydata || $tool == onorafter ]]; then
        # TANSIVEX itself must also end normally and leave the work file as a pass does; a log
        # that is its own kept part must not even be written.
        if ((status != 0)); then Correct=no
        elif [[ $Cut == none ]]; then [[ -f $RunDir/TANSIVEX.TMP && ! -s $RunDir/TANSIVEX.TMP ]] || Correct=no
        else [[ ! -e $RunDir/TANSIVEX.TMP ]] || Correct=no
        fi
        if ((Whole)) && [[ $(stat -c %y "$RunDir/BENCH.LOG") != "$before" ]]; then Correct=no; fi
    fi
}

# Times one log with every tool; appends a row per tool to rows.tsv:
# size, bytes, type, rule, kept, tool, median seconds (or -), peak RSS KiB, correct, min-max seconds.
RunLog() {
    local sizeText=$1 kept=$2 tools tool timed=() names=()
    UseLog "$sizeText" "$kept"
    tools=(read)
    ((PeersOnly)) || tools=(tansivex eatmydata read)
    # The later dates change nothing of where these logs are cut, except where the cut-off day is missing.
    ((PeersOnly)) || [[ $Cut == none ]] || tools+=(onorafter)
    [[ $Cut == none ]] || ((Whole)) || tools+=(floor floor+sync inplace inplace+sync)
    for tool in sed sed+sync mawk mawk+sync gawk gawk+sync grep-n+tail grep-n+tail+sync grep-b+tail grep-b+tail+sync; do
        [[ " $SlowTools " == *" $tool "* ]] && (($(Bytes "$sizeText") >= $(Bytes "$SlowToolsFrom"))) || tools+=("$tool")
    done
    declare -A rss correct
    for tool in "${tools[@]}"; do
        CheckTool "$tool"
        rss[$tool]=$Rss correct[$tool]=$Correct
        if [[ $Correct != no ]]; then
            timed+=(-n "$tool" "bash cmd/$tool.sh")
            names+=("$tool")
        fi
    done
    Progress "  timing ${#names[@]} of ${#tools[@]} tools (${Runs} runs each): ${names[*]}"
    # The check run above has warmed the cache, and every prepare copies the log into it afresh.
    (cd "$RunDir" && hyperfine -i --style basic --warmup 0 --runs "$Runs" --prepare "$(Prepare)" \
        --export-csv timing.csv "${timed[@]}" >>"$WorkDir/hyperfine.log" 2>&1)
    # Keep one set of commands per log type for the results file.
    if [[ ! -d $WorkDir/commands/$Type && $Cut != none ]]; then
        mkdir -p "$WorkDir/commands/$Type"
        cp "$RunDir"/cmd/*.sh "$WorkDir/commands/$Type/"
    fi
    declare -A median spread
    # hyperfine's CSV: command,mean,stddev,median,user,system,min,max
    while IFS=, read -r name _ _ med _ _ low high; do
        median[$name]=$med spread[$name]=$low-$high
    done < <(tail -n +2 "$RunDir/timing.csv")
    for tool in "${tools[@]}"; do
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$sizeText" "$Size" "$Type" "$Rule" "$kept" "$tool" \
            "${median[$tool]:--}" "${rss[$tool]}" "${correct[$tool]}" "${spread[$tool]:--}" >>"$Rows"
    done
}

# A size as make_log takes it (16M, 1G) in bytes.
Bytes() {
    local text=$1 number=${1%[KMG]}
    case $text in
    *K) echo $((number << 10)) ;; *M) echo $((number << 20)) ;; *G) echo $((number << 30)) ;; *) echo "$number" ;;
    esac
}

MakeLog() {
    local sizeText=$1 kept=$2 master=$LogDir/$Type-$sizeText-$kept.LOG flags=()
    mkdir -p "$LogDir"
    case $kept in
    none) flags=(--no-match); kept=10 ;;
    single) flags=(--single-line) ;;
    whole) flags=(--whole); kept=90 ;;
    esac
    "$WorkDir/make_log" "${flags[@]}" "$Type" "$sizeText" "$kept" "$master"
    ReadFacts "$master.info"
}

DropLog() { rm -f "$LogDir/$Type-$1-$2.LOG"*; rm -f "$RunDir/BENCH.LOG" "$RunDir/bench.tmp"; }

# The disk's speed drifts over minutes and hyperfine times one tool's runs back to back, so the
# ratios the targets are about are also taken from rounds run in turn: TANSIVEX and the floors of
# its line-up on fresh copies, one after another, $Pairs rounds, the order turned every round.
# Flushed, TANSIVEX goes against floor+sync and inplace+sync; as written, TANSIVEX under eatmydata
# against floor and inplace; with nothing to cut, against the read. A round's ratio is to the
# least of its floors; the median of the rounds' ratios goes to pairs.tsv with the line-up's name.
PairedRatio() {
    local sizeText=$1 kept=$2 lineup=$3 subject=tansivex floors=(floor+sync inplace+sync) i j n tool start times ratios=()
    [[ $lineup == flushed ]] || { subject=eatmydata floors=(floor inplace); }
    [[ $Cut != none ]] && ((!Whole)) || floors=(read)
    local tools=("$subject" "${floors[@]}")
    n=${#tools[@]}
    Progress "  $Pairs rounds of $subject, ${floors[*]}"
    for ((i = 0; i < Pairs; i++)); do
        times=
        for ((j = 0; j < n; j++)); do
            tool=${tools[(i + j) % n]}
            (cd "$RunDir" && eval "$(Prepare)")
            start=$EPOCHREALTIME
            (cd "$RunDir" && bash "cmd/$tool.sh") || true
            times+="$tool $start $EPOCHREALTIME "
        done
        ratios+=("$(awk -v t="$times" -v subject="$subject" 'BEGIN {
            n = split(t, f, " ")
            for (j = 1; j <= n; j += 3) spent[f[j]] = f[j + 2] - f[j + 1]
            for (name in spent) if (name != subject && (least == "" || spent[name] < least)) least = spent[name]
            printf "%.4f", spent[subject] / least
        }')")
    done
    printf '%s\n' "${ratios[@]}" | sort -n | awk -v id="$sizeText"$'\t'"$Type"$'\t'"$kept"$'\t'"$lineup" '
        { ratio[NR] = $1 }
        END { printf "%s\t%s\t%s\t%s\n", id, ratio[int((NR + 1) / 2)], ratio[1], ratio[NR] }' >>"$WorkDir/pairs.tsv"
}

PairedRatios() {
    PairedRatio "$1" "$2" flushed
    PairedRatio "$1" "$2" plain
}

# ---- peak memory -------------------------------------------------------------------------------

# TANSIVEX's peak memory must not grow with the log, nor with one endless line.
MemoryRuns() {
    local sizeText kept master status seconds
    Progress "peak memory"
    : >"$WorkDir/memory.tsv"
    local rows=("TBS 16M 10 tansivex" "TBS ${MemorySizes##* } 10 tansivex" "TBS ${MemorySizes##* } 10 onorafter"
        "TBS ${MemorySizes##* } single tansivex" "FRONTDOOR ${MemorySizes##* } single tansivex")
    [[ -z $MemoryLargest ]] || rows+=("TBS $MemoryLargest 10 tansivex" "TBS $MemoryLargest 10 onorafter")
    for row in "${rows[@]}"; do
        read -r Type sizeText kept tool <<<"$row"
        MakeLog "$sizeText" "$kept"
        UseLog "$sizeText" "$kept"
        CheckTool "$tool"
        (cd "$RunDir" && eval "$(Prepare)")
        seconds=$( (cd "$RunDir" && /usr/bin/time -f %e bash "cmd/$tool.sh") 2>&1 | tail -n1)
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$Type" "$sizeText" "$kept" "$Rss" "$Correct" "$seconds" "$tool" >>"$WorkDir/memory.tsv"
        DropLog "$sizeText" "$kept"
    done
}

# ---- tables ------------------------------------------------------------------------------------

RenderTables() {
    # A line-up's bound: the least of its floors, or the read when nothing is cut.
    local bounds='
    function least(id, a, b) { return (id SUBSEP a) in med && (id SUBSEP b) in med ? (med[id, a] + 0 < med[id, b] + 0 ? a : b) : (id SUBSEP a) in med ? a : (id SUBSEP b) in med ? b : "read" }
    function syncBound(id) { return least(id, "floor+sync", "inplace+sync") }
    function plainBound(id) { return least(id, "floor", "inplace") }
    function isFloor(tool) { return tool ~ /^(read|floor|floor\+sync|inplace|inplace\+sync)$/ }'
    awk -F'\t' "$bounds"'
    function lineup(tool) { return tool ~ /\+sync$/ ? "flushed" : tool == "read" || tool == "tansivex" || tool == "onorafter" ? "both" : "as written" }
    function label(tool) { return tool == "tansivex" ? "**TANSIVEX**" : tool == "eatmydata" ? "TANSIVEX under eatmydata" : tool == "onorafter" ? "TANSIVEX --on-or-after" : tool }
    function fmt(x, digits) { return x == "" ? "-" : sprintf("%." digits "f", x) }
    {
        id = $1 SUBSEP $3 SUBSEP $5
        if (!(id in seen)) { seen[id] = 1; order[++logs] = id; size[id] = $1; bytes[id] = $2; type[id] = $3; rule[id] = $4; kept[id] = $5 }
        n = ++count[id]; tool[id, n] = $6; if ($7 != "-") med[id, $6] = $7; shown[id, $6] = $7; rss[id, $6] = $8; ok[id, $6] = $9; range[id, $6] = $10
    }
    END {
        print "| size | type (rule) | kept | line-up | tool | median s | min–max s | MB/s | × TANSIVEX | × bound | peak RSS MiB | correct |"
        print "|---|---|---|---|---|---|---|---|---|---|---|---|"
        for (i = 1; i <= logs; i++) {
            id = order[i]; t = med[id, "tansivex"] + 0
            plainFloor = med[id, plainBound(id)]; syncFloor = med[id, syncBound(id)]
            for (j = 1; j <= count[id]; j++) {
                name = tool[id, j]; m = shown[id, name]; up = lineup(name)
                floorTime = up == "flushed" ? syncFloor : plainFloor
                keptText = kept[id] == "none" ? "none (no match)" : kept[id] == "whole" ? "whole (first line)" : kept[id] " %"
                if (m == "-") { timeText = "-"; rangeText = "-"; rate = "-"; rt = "-"; rf = "-" }
                else {
                    split(range[id, name], r, "-"); rangeText = fmt(r[1], 3) "–" fmt(r[2], 3)
                    timeText = fmt(m, 3); rate = fmt(bytes[id] / 1e6 / m, 0)
                    rt = t > 0 ? fmt(m / t, 2) : "-"
                    rf = name == "tansivex" || name == "onorafter" ? fmt(m / plainFloor, 2) " / " fmt(m / syncFloor, 2) : fmt(m / floorTime, 2)
                }
                okText = ok[id, name] == "no" ? "**WRONG**" : ok[id, name] == "-" ? "-" : "yes"
                name = label(name)
                printf "| %s | %s (%s) | %s | %s | %s | %s | %s | %s | %s | %s | %.1f | %s |\n", size[id], type[id], rule[id], keptText, up, name, timeText, rangeText, rate, rt, rf, rss[id, tool[id, j]] / 1024, okText
            }
        }
    }' "$Rows" >"$WorkDir/table.md"

    # The targets, one line per log: TANSIVEX within 1.05 times its bound, flushed and under
    # eatmydata (1.30 times the read when nothing is cut), and ahead of every correct peer; against
    # the peers as users write them, the ratio to the fastest. The verdict goes by the rounds run
    # in turn when there are any, which the disk's drift affects least.
    local pairs=$WorkDir/pairs.tsv
    [[ -f $pairs ]] || pairs=/dev/null
    awk -F'\t' "$bounds"'
    function verdict(id, up, isRead,   key, text) {
        key = id SUBSEP up
        if (!(key in pair)) return "-"
        text = sprintf("%.2f (%.2f–%.2f)", pair[key], low[key], high[key])
        return pair[key] > (isRead ? 1.30 : 1.05) ? "**" text "**" : text
    }
    FNR == NR { key = $1 SUBSEP $2 SUBSEP $3 SUBSEP $4; pair[key] = $5; low[key] = $6; high[key] = $7; next }
    {
        id = $1 SUBSEP $3 SUBSEP $5
        if (!(id in seen)) { seen[id] = 1; order[++logs] = id; label[id] = $1 " | " $3 " | " ($5 == "none" || $5 == "whole" ? $5 : $5 " %") }
        if ($7 != "-") med[id, $6] = $7
        if ($6 !~ /^(tansivex|eatmydata|onorafter)$/ && !isFloor($6) && $7 != "-") {
            if ($6 ~ /\+sync$/) { if (!((id, "bestSync") in best) || $7 < best[id, "bestSync"]) { best[id, "bestSync"] = $7; bestName[id, "sync"] = $6 } }
            else if (!((id, "bestPlain") in best) || $7 < best[id, "bestPlain"]) { best[id, "bestPlain"] = $7; bestName[id, "plain"] = $6 }
        }
    }
    END {
        print "| size | type | kept | bound, flushed s | TANSIVEX s | × bound | × bound, rounds in turn (≤ 1.05; read ≤ 1.30) | bound, as written s | under eatmydata s | × bound | × bound, rounds in turn (≤ 1.05; read ≤ 1.30) | --on-or-after s | × TANSIVEX (≤ 1.50) | fastest flushed peer | × TANSIVEX | fastest peer as written | TANSIVEX × it |"
        print "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
        for (i = 1; i <= logs; i++) {
            id = order[i]; t = med[id, "tansivex"] + 0
            sb = syncBound(id); pb = plainBound(id); isRead = sb == "read"
            f = med[id, sb]; pf = med[id, pb]
            bs = best[id, "bestSync"]; bp = best[id, "bestPlain"]
            ratio = t == 0 ? "-" : sprintf("%.2f", t / f)
            versusSync = t == 0 ? "-" : sprintf("%.2f", bs / t); versusPlain = t == 0 ? "-" : sprintf("%.2f", t / bp)
            e = med[id, "eatmydata"] + 0
            eText = e == 0 ? "-" : sprintf("%.3f", e)
            eRatio = e == 0 || pf == 0 ? "-" : sprintf("%.2f", e / pf)
            # The later dates against the plain run on the same log.
            o = med[id, "onorafter"] + 0
            oText = o == 0 ? "-" : sprintf("%.3f", o)
            oRatio = o == 0 || t == 0 ? "-" : sprintf("%.2f", o / t)
            if (oRatio != "-" && o / t > 1.50) oRatio = "**" oRatio "**"
            printf "| %s | %.3f (%s) | %s | %s | %s | %.3f (%s) | %s | %s | %s | %s | %s | %s %.3f | %s | %s %.3f | %s |\n", label[id], f, sb,
                t == 0 ? "-" : sprintf("%.3f", t), ratio, verdict(id, "flushed", isRead), pf, pb, eText, eRatio, verdict(id, "plain", isRead),
                oText, oRatio, bestName[id, "sync"], bs, versusSync, bestName[id, "plain"], bp, versusPlain
        }
    }' "$pairs" "$Rows" >"$WorkDir/targets.md"

    {
        echo "| log | size | kept | run | peak RSS KiB | correct | wall s |"
        echo "|---|---|---|---|---|---|---|"
        [[ ! -f $WorkDir/memory.tsv ]] ||
            awk -F'\t' '{ kept = $3 == "single" ? "one line, no line end" : $3 " %"; run = $7 == "onorafter" ? "--on-or-after" : "plain"
                printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, kept, run, $4, $5, $6 }' "$WorkDir/memory.tsv"
    } >"$WorkDir/memory.md"
}

WriteResultsFile() {
    local results=$BenchDir/RESULTS.md generated=$WorkDir/generated.md
    {
        echo "<!-- results:begin (bench/run.sh writes everything down to results:end) -->"
        cat "$WorkDir/made.md"
        echo
        echo "### Machine"
        cat "$WorkDir/machine.md"
        echo
        echo "### Against the floor and the fastest peer"
        cat "$WorkDir/targets.md"
        echo
        echo "### Every tool"
        echo "MB/s is the log's size over the median. × bound compares a tool with the least of its line-up's floors"
        echo "(for TANSIVEX: the bound as written / the flushed bound; with no matching line, the bound is one read)."
        echo "Peak RSS is the largest process of the command, the bash that runs a pipeline included."
        echo
        cat "$WorkDir/table.md"
        echo
        echo "### TANSIVEX's peak memory"
        cat "$WorkDir/memory.md"
        echo
        echo "### The scanner alone (text in memory, one core)"
        cat "$WorkDir/scan.md"
        echo
        echo "### The commands"
        echo "Run in the directory of BENCH.LOG, each on a fresh copy: \`cp LOG BENCH.LOG && rm -f bench.tmp TANSIVEX.TMP && sync\`;"
        echo "the cut offset of the floor differs from log to log. One log of each type:"
        local type tool
        for type in "$WorkDir"/commands/*/; do
            echo
            echo "<details><summary>$(basename "$type")</summary>"
            echo
            echo '```sh'
            for tool in tansivex eatmydata onorafter read floor floor+sync inplace inplace+sync sed sed+sync mawk mawk+sync gawk gawk+sync grep-n+tail grep-n+tail+sync grep-b+tail grep-b+tail+sync; do
                if [[ -f $type/$tool.sh ]]; then
                    printf '# %s\n%s\n' "$tool" "$(sed "s|$Root/||g" "$type/$tool.sh")"
                fi
            done
            echo '```'
            echo "</details>"
        done
        echo "<!-- results:end -->"
    } >"$generated"
    if [[ -f $results ]] && grep -q '^<!-- results:begin' "$results" && grep -q '^<!-- results:end' "$results"; then
        # Keep what stands around the generated part (the notes written by hand).
        awk -v generated="$generated" '
            /^<!-- results:begin/ { while ((getline line < generated) > 0) print line; skip = 1; next }
            /^<!-- results:end/ { skip = 0; next }
            !skip' "$results" >"$results.new"
        mv "$results.new" "$results"
    else
        { echo "# Benchmark results"; echo; cat "$generated"; } >"$results"
    fi
    Progress "wrote $results"
}

# ---- the run -----------------------------------------------------------------------------------

# The commit the binary was built from, marked when the work tree differed from it.
BuiltFrom() {
    git -C "$Root" describe --always --dirty 2>/dev/null || echo "an unknown commit"
}

# Only the alternating pairs, for logs whose other rows the last full run left in rows.tsv.
PairsAgain() {
    local sizeText kept
    InstallMissing
    Build
    FindFaketime
    rm -f "$WorkDir/pairs.tsv"
    for sizeText in $Sizes; do
        for Type in $Types; do
            for kept in $KeptList; do
                Progress "$sizeText $Type kept $kept: pairs"
                MakeLog "$sizeText" "$kept"
                UseLog "$sizeText" "$kept"
                CheckTool tansivex
                if [[ $Correct == yes ]]; then PairedRatios "$sizeText" "$kept"; else Progress "  TANSIVEX got it wrong"; fi
                DropLog "$sizeText" "$kept"
            done
        done
    done
    echo "The alternating pairs were measured again on $(date -u '+%Y-%m-%d %H:%M UTC') by \`$CommandLine\` (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)." >>"$WorkDir/made.md"
    RenderTables
    cat "$WorkDir/targets.md"
    if ((WriteResults)); then WriteResultsFile; fi
}

# The archive rows: medians of $Runs timed runs each, every run on a fresh copy, the archive gone.
ArchiveRows() {
    local sizeText tool cores kept=10
    cores=$(nproc)
    InstallMissing
    Build
    FindFaketime
    Type=TBS
    {
        echo "| log | cut bytes | tansivex | tansivex --archive | pigz -6 ($cores threads) | gzip -6 | bound 1.1 x (pigz + prune) | within | gzip / archive | at least $((cores / 2)) x | peak RSS --archive | archive right |"
        echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
    } >"$WorkDir/archive.md"
    for sizeText in $Sizes; do
        Progress "$sizeText TBS kept 10: archive rows"
        MakeLog "$sizeText" 10
        UseLog "$sizeText" 10
        head -c "$Cut" "$Master" >"$RunDir/cut.bin"
        echo "LD_PRELOAD=$(Quote "$FaketimeLibrary") FAKETIME=$(Quote "$Today 12:00:00") $(Quote "$Binary") --archive TBS BENCH.LOG $Days >/dev/null" >"$RunDir/cmd/archive.sh"
        echo "pigz -6 -p $cores -c cut.bin >cut.gz" >"$RunDir/cmd/pigz.sh"
        echo "gzip -6 -c cut.bin >cut.gz" >"$RunDir/cmd/gzip.sh"
        local prepare="$(Prepare) && rm -f BENCH.LOG-*.gz cut.gz"
        (cd "$RunDir" && eval "$prepare" && /usr/bin/time -f %M -o time.out bash cmd/archive.sh)
        local rss right=yes
        rss=$(tail -n1 "$RunDir/time.out")
        cmp -s "$RunDir/BENCH.LOG" "$Expected" && gzip -t "$RunDir"/BENCH.LOG-*.gz &&
            gzip -dc "$RunDir"/BENCH.LOG-*.gz | cmp -s - "$RunDir/cut.bin" || right=no
        (cd "$RunDir" && hyperfine -i --style basic --warmup 0 --runs "$Runs" --prepare "$prepare" \
            --export-csv archive.csv -n tansivex "bash cmd/tansivex.sh" -n archive "bash cmd/archive.sh" \
            -n pigz "bash cmd/pigz.sh" -n gzip "bash cmd/gzip.sh" >>"$WorkDir/hyperfine.log" 2>&1)
        # hyperfine's CSV: command,mean,stddev,median,user,system,min,max
        awk -F, -v size="$sizeText" -v cut="$Cut" -v rss="$rss" -v right="$right" -v cores="$cores" '
            NR > 1 { median[$1] = $4 }
            END {
                bound = 1.1 * (median["pigz"] + median["tansivex"])
                faster = median["gzip"] / median["archive"]
                printf "| %s | %d | %.2f s | %.2f s | %.2f s | %.2f s | %.2f s | %s | %.1f | %s | %.1f MiB | %s |\n", size, cut,
                    median["tansivex"], median["archive"], median["pigz"], median["gzip"], bound,
                    median["archive"] <= bound ? "yes" : "**no**", faster, faster >= cores / 2 ? "yes" : "**no**",
                    rss / 1024, right
            }' "$RunDir/archive.csv" >>"$WorkDir/archive.md"
        rm -f "$RunDir"/BENCH.LOG-*.gz "$RunDir/cut.bin" "$RunDir/cut.gz"
        DropLog "$sizeText" 10
    done
    cat "$WorkDir/archive.md"
}

Main() {
    local sizeText kept
    if ((ArchiveOnly)); then ArchiveRows; return; fi
    if ((PairsOnly)); then PairsAgain; return; fi
    InstallMissing
    Build
    FindFaketime
    MachineFacts
    MicroBenchmark
    rm -rf "$WorkDir/memory.tsv" "$WorkDir/commands" "$WorkDir/pairs.tsv"
    : >"$Rows"
    : >"$WorkDir/hyperfine.log"
    echo "Made $(date -u '+%Y-%m-%d %H:%M UTC') by \`$CommandLine\` with TANSIVEX built from $(BuiltFrom) (each tool checked once, then timed $Runs times, every run on a fresh copy; medians; $Pairs alternating pairs)." >"$WorkDir/made.md"
    for sizeText in $Sizes; do
        for Type in $Types; do
            for kept in $KeptList; do
                Progress "$sizeText $Type kept $kept"
                MakeLog "$sizeText" "$kept"
                RunLog "$sizeText" "$kept"
                ((PeersOnly)) || PairedRatios "$sizeText" "$kept"
                DropLog "$sizeText" "$kept"
            done
        done
    done
    ((PeersOnly)) || MemoryRuns
    echo "- Load average when it ended: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine shows as noise)" >>"$WorkDir/machine.md"
    RenderTables
    cat "$WorkDir/targets.md" "$WorkDir/table.md" "$WorkDir/memory.md" "$WorkDir/scan.md"
    if ((WriteResults)); then WriteResultsFile; fi
}

# Sourcing the script (bash -c '. bench/run.sh; RenderTables') gives its procedures without a run.
[[ ${BASH_SOURCE[0]} != "$0" ]] || Main
