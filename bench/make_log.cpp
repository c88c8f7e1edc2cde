// bench/make_log.cpp - writes a made-up log for the benchmark, the part a prune must keep of it,
// and a few facts about both. The same arguments give the same bytes on every machine.
//
//   make_log [--no-match | --single-line | --whole] [--seed N] TYPE SIZE KEPT OUT
//
// TYPE is a log type (FRONTDOOR, TBS, TVAULT, SLACTIVITY, TRIBBS, VALENCE); SIZE is bytes with an
// optional K, M or G (powers of 1024); KEPT is the percentage of the log from the cut-off day's
// first line on. It writes OUT, OUT.expected (the log as a correct prune leaves it) and OUT.info
// (name=value lines: the key, the run date and days to keep that make it the search key, the
// offset of the first kept line). --no-match leaves the cut-off day out, so nothing may be cut;
// --single-line writes one line of SIZE bytes with no line end, opening like the cut-off day's
// first line; --whole moves the run's cut-off day back to the log's first day, so that a prune
// keeps the whole log as it is (the log's first line matches, every line ends in CR LF).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/log_text.h"

namespace {

constexpr int DaysInLog = 100;
constexpr std::size_t ChunkBytes = 4u << 20;
constexpr int CutoffYear = 1993, CutoffMonth = 5, CutoffDay = 3;  // Monday 3 May 1993

struct Options {
    bool noMatch;
    bool singleLine;
    bool whole;
    std::uint64_t seed;
    const bench::LogFormat* format;
    std::uint64_t size;
    double keptPercent;
    std::string out;
};

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "make_log: %s\n", message.c_str());
    std::exit(1);
}

std::uint64_t ParseSize(std::string_view text)
{
    char* end = nullptr;
    const std::string copy(text);
    const unsigned long long value = std::strtoull(copy.c_str(), &end, 10);
    const std::string_view unit(end);
    if (end == copy.c_str() || unit.size() > 1)
        Fail("bad size: " + copy);
    const int shift = unit.empty() ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
    if (shift < 0)
        Fail("bad size unit: " + copy);
    return static_cast<std::uint64_t>(value) << shift;
}

Options ParseOptions(int argc, char** argv)
{
    Options options{false, false, false, 1, nullptr, 0, 0, {}};
    int next = 1;
    for (; next < argc && std::string_view(argv[next]).starts_with("--"); ++next) {
        const std::string_view flag(argv[next]);
        if (flag == "--no-match")
            options.noMatch = true;
        else if (flag == "--single-line")
            options.singleLine = true;
        else if (flag == "--whole")
            options.whole = true;
        else if (flag == "--seed" && next + 1 < argc)
            options.seed = std::strtoull(argv[++next], nullptr, 10);
        else
            Fail("unknown option " + std::string(flag));
    }
    if (argc - next != 4)
        Fail("usage: make_log [--no-match | --single-line | --whole] [--seed N] TYPE SIZE KEPT OUT");
    options.format = bench::FindLogFormat(argv[next]);
    if (options.format == nullptr)
        Fail("unknown log type " + std::string(argv[next]));
    options.size = ParseSize(argv[next + 1]);
    options.keptPercent = std::strtod(argv[next + 2], nullptr);
    options.out = argv[next + 3];
    if (int{options.noMatch} + int{options.singleLine} + int{options.whole} > 1)
        Fail("--no-match, --single-line and --whole exclude each other");
    return options;
}

struct Output { std::FILE* file; std::string name; };

Output Create(const std::string& name)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr)
        Fail(name + ": " + std::strerror(errno));
    return {file, name};
}

void Put(const Output& output, std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.file) != bytes.size())
        Fail(output.name + ": " + std::strerror(errno));
}

void Finish(const Output& output)
{
    if (std::fclose(output.file) != 0)
        Fail(output.name + ": " + std::strerror(errno));
}

struct Facts {
    std::string key;
    bool match;
    std::uint64_t cut;           // offset of the first kept line; the size when nothing is cut
    std::uint64_t expectedSize;
    int daysToKeep;              // from the cut-off day to the day before the run
    std::int64_t cutoffSerial;   // the run's cut-off day
};

int DaysBeforeCut(double keptPercent)
{
    const int days = static_cast<int>(DaysInLog * (100.0 - keptPercent) / 100.0 + 0.5);
    return std::clamp(days, 1, DaysInLog - 2);
}

// Lines dated day by day, the cut-off day's first line at the kept percentage from the end.
Facts WriteLinedLog(const Options& options, const std::int64_t cutoffSerial)
{
    const double cutFraction = (100.0 - options.keptPercent) / 100.0;
    bench::LogPlan plan{};
    plan.kind = options.format->kind;
    plan.size = options.size;
    plan.cutTarget = static_cast<std::uint64_t>(static_cast<double>(options.size) * cutFraction);
    plan.daysBefore = DaysBeforeCut(options.keptPercent);
    plan.daysFrom = DaysInLog - plan.daysBefore;
    plan.cutoffSerial = cutoffSerial;
    plan.skipCutoffDay = options.noMatch;
    plan.seed = options.seed;
    if (plan.cutTarget < 1024 || plan.cutTarget + 4096 > plan.size)
        Fail("the cut must fall at least 1 KiB after the start and 4 KiB before the end");

    bench::LogMaker maker = bench::StartLog(plan);
    const Output log = Create(options.out);
    const Output expected = Create(options.out + ".expected");
    std::string chunk;
    chunk.reserve(ChunkBytes + 4096);
    std::uint64_t chunkStart = 0;
    bool more = true;
    while (more) {
        chunk.clear();
        more = bench::MakeLines(maker, chunk, ChunkBytes);
        Put(log, chunk);
        // The cut offset is known by the time the chunk that holds it has been made.
        const std::uint64_t chunkEnd = chunkStart + chunk.size();
        if (options.noMatch || options.whole)
            Put(expected, chunk);
        else if (maker.cutOffset < chunkEnd)
            Put(expected, std::string_view(chunk).substr(static_cast<std::size_t>(
                              maker.cutOffset > chunkStart ? maker.cutOffset - chunkStart : 0)));
        chunkStart = chunkEnd;
    }
    Finish(log);
    Finish(expected);
    if (!options.noMatch && maker.cutOffset == plan.size)
        Fail("internal: no line of the cut-off day was made");
    const bool match = !options.noMatch;
    // The first day's first line opens the log: its stamp is the key, all of it is kept.
    if (options.whole)
        return {bench::DayStamp(plan.kind, bench::DateFromSerial(cutoffSerial - plan.daysBefore)), true, 0, plan.size,
                plan.daysFrom + plan.daysBefore, cutoffSerial - plan.daysBefore};
    return {maker.key, match, maker.cutOffset, match ? plan.size - maker.cutOffset : plan.size,
            plan.daysFrom, cutoffSerial};
}

// One line with no line end, opening like the cut-off day's first line. A prune keeps it whole
// and gives it a CR LF, except where only a whole line equal to the key would match.
Facts WriteSingleLineLog(const Options& options, const std::int64_t cutoffSerial)
{
    const bench::LogKind kind = options.format->kind;
    const std::string key = bench::DayStamp(kind, bench::DateFromSerial(cutoffSerial));
    bench::Random random{options.seed};
    std::string chunk;
    if (kind == bench::LogKind::Frontdoor) {
        chunk = key;
    } else {
        bench::AppendLineStart(chunk, kind, key, 0, random);
        bench::AppendMessage(chunk, random);
    }
    chunk += " -";
    if (chunk.size() > options.size)
        Fail("size too small for a line");

    const Output log = Create(options.out);
    const Output expected = Create(options.out + ".expected");
    std::uint64_t written = 0;
    while (written < options.size) {
        while (chunk.size() < ChunkBytes) {
            chunk += ' ';
            bench::AppendPick(chunk, random, bench::Words);
        }
        const std::uint64_t take = std::min<std::uint64_t>(chunk.size(), options.size - written);
        const std::string_view part(chunk.data(), static_cast<std::size_t>(take));
        Put(log, part);
        Put(expected, part);
        written += take;
        chunk.clear();
    }
    const bool match = kind != bench::LogKind::Frontdoor;
    if (match)
        Put(expected, "\r\n");
    Finish(log);
    Finish(expected);
    return {key, match, match ? 0 : options.size, options.size + (match ? 2 : 0), 7, cutoffSerial};
}

std::string IsoDate(const bench::CivilDate& date)
{
    std::string text;
    bench::AppendNumber(text, static_cast<std::uint64_t>(date.year), 4);
    text += '-';
    bench::AppendNumber(text, static_cast<std::uint64_t>(date.month), 2);
    text += '-';
    bench::AppendNumber(text, static_cast<std::uint64_t>(date.day), 2);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    const std::int64_t cutoffSerial = bench::SerialFromDate(CutoffYear, CutoffMonth, CutoffDay);
    const Facts facts = options.singleLine ? WriteSingleLineLog(options, cutoffSerial)
                                           : WriteLinedLog(options, cutoffSerial);

    // The run date lies the days to keep after the cut-off day; a lined log's last day is the day
    // before the run, as for a log pruned every night.
    const int daysToKeep = facts.daysToKeep;
    const Output info = Create(options.out + ".info");
    std::string text;
    text += "type=" + std::string(options.format->keyword) + "\n";
    text += "rule=" + std::string(options.format->ruleName) + "\n";
    text += "window_start=" + std::to_string(options.format->windowStart) + "\n";
    text += "window_count=" + std::to_string(options.format->windowCount) + "\n";
    text += "key=" + facts.key + "\n";
    text += "cutoff=" + IsoDate(bench::DateFromSerial(facts.cutoffSerial)) + "\n";
    text += "today=" + IsoDate(bench::DateFromSerial(facts.cutoffSerial + daysToKeep)) + "\n";
    text += "days=" + std::to_string(daysToKeep) + "\n";
    text += "size=" + std::to_string(options.size) + "\n";
    text += std::string("match=") + (facts.match ? "yes" : "no") + "\n";
    text += "cut=" + std::to_string(facts.cut) + "\n";
    text += "expected_size=" + std::to_string(facts.expectedSize) + "\n";
    Put(info, text);
    Finish(info);
    return 0;
}
