#!/bin/sh
# fuzz/run.sh [SECONDS_TOTAL] - builds the fuzz targets with clang in build-fuzz/ and runs each for
# its share of SECONDS_TOTAL (60 by default) over a copy of its seed corpus, so the repository is
# left as it is. Prints the executions of every target; exits 1 when a target found a crash or a
# mismatch, keeping the input that showed it in build-fuzz/findings/.
set -eu

total=${1:-60}
case $total in
'' | *[!0-9]*) echo "usage: fuzz/run.sh [SECONDS_TOTAL]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
targets="scan dates pass parameter_file days"
count=$(echo $targets | wc -w)
share=$((total / count))
[ "$share" -ge 1 ] || share=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

Build()
{
    cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTANSIVEX_FUZZ=ON -DTANSIVEX_TESTS=OFF -DTANSIVEX_WERROR=ON || return 1
    for target in $targets; do
        cmake --build "$build" -j 6 --target "${target}_fuzz" || return 1
    done
}
# The build's output is shown only when it fails.
if ! Build >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi

status=0
for target in $targets; do
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    cp "$root/fuzz/corpus/$target/"* "$work/$target/corpus/"
    result=ok
    # The pass and parameter-file targets work in a scratch directory of their own, so every
    # path given to libFuzzer is absolute; TMPDIR puts that directory where a crash cannot
    # leave it behind.
    if ! TMPDIR="$work/$target" "$build/fuzz/${target}_fuzz" -max_total_time="$share" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/$target/findings/" "$work/$target/corpus" >"$work/$target/log" 2>&1; then
        result=FAILED
        status=1
    fi
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")
    echo "${target}_fuzz: ${executions:-?} executions in $share s: $result"
    if [ "$result" = FAILED ]; then
        grep -E '^(mismatch|==[0-9]+==ERROR|SUMMARY)' "$work/$target/log" >&2 || tail -n 20 "$work/$target/log" >&2
        mkdir -p "$build/findings/$target"
        cp "$work/$target/findings/"* "$build/findings/$target/" 2>/dev/null || true
        echo "the input is kept in $build/findings/$target/; run it again with" \
            "$build/fuzz/${target}_fuzz FILE" >&2
    fi
done
exit $status
