// bench/log_text.h - made-up log text for the benchmarks: lines of six log formats, dated day by
// day, with the first line of the cut-off day at a chosen byte offset. Everything is driven by a
// seeded generator of its own, so a seed gives the same bytes on every machine and compiler.
// Header-only, because both the log maker and the scanner's micro-benchmark build text with it.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// splitmix64: small, fast and the same everywhere (the standard distributions are not).
struct Random { std::uint64_t state; };

inline std::uint64_t NextRandom(Random& random)
{
    std::uint64_t z = (random.state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

inline std::uint32_t RandomBelow(Random& random, std::uint32_t bound)
{
    return static_cast<std::uint32_t>((NextRandom(random) >> 32) * bound >> 32);
}

struct CivilDate {
    int year;     // four digits
    int month;    // 1 to 12
    int day;      // 1 to 31
    int weekday;  // 0 = Sunday
};

// Days since 1 January 1970 of a proleptic Gregorian date.
inline std::int64_t SerialFromDate(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

inline CivilDate DateFromSerial(std::int64_t serial)
{
    const std::int64_t z = serial + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilDate date{};
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    // 1 January 1970 was a Thursday.
    date.weekday = static_cast<int>(((serial % 7) + 7 + 4) % 7);
    return date;
}

enum class LogKind : std::uint8_t { Frontdoor, Tbs, Tvault, Slactivity, Tribbs, Valence };

struct LogFormat {
    LogKind kind;
    std::string_view keyword;   // the log type on the command line
    std::string_view ruleName;  // where the stamp must stand to match
    int windowStart;            // Window only; counted from 1
    int windowCount;            // Window only
};

//                                              kind                keyword       rule        start count
constexpr std::array<LogFormat, 6> LogFormats = {{
    {LogKind::Frontdoor, "FRONTDOOR", "WholeLine", 0, 0},
    {LogKind::Tbs, "TBS", "Prefix", 0, 0},
    {LogKind::Tvault, "TVAULT", "Window", 1, 8},
    {LogKind::Slactivity, "SLACTIVITY", "Window", 3, 6},
    {LogKind::Tribbs, "TRIBBS", "Anywhere", 0, 0},
    {LogKind::Valence, "VALENCE", "Anywhere", 0, 0},
}};

inline const LogFormat* FindLogFormat(std::string_view keyword)
{
    for (const LogFormat& format : LogFormats)
        if (format.keyword == keyword)
            return &format;
    return nullptr;
}

constexpr std::array<std::string_view, 7> WeekdayNames = {
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> MonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

inline void AppendNumber(std::string& out, std::uint64_t value, int width = 0)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < width; ++pad)
        out.push_back('0');
    while (count > 0)
        out.push_back(digits[--count]);
}

// The stamp each format writes for a day; a log type's search key for its cut-off date is exactly
// this text. Written out from the formats the logs use, independently of the program.
inline std::string DayStamp(LogKind kind, const CivilDate& date)
{
    const int yy = date.year % 100;
    std::string stamp;
    switch (kind) {
    case LogKind::Frontdoor:  // "----------  Mon 03 May 93, FD 2.02"; the year without a leading zero
        stamp = "----------  ";
        stamp += WeekdayNames[static_cast<std::size_t>(date.weekday)];
        stamp += ' ';
        AppendNumber(stamp, static_cast<std::uint64_t>(date.day), 2);
        stamp += ' ';
        stamp += MonthAbbreviations[static_cast<std::size_t>(date.month - 1)];
        stamp += ' ';
        AppendNumber(stamp, static_cast<std::uint64_t>(yy));
        stamp += ", FD 2.02";
        break;
    case LogKind::Tbs:  // MM-DD-YYYY
        AppendNumber(stamp, static_cast<std::uint64_t>(date.month), 2);
        stamp += '-';
        AppendNumber(stamp, static_cast<std::uint64_t>(date.day), 2);
        stamp += '-';
        AppendNumber(stamp, static_cast<std::uint64_t>(date.year), 4);
        break;
    case LogKind::Tvault:
    case LogKind::Tribbs:  // MM/DD/YY
        AppendNumber(stamp, static_cast<std::uint64_t>(date.month), 2);
        stamp += '/';
        AppendNumber(stamp, static_cast<std::uint64_t>(date.day), 2);
        stamp += '/';
        AppendNumber(stamp, static_cast<std::uint64_t>(yy), 2);
        break;
    case LogKind::Slactivity:  // YYMMDD
        AppendNumber(stamp, static_cast<std::uint64_t>(yy), 2);
        AppendNumber(stamp, static_cast<std::uint64_t>(date.month), 2);
        AppendNumber(stamp, static_cast<std::uint64_t>(date.day), 2);
        break;
    case LogKind::Valence:  // M-DD-YY, the month without a leading zero
        AppendNumber(stamp, static_cast<std::uint64_t>(date.month));
        stamp += '-';
        AppendNumber(stamp, static_cast<std::uint64_t>(date.day), 2);
        stamp += '-';
        AppendNumber(stamp, static_cast<std::uint64_t>(yy), 2);
        break;
    }
    return stamp;
}

inline void AppendClock(std::string& out, int secondOfDay)
{
    AppendNumber(out, static_cast<std::uint64_t>(secondOfDay / 3600), 2);
    out += ':';
    AppendNumber(out, static_cast<std::uint64_t>(secondOfDay / 60 % 60), 2);
    out += ':';
    AppendNumber(out, static_cast<std::uint64_t>(secondOfDay % 60), 2);
}

// The part of a line before its message: where each format puts the day's stamp and the time.
// A FRONTDOOR log stamps only its session headers, so its ordinary lines carry the time alone.
inline void AppendLineStart(std::string& out, LogKind kind, const std::string& stamp, int secondOfDay,
                            Random& random)
{
    switch (kind) {
    case LogKind::Frontdoor:
        out += RandomBelow(random, 4) == 0 ? "+ " : "  ";
        AppendClock(out, secondOfDay);
        out += "  ";
        break;
    case LogKind::Tbs:
    case LogKind::Tvault:
        out += stamp;
        out += ' ';
        AppendClock(out, secondOfDay);
        out += "  ";
        break;
    case LogKind::Slactivity:
        out += RandomBelow(random, 3) == 0 ? "! " : "> ";
        out += stamp;
        out += ' ';
        AppendClock(out, secondOfDay);
        out += ' ';
        break;
    case LogKind::Tribbs:
        out += "Node ";
        AppendNumber(out, 1 + RandomBelow(random, 8));
        out += "  ";
        AppendClock(out, secondOfDay);
        out += "  ";
        out += stamp;
        out += "  ";
        break;
    case LogKind::Valence:
        AppendClock(out, secondOfDay);
        out.resize(out.size() - 3);  // HH:MM
        out += "  ";
        out += stamp;
        out += "  ";
        break;
    }
}

// Message words and numbers. Nothing in a message can spell a date (no two slashes or dashes
// between digits, no six-digit number at a line's third column), so the only dates in a log are
// the stamps the formats put there.
constexpr std::array<std::string_view, 16> FirstNames = {
    "John", "Mary", "Ed", "Susan", "Bill", "Karen", "Pete", "Linda",
    "Joe", "Nancy", "Rick", "Donna", "Tom", "Carol", "Jim", "Ann"};
constexpr std::array<std::string_view, 16> LastNames = {
    "Smith", "Jones", "Miller", "Brown", "Davis", "Wilson", "Moore", "Taylor",
    "Clark", "Lewis", "Walker", "Hall", "Young", "King", "Wright", "Baker"};
constexpr std::array<std::string_view, 12> FileNames = {
    "MAIL.PKT", "NODELIST.ZIP", "NODEDIFF.A23", "ARCMAIL.MO1", "FILES.BBS", "DOOR.SYS",
    "QWKPACK.QWK", "UPLOAD.ZIP", "GAMES.LZH", "ECHOTOSS.LOG", "AREAS.BBS", "BULLETIN.TXT"};
constexpr std::array<std::string_view, 20> Words = {
    "area", "echo", "netmail", "packet", "bundle", "poll", "session", "caller", "door", "file",
    "message", "scan", "pack", "purge", "index", "queue", "modem", "line", "node", "event"};
constexpr std::array<std::string_view, 6> Speeds = {"2400", "9600", "14400", "16800", "19200", "28800"};

inline void AppendPick(std::string& out, Random& random, const auto& table)
{
    out += table[RandomBelow(random, static_cast<std::uint32_t>(table.size()))];
}

inline void AppendAddress(std::string& out, Random& random)
{
    AppendNumber(out, 1 + RandomBelow(random, 4));
    out += ':';
    AppendNumber(out, 100 + RandomBelow(random, 900));
    out += '/';
    AppendNumber(out, 1 + RandomBelow(random, 9999));
}

inline void AppendMessage(std::string& out, Random& random)
{
    switch (RandomBelow(random, 12)) {
    case 0: out += "Connect "; AppendPick(out, random, Speeds); out += "/ARQ/V42BIS"; break;
    case 1: out += "Calling "; AppendAddress(out, random); break;
    case 2:
        out += "Sending "; AppendPick(out, random, FileNames);
        out += " ("; AppendNumber(out, 100 + RandomBelow(random, 900000)); out += " bytes)";
        break;
    case 3:
        out += "Received "; AppendPick(out, random, FileNames);
        out += " ("; AppendNumber(out, 100 + RandomBelow(random, 900000)); out += " bytes, ";
        AppendNumber(out, 200 + RandomBelow(random, 3000)); out += " cps)";
        break;
    case 4:
        AppendPick(out, random, FirstNames); out += ' '; AppendPick(out, random, LastNames);
        out += " logged on at "; AppendPick(out, random, Speeds); out += " baud";
        break;
    case 5:
        AppendPick(out, random, FirstNames); out += ' '; AppendPick(out, random, LastNames);
        out += " downloaded "; AppendPick(out, random, FileNames);
        break;
    case 6: out += "Scanning message area "; AppendNumber(out, 1 + RandomBelow(random, 400)); break;
    case 7:
        out += "Tossed "; AppendNumber(out, RandomBelow(random, 5000)); out += " messages from ";
        AppendPick(out, random, FileNames);
        break;
    case 8:
        out += "Session with "; AppendAddress(out, random); out += " ended after ";
        AppendNumber(out, 5 + RandomBelow(random, 900)); out += " seconds";
        break;
    case 9: out += "Carrier lost"; break;
    case 10: out += "Event "; AppendNumber(out, 1 + RandomBelow(random, 20)); out += " started"; break;
    default:
        out += "Password check failed for "; AppendPick(out, random, FirstNames); out += ' ';
        AppendPick(out, random, LastNames);
        break;
    }
    // Most lines stop there; some go on with a few words, and about one in 3,000 is a long dump
    // that passes the 255 characters a line of the format is meant to hold.
    int extraWords = 0;
    const std::uint32_t roll = RandomBelow(random, 3000);
    if (roll == 0)
        extraWords = 40 + static_cast<int>(RandomBelow(random, 200));
    else if (roll < 900)
        extraWords = 1 + static_cast<int>(RandomBelow(random, 12));
    if (extraWords > 0)
        out += " -";
    for (int word = 0; word < extraWords; ++word) {
        out += ' ';
        AppendPick(out, random, Words);
    }
}

// A line of an earlier day that a careless search would take for the cut-off day's first line:
// the key where the format does not put it. Anywhere formats have none: there any place counts.
inline bool AppendDecoy(std::string& out, LogKind kind, const std::string& lineStamp,
                        const std::string& key, int secondOfDay, Random& random)
{
    switch (kind) {
    case LogKind::Frontdoor:  // begins with the key but is not the whole key
        out += key;
        out += " (restarted)";
        return true;
    case LogKind::Tbs:
    case LogKind::Tvault:  // the key later in a line of its own day
        AppendLineStart(out, kind, lineStamp, secondOfDay, random);
        out += "Event PACK scheduled for ";
        out += key;
        return true;
    case LogKind::Slactivity:  // the key at column 1 instead of 3
        out += key;
        out += " maintenance window announced";
        return true;
    case LogKind::Tribbs:
    case LogKind::Valence:
        return false;
    }
    return false;
}

// What a log looks like: its format and size, and the day where the cut falls. The days before
// the cut-off day share the bytes before cutTarget evenly, the days from it on the bytes after,
// so the cut-off day's first line is the first line that starts at or after cutTarget.
struct LogPlan {
    LogKind kind;
    std::uint64_t size;          // bytes of the whole log, exactly
    std::uint64_t cutTarget;     // below size - 4096
    int daysBefore;              // at least 1
    int daysFrom;                // the cut-off day and the days after it: at least 2
    std::int64_t cutoffSerial;   // the cut-off day, as SerialFromDate gives it
    bool skipCutoffDay;          // nothing is logged on the cut-off day: no line matches
    std::uint64_t seed;
};

struct LogMaker {
    LogPlan plan;
    Random random;
    std::string key;            // the cut-off day's stamp
    std::uint64_t offset;       // bytes made so far
    std::uint64_t cutOffset;    // where the cut-off day's first line starts; size until then
    std::int64_t daySerial;     // the day of the last line made
    std::string dayStamp;       // its stamp
    bool decoyMade;
    bool finished;
    std::string line;           // the line being made, reused
};

inline LogMaker StartLog(const LogPlan& plan)
{
    LogMaker maker{};
    maker.plan = plan;
    maker.random = Random{plan.seed};
    maker.key = DayStamp(plan.kind, DateFromSerial(plan.cutoffSerial));
    maker.cutOffset = plan.size;
    maker.daySerial = plan.cutoffSerial - plan.daysBefore - 1;
    return maker;
}

struct LinePlace { std::int64_t serial; int secondOfDay; };

// The day and time of a line starting at offset, from the even share of bytes per day.
inline LinePlace PlaceLine(const LogPlan& plan, std::uint64_t offset)
{
    std::uint64_t start = 0, span = plan.cutTarget, days = static_cast<std::uint64_t>(plan.daysBefore);
    std::int64_t firstSerial = plan.cutoffSerial - plan.daysBefore;
    if (offset >= plan.cutTarget) {
        start = plan.cutTarget;
        span = plan.size - plan.cutTarget;
        days = static_cast<std::uint64_t>(plan.daysFrom);
        firstSerial = plan.cutoffSerial;
        if (plan.skipCutoffDay) {
            days -= 1;
            firstSerial += 1;
        }
    }
    const std::uint64_t scaled = (offset - start) * days;
    return {firstSerial + static_cast<std::int64_t>(scaled / span),
            static_cast<int>(scaled % span * 86400 / span)};
}

// Fills the maker's line with the next line of the log, CR LF included.
inline void MakeNextLine(LogMaker& maker)
{
    const LogPlan& plan = maker.plan;
    std::string& line = maker.line;
    line.clear();
    const LinePlace place = PlaceLine(plan, maker.offset);
    const bool newDay = place.serial != maker.daySerial;
    if (newDay) {
        maker.daySerial = place.serial;
        maker.dayStamp = DayStamp(plan.kind, DateFromSerial(place.serial));
    }
    // The near miss goes half way to the cut, inside a day rather than at its start.
    bool made = false;
    const bool decoyDue = maker.offset >= plan.cutTarget / 2 && maker.offset < plan.cutTarget;
    if (!maker.decoyMade && decoyDue && !newDay) {
        maker.decoyMade = true;
        made = AppendDecoy(line, plan.kind, maker.dayStamp, maker.key, place.secondOfDay, maker.random);
    }
    // A FRONTDOOR session header opens every day and, now and then, a restart within it.
    if (!made && plan.kind == LogKind::Frontdoor && (newDay || RandomBelow(maker.random, 2500) == 0)) {
        line += maker.dayStamp;
        made = true;
    }
    if (!made) {
        AppendLineStart(line, plan.kind, maker.dayStamp, place.secondOfDay, maker.random);
        AppendMessage(line, maker.random);
    }
    line += "\r\n";
}

// The log's last line, of exactly the bytes left, so the log has exactly the planned size.
inline void MakeLastLine(LogMaker& maker)
{
    const std::uint64_t left = maker.plan.size - maker.offset;
    std::string& line = maker.line;
    line.clear();
    AppendLineStart(line, maker.plan.kind, maker.dayStamp, 86399, maker.random);
    line += "Log closed -";
    while (line.size() + 2 < left)
        line += " end";
    line.resize(static_cast<std::size_t>(left - 2));
    line += "\r\n";
}

// Appends whole lines to chunk until it holds at least chunkBytes or the log is complete.
// Returns false once every line has been made.
inline bool MakeLines(LogMaker& maker, std::string& chunk, std::size_t chunkBytes)
{
    while (!maker.finished && chunk.size() < chunkBytes) {
        MakeNextLine(maker);
        // The last line takes what is left; 64 bytes always hold its start and line end.
        if (maker.offset + maker.line.size() + 64 > maker.plan.size) {
            MakeLastLine(maker);
            maker.finished = true;
        } else if (maker.daySerial == maker.plan.cutoffSerial && maker.cutOffset == maker.plan.size) {
            maker.cutOffset = maker.offset;
        }
        chunk += maker.line;
        maker.offset += maker.line.size();
    }
    return !maker.finished;
}

}  // namespace bench
