// pruner/log_types.h - the catalogue of log formats: for each log type, how its search key is
// built from the cut-off date and where a line must carry it.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pruner {

enum class MatchRule : std::uint8_t { WholeLine, Prefix, Window, Anywhere };
enum class Piece : std::uint8_t {
    Text,           // the literal text of the part
    DayName,        // "Sun" to "Sat"
    MonthName,      // "Jan" to "Dec"
    TwoDigitDay,    // DD
    TwoDigitMonth,  // MM
    TwoDigitYear,   // YY
    Day,            // D, no leading zero
    Month,          // M, no leading zero
    Year,           // Y, no leading zero: 3 for 2003
    FourDigitYear,  // YYYY, by the century rule
};
struct KeyPart { Piece piece; std::string_view text; };  // text: Piece::Text only
struct LogTypeRule {
    std::string_view keyword;            // upper case
    std::span<const KeyPart> keyFormat;  // joined in this order
    MatchRule matchRule;
    std::uint16_t windowStart;           // Window only; counted from 1
    std::uint16_t windowCount;           // Window only
};

// Ten hyphens and two blanks: how the FRONTDOOR and TIC stamps begin, and the activity log's
// stamp lines, which the TANSIVEX key must match.
inline constexpr std::string_view Dashes = "----------  ";

inline constexpr std::array<KeyPart, 9> FrontdoorKey = {{
    {Piece::Text, Dashes}, {Piece::DayName, ""}, {Piece::Text, " "}, {Piece::TwoDigitDay, ""},
    {Piece::Text, " "}, {Piece::MonthName, ""}, {Piece::Text, " "}, {Piece::Year, ""},
    {Piece::Text, ", FD 2.02"},
}};
inline constexpr std::array<KeyPart, 3> YymmddKey = {{
    {Piece::TwoDigitYear, ""}, {Piece::TwoDigitMonth, ""}, {Piece::TwoDigitDay, ""},
}};
inline constexpr std::array<KeyPart, 7> PpageKey = {{
    {Piece::DayName, ""}, {Piece::Text, " "}, {Piece::Month, ""}, {Piece::Text, "/"},
    {Piece::Day, ""}, {Piece::Text, "/"}, {Piece::FourDigitYear, ""},
}};
inline constexpr std::array<KeyPart, 6> RobocommKey = {{
    {Piece::Text, "^B"}, {Piece::TwoDigitMonth, ""}, {Piece::Text, "/"}, {Piece::TwoDigitDay, ""},
    {Piece::Text, "/"}, {Piece::TwoDigitYear, ""},
}};
inline constexpr std::array<KeyPart, 4> SquishKey = {{
    {Piece::Text, "+ "}, {Piece::TwoDigitDay, ""}, {Piece::Text, " "}, {Piece::MonthName, ""},
}};
inline constexpr std::array<KeyPart, 9> TicKey = {{
    {Piece::Text, Dashes}, {Piece::DayName, ""}, {Piece::Text, " "}, {Piece::TwoDigitDay, ""},
    {Piece::Text, " "}, {Piece::MonthName, ""}, {Piece::Text, " "}, {Piece::Year, ""},
    {Piece::Text, ", TICK v2.10"},
}};
inline constexpr std::array<KeyPart, 5> SlashedKey = {{  // MM/DD/YY
    {Piece::TwoDigitMonth, ""}, {Piece::Text, "/"}, {Piece::TwoDigitDay, ""}, {Piece::Text, "/"},
    {Piece::TwoDigitYear, ""},
}};
inline constexpr std::array<KeyPart, 5> ValenceKey = {{
    {Piece::Month, ""}, {Piece::Text, "-"}, {Piece::TwoDigitDay, ""}, {Piece::Text, "-"},
    {Piece::TwoDigitYear, ""},
}};
inline constexpr std::array<KeyPart, 6> TansivexKey = {{
    {Piece::Text, Dashes}, {Piece::TwoDigitMonth, ""}, {Piece::Text, "-"}, {Piece::TwoDigitDay, ""},
    {Piece::Text, "-"}, {Piece::TwoDigitYear, ""},
}};
inline constexpr std::array<KeyPart, 5> TbsKey = {{
    {Piece::TwoDigitMonth, ""}, {Piece::Text, "-"}, {Piece::TwoDigitDay, ""}, {Piece::Text, "-"},
    {Piece::FourDigitYear, ""},
}};

//                                       keyword       keyFormat     matchRule             start count
inline constexpr std::array<LogTypeRule, 12> LogTypes = {{
    {"FRONTDOOR", FrontdoorKey, MatchRule::WholeLine, 0, 0},
    {"SLACTIVITY", YymmddKey, MatchRule::Window, 3, 6},
    {"SLFILES", YymmddKey, MatchRule::Window, 1, 6},
    {"PPAGE", PpageKey, MatchRule::Prefix, 0, 0},
    {"ROBOCOMM", RobocommKey, MatchRule::Prefix, 0, 0},
    {"SQUISH", SquishKey, MatchRule::Prefix, 0, 0},
    {"TIC", TicKey, MatchRule::WholeLine, 0, 0},
    {"TVAULT", SlashedKey, MatchRule::Window, 1, 8},
    {"VALENCE", ValenceKey, MatchRule::Anywhere, 0, 0},
    {"TANSIVEX", TansivexKey, MatchRule::Prefix, 0, 0},
    {"TBS", TbsKey, MatchRule::Prefix, 0, 0},
    {"TRIBBS", SlashedKey, MatchRule::Anywhere, 0, 0},
}};
// A std::array silently zero-fills rows that are left out; this catches a lost row.
static_assert(!LogTypes.back().keyword.empty(), "a catalogue row is missing");

// The row whose keyword equals the text exactly, or nullptr.
const LogTypeRule* FindLogType(std::string_view keyword);

}  // namespace pruner
