// bench/scan_bench.cpp - the scanner alone: how fast FindFirstMatchingLine walks a log held in
// memory, for each match rule, so a slower hot loop shows without the disk in the way. The cut-off
// day's first line sits 8 KiB before the end, after a near miss half way, so nearly every byte is
// scanned; a run that finds any other line stops with an error instead of reporting a speed.
// std::memchr over the same text is the baseline every rule must reach.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/log_text.h"
#include "pruner/log_types.h"
#include "pruner/scan.h"
#include "pruner/search_key.h"

namespace {

struct ScanText {
    std::string text;
    std::string key;
    std::size_t matchAt;  // where the first line carrying the key starts
};

ScanText MakeScanText(bench::LogKind kind, std::size_t size)
{
    bench::LogPlan plan{};
    plan.kind = kind;
    plan.size = size;
    plan.cutTarget = size - 8192;
    plan.daysBefore = 98;
    plan.daysFrom = 2;
    plan.cutoffSerial = bench::SerialFromDate(1993, 5, 3);
    plan.skipCutoffDay = false;
    plan.seed = 7;
    bench::LogMaker maker = bench::StartLog(plan);
    ScanText scan;
    scan.text.reserve(size);
    while (bench::MakeLines(maker, scan.text, size)) {
    }
    scan.key = maker.key;
    scan.matchAt = static_cast<std::size_t>(maker.cutOffset);
    return scan;
}

void ScanLog(benchmark::State& state, std::string_view keyword)
{
    const bench::LogFormat* format = bench::FindLogFormat(keyword);
    const pruner::LogTypeRule* rule = pruner::FindLogType(keyword);
    if (format == nullptr || rule == nullptr) {
        state.SkipWithError("unknown log type");
        return;
    }
    const ScanText scan = MakeScanText(format->kind, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::size_t found = pruner::FindFirstMatchingLine(scan.text, scan.key, *rule);
        benchmark::DoNotOptimize(found);
        if (found != scan.matchAt) {
            const std::string message = "found offset " + std::to_string(found) +
                                        ", the first line with the key starts at " +
                                        std::to_string(scan.matchAt);
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.matchAt));
}

// The same log searched for the stamp of the cut-off day or of any later day up to the run date,
// Wednesday 5 May 1993 (as --on-or-after searches it): the first line found must be the same.
void ScanDates(benchmark::State& state, std::string_view keyword)
{
    const bench::LogFormat* format = bench::FindLogFormat(keyword);
    const pruner::LogTypeRule* rule = pruner::FindLogType(keyword);
    if (format == nullptr || rule == nullptr) {
        state.SkipWithError("unknown log type");
        return;
    }
    const ScanText scan = MakeScanText(format->kind, static_cast<std::size_t>(state.range(0)));
    static pruner::DateKeys keys;
    pruner::BuildDateKeys(*rule, {1993, 5, 5, 3}, 2, keys);
    for (auto _ : state) {
        const std::size_t found = pruner::FindFirstDatedLine(scan.text, keys, *rule);
        benchmark::DoNotOptimize(found);
        if (found != scan.matchAt) {
            const std::string message = "found offset " + std::to_string(found) +
                                        ", the first line of the cut-off day starts at " +
                                        std::to_string(scan.matchAt);
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.matchAt));
}

// The baseline: std::memchr for a byte that is not there, over the same text. A scanner slower
// than this for any rule would lose to a plain search for one character of the key.
void MemchrBaseline(benchmark::State& state, std::string_view keyword)
{
    const bench::LogFormat* format = bench::FindLogFormat(keyword);
    if (format == nullptr) {
        state.SkipWithError("unknown log type");
        return;
    }
    const ScanText scan = MakeScanText(format->kind, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const void* found = std::memchr(scan.text.data(), '\x01', scan.matchAt);
        benchmark::DoNotOptimize(found);
        if (found != nullptr) {
            state.SkipWithError("the log holds the byte the baseline looks for");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.matchAt));
}

// 1 MiB stays in the caches; 64 MiB streams from memory, as a large log read block by block does not.
constexpr std::int64_t CachedText = 1 << 20;
constexpr std::int64_t LargeText = 64 << 20;

BENCHMARK_CAPTURE(ScanLog, FRONTDOOR_WholeLine, "FRONTDOOR")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanLog, TBS_Prefix, "TBS")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanLog, TVAULT_Window, "TVAULT")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanLog, SLACTIVITY_Window, "SLACTIVITY")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanLog, TRIBBS_Anywhere, "TRIBBS")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanLog, VALENCE_Anywhere, "VALENCE")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanDates, FRONTDOOR_WholeLine, "FRONTDOOR")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanDates, TBS_Prefix, "TBS")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanDates, TVAULT_Window, "TVAULT")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanDates, TRIBBS_Anywhere, "TRIBBS")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(ScanDates, VALENCE_Anywhere, "VALENCE")->Arg(CachedText)->Arg(LargeText);
BENCHMARK_CAPTURE(MemchrBaseline, memchr_Baseline, "TBS")->Arg(CachedText)->Arg(LargeText);

}  // namespace

BENCHMARK_MAIN();
